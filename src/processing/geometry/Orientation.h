#pragma once
// Flips and quarter turns: exact permutations of the pixels at every depth
// (1, 4, 8 and 24 bits), keeping the palette and the resolution (the two
// resolutions trade places with the sides).

#include "codecs/model/Bitmap.h"

namespace lumara {

// Top row to the bottom (in place).
void MirrorVertical(Bitmap& picture);
// Left column to the right (in place).
void MirrorHorizontal(Bitmap& picture);

// The picture turned clockwise by quarterTurns quarter turns (taken modulo
// 4; 0 is a copy). Raises EGeometryError when the result may not be made.
Bitmap RotateQuarterTurns(const Bitmap& picture, int quarterTurns);

} // namespace lumara
