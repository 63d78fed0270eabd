#pragma once
// Text Mark: a line of text stamped into a corner of the picture, white
// letters with a one-pixel grey halo, in Arial (or the metrically matching
// font the system offers for it) at 9 pixels. Works without a display: the
// first call in a program without a Qt application starts an offscreen one.

#include "codecs/model/Bitmap.h"

#include <string>

namespace lumara {

enum TextCorner : int { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

// Draws text (UTF-8) into corner (0..3; others are refused quietly) of
// picture, clipped to the picture. Palette pictures are drawn in true colour
// and mapped back to their nearest palette entries.
void TextMark(Bitmap& picture, const std::string& text, int corner);

} // namespace lumara
