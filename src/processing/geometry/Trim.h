#pragma once
// Cropping: a block of the picture at its own depth, and Trim, which crops
// an area to the part that differs from the colour of its top-left pixel.
// Rectangles are in picture pixels, right and bottom exclusive.

#include "codecs/model/Bitmap.h"
#include "codecs/model/Geometry.h"

#include <optional>

namespace lumara {

// area clipped to the picture (normalised first, so the corners may come in
// any order); an empty result when they do not meet.
TRect ClipToPicture(const Bitmap& picture, const TRect& area);

// The smallest rectangle inside area ∩ picture holding every pixel whose
// colour differs from the colour at its top-left corner; nullopt when there
// is none (an area of one colour, or one outside the picture).
std::optional<TRect> ContentBounds(const Bitmap& picture, const TRect& area);

// The pixels of rect (clipped to the picture) as a new picture of the same
// depth, palette and resolution. Raises EGeometryError when nothing of rect
// lies inside the picture.
Bitmap CropPicture(const Bitmap& picture, const TRect& rect);

// Trim: crops picture to ContentBounds(picture, area) and returns that
// rectangle (in the coordinates before the crop); nullopt leaves the picture
// as it was.
std::optional<TRect> TrimPicture(Bitmap& picture, const TRect& area);

} // namespace lumara
