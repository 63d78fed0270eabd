#pragma once
// Pictures as the transition renderer takes them: 32-bit pixels 0xFFRRGGBB,
// rows top-down without padding, so a QImage of Format_RGB32 can wrap them
// without a copy.

#include "codecs/model/Bitmap.h"

#include <cstdint>
#include <vector>

namespace lumara {

struct FramePixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    FramePixels() = default;
    // A picture of width by height filled with color (0x00RRGGBB).
    FramePixels(int w, int h, uint32_t color = 0);
    uint32_t* Row(int y) { return pixels.data() + size_t(y) * size_t(width); }
    const uint32_t* Row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
    bool Empty() const { return pixels.empty(); }
    bool operator==(const FramePixels&) const = default;
};

// The bitmap's pixels at its own size, whatever its depth.
FramePixels FrameFromBitmap(const Bitmap& bitmap);
// The bitmap fitted into width by height (aspect kept, small pictures
// enlarged), centred on background (0x00RRGGBB). Scaled once, with the
// imaging library's resampling.
FramePixels FitIntoFrame(const Bitmap& bitmap, int width, int height, uint32_t background);
// A 24-bit bitmap of the frame, for writing it out.
Bitmap BitmapFromFrame(const FramePixels& frame);

} // namespace lumara
