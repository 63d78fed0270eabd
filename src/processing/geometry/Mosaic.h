#pragma once
// Mosaic: each n x n block of a 24-bit picture takes the average of the n
// pixels of its second row; pixels right of the last whole block column and
// the last row (when the height leaves it alone) keep their colours.

#include "codecs/model/Bitmap.h"

namespace lumara {

// n is limited to 2..16. Palette pictures are made 24-bit first.
void Tile(Bitmap& picture, int n);

} // namespace lumara
