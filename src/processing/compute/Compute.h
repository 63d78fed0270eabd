#pragma once
// The Compute commands: combining the current image with a second picture of
// the same size, pixel by pixel. Each function takes the picture it rewrites
// and the second operand; the image and the document's second picture for the
// command, a preview pane and the matching part of the second picture for the
// filter dialog, so the preview is the command's own result.
//
// A function whose second operand does not fit (missing, another size, not
// 24 bits) raises EComputeError before it changes anything. Integer
// arithmetic throughout; "div" truncates; every stored channel is clamped to
// 0..255. Backup, dialogs, repaint and recording are the callers'.

#include "codecs/model/Bitmap.h"
#include "codecs/model/Exceptions.h"
#include "processing/lut/ChannelMaps.h"

#include <cstdint>
#include <functional>
#include <string>

namespace lumara {

class Document;

class EComputeError : public Exception {
  public:
    explicit EComputeError(const std::string& message) : Exception(message) {}
};

// What the window says when the second picture does not fit.
inline constexpr const char* kComputeCheckMessage =
    "Source and duplicate bitmaps must have\nsame dimensions and 24-bit color depth.";

// Both pictures hold 24-bit pixels of the same width and height.
bool SecondPictureFits(const Bitmap& picture, const Bitmap& second);
// Empty when it fits, else why not, naming both sizes.
std::string SecondPictureMismatch(const Bitmap& picture, const Bitmap& second);
// Raises EComputeError with that reason, naming caller, when it does not fit.
void RequireSecondPicture(const Bitmap& picture, const Bitmap& second, const char* caller);

// e = R * 3 div 10 + G * 6 div 10 + B div 10, each term truncated; 0..254.
int MaskLuma(int r, int g, int b);

// The check every combining command makes on the document: the second
// picture (DuplicateBitmap) has the image's size, both are 24-bit. When it
// holds, the image is made a 24-bit device-independent bitmap.
bool Ok2ComputeFull(Document& doc);

// Duplicate: the image, brought to the depth a backup uses, becomes the
// second picture. On failure the second picture is left empty and the error
// goes on to the caller.
void DuplicateImage(Document& doc);
// Swap: the image and the second picture change places (after the check).
void SwapImages(Bitmap& picture, Bitmap& second);

// c <- c * d div 255; min(c, d); max(c, d) for every byte.
void MultiplyBitmaps(Bitmap& picture, const Bitmap& second);
void MinimumBitmaps(Bitmap& picture, const Bitmap& second);
void MaximumBitmaps(Bitmap& picture, const Bitmap& second);

// c <- c * (100 - percent) div 100 + d * percent div 100.
void DoAverageBitmap(Bitmap& picture, const Bitmap& second, int percent);
// The same on the rows r (0 = top) for which field + r is odd.
void DoAverageField(Bitmap& picture, const Bitmap& second, int percent, int field);

// The tone masks. band 1..500 shapes the weight table (GreenMap), mix 0..99
// takes the mask measure from the current image (99) or the second (0).
// shadows: the current image is kept where it is dark; otherwise where bright.
void DoCompositeMask(Bitmap& picture, const Bitmap& second, ChannelMaps& maps, int band, int mix,
                     bool shadows);
// The current image kept in the midtones.
void DoCompositeMidTones(Bitmap& picture, const Bitmap& second, ChannelMaps& maps, int band,
                         int mix);
// The same on the measure |L - S| * 255 div 3600 instead of the mask luma.
void DoCompositeContrast(Bitmap& picture, const Bitmap& second, ChannelMaps& maps, int band,
                         int mix);

// The colour key: centre and band for hue, lightness and saturation.
struct ColorKey {
    int hue = 0;
    int lum = 0;
    int sat = 0;
    int hueBand = 0;
    int lumBand = 0;
    int satBand = 0;
};
// From three values each band * 65536 + centre.
ColorKey UnpackColorKey(int packedHue, int packedLum, int packedSat);

// background (Backcolors): the second picture inside the key, a distance
// blend outside; otherwise (Forecolors) the distance blend inside and the
// second picture outside.
void DoColorMask(Bitmap& picture, const Bitmap& second, const ColorKey& key, bool background);
// The key region for the dialog's "Show mask": background paints every pixel
// outside the key white, otherwise every pixel inside.
void MaskColors(Bitmap& picture, const ColorKey& key, bool background);

// Flat pixels (lightness within threshold of their 5x5 mean's) take effect /
// 255 of the second picture; the two top rows, three bottom rows and two
// columns at each side stay. progress (optional) hears percent done.
void DoMaskEdges(Bitmap& picture, const Bitmap& second, int threshold, int effect,
                 const std::function<void(int)>& progress = {});

// Lightness from the current image, hue and saturation from the second.
void DoCompositeGray(Bitmap& picture, const Bitmap& second);

} // namespace lumara
