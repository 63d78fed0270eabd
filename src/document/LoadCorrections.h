#pragma once
// What every load does after the decoder: pictures turned upright by their
// orientation tag and their colours converted from an embedded ICC profile
// to sRGB. Decoders that meet the tag inside their own format (TIFF, HEIF,
// AVIF, JPEG XL) turn their pages as they decode them, by the switch set
// here; JPEG's EXIF orientation is applied here.

#include "codecs/model/Bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumara {

struct LoadCorrectionOptions {
    bool TurnByOrientation = true;     // "Turn pictures by their orientation tag"
    bool ConvertColourProfiles = true; // "Convert colour profiles to sRGB"
};

// Tells the decoders whether to turn pages by their tag.
void SetDecoderOrientation(bool turn);

// The EXIF orientation of a JPEG file's bytes (1 when there is none).
int JpegExifOrientation(const std::vector<uint8_t>& jpeg);

// The ICC profile a file embeds (JPEG, PNG, TIFF, WebP, HEIF/AVIF, JPEG XL);
// empty when it has none or the file is of another kind.
std::vector<uint8_t> EmbeddedIccProfile(const std::vector<uint8_t>& file);

// Converts the picture's colours (24-bit pixels, or the palette of palette
// pictures) from the profile to sRGB. False, and the picture untouched, when
// the profile cannot be used (damaged, not RGB or grey) or already is sRGB.
bool ConvertToSrgb(Bitmap& picture, const std::vector<uint8_t>& profile);

// The step itself, for the picture decoded from file (the file's bytes):
// JPEG's EXIF orientation when jpeg is true, then the colour profile.
// Returns true when the picture changed.
bool ApplyLoadCorrections(Bitmap& picture, const std::vector<uint8_t>& file, bool jpeg,
                          const LoadCorrectionOptions& options);

} // namespace lumara
