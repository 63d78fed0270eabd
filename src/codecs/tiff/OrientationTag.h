#pragma once
// The orientation tag that TIFF and EXIF share (1 = rows top-down, columns
// left to right; 2..8 the mirrored and turned layouts): a picture stored that
// way turned upright, at any depth.

#include "codecs/model/Bitmap.h"

namespace lumara {

// True for 2..8, the values that change the picture.
bool OrientationTurns(int orientation);
// True for 5..8, which swap width and height.
bool OrientationSwapsSides(int orientation);
// The picture as it is meant to be seen; other values leave it as it is.
Bitmap ApplyOrientation(const Bitmap& stored, int orientation);

} // namespace lumara
