#pragma once
// Frames painted over the picture's edges; the picture keeps its size and
// depth. Every fill is clipped to the picture, so bands wider than a small
// picture simply cover it.

#include "codecs/model/Bitmap.h"
#include "codecs/model/Geometry.h"

#include <cstdint>

namespace lumara {

// Fills rect (right and bottom exclusive, clipped to the picture) with
// colour (0x00RRGGBB); palette pictures take the nearest palette entry.
void FillRectangle(Bitmap& picture, const TRect& rect, uint32_t colour);

// Bands topBottom high at the top and bottom and side wide at the left and
// right.
void MergeBorder(Bitmap& picture, uint32_t colour, int side, int topBottom);

// Only a band top high at the top and one bottom high at the bottom.
void MergeBorder_TopBot(Bitmap& picture, uint32_t colour, int top, int bottom);

} // namespace lumara
