#pragma once
// Where the batch editor opens: its stored rectangle, made to fit the screen.

#include "codecs/model/Geometry.h"

namespace lumara {

// Each dimension is limited to the screen's; a width or height below 64
// gives half the screen's width and three quarters of its height; the
// rectangle is then moved to lie inside the screen, never at negative
// coordinates.
TRect PlaceBatchEditor(const TRect& stored, int screenWidth, int screenHeight);

} // namespace lumara
