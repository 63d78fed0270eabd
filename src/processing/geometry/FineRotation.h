#pragma once
// Rotation by any angle. Angles are in hundredths of a degree, clockwise as
// the picture is seen; multiples of 90 degrees are exact quarter turns, any
// other angle interpolates (bilinear) onto the smallest canvas that holds
// the whole turned picture, its uncovered corners in the background colour.

#include "codecs/model/Bitmap.h"

#include <cstdint>

namespace lumara {

struct RotatedSize {
    int64_t width = 0;
    int64_t height = 0;
};

// The canvas a rotation of width x height by hundredths needs.
RotatedSize RotatedCanvas(int64_t width, int64_t height, int hundredths);

// The turned picture: quarter turns keep depth and palette; other angles give
// 24 bits. background is 0x00RRGGBB. Raises EGeometryError when the canvas is
// above the pixel limit; picture is never changed.
Bitmap RotatePicture(const Bitmap& picture, int hundredths, uint32_t background);

} // namespace lumara
