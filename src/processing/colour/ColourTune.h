#pragma once
// The colour commands that are not lookup tables: the hue, lightness and
// saturation shift of Colors > Tune > HLS, red-eye removal and gray shades.

#include "codecs/model/Bitmap.h"
#include "codecs/model/Geometry.h"

namespace lumara {

// Shifts every pixel's hue by dh (wrapping once around 0..3600), its
// lightness by dl and its saturation by ds (each kept within 0..3600), in the
// integer HLS model. A 24-bit picture; raises EInvalidGraphic otherwise.
void ColorTuneHLS(Bitmap& picture, int dh, int dl, int ds);

// The HLS dialog's and the batch line's saturation value (-999..999) as the
// saturation shift: value * 3600 div 999, truncated toward zero.
int HlsSaturationShift(int value);

// Where the red of a pixel stands out by more than 8 over both green and
// blue, red becomes the larger of the two; only inside area (right and bottom
// exclusive) as far as it lies on the picture. A 24-bit picture.
void ApplyRedEye(Bitmap& picture, const TRect& area);

// Every pixel becomes the gray R*3 div 10 + G*6 div 10 + B div 10 (each term
// truncated, so white gives 254) in all three channels. A palette picture
// becomes 24-bit first.
void DoGray(Bitmap& picture);

} // namespace lumara
