/*
 * Converts between codec Bitmaps and FramePixels, and fits a picture into a frame of a given size.
 * FrameFromBitmap reads 24-bit scan lines directly as blue, green, red bytes and asks PixelColor
 * for every other depth. FitIntoFrame computes the aspect-kept size and scales through the imaging
 * library's handle calls only when that size differs from the bitmap's own. It then centres the
 * result on a background-filled frame. BitmapFromFrame writes a frame back as 24-bit scan lines.
 */
#include "TransitionFrame.h"

#include "codecs/imglib/ImgLib.h"

#include <algorithm>
#include <stdexcept>

namespace lumara {

// Negative sizes become 0. Alpha is forced to 0xFF whatever color's top byte holds.
FramePixels::FramePixels(int w, int h, uint32_t color)
    : width(std::max(w, 0)), height(std::max(h, 0)),
      pixels(size_t(width) * size_t(height), 0xFF000000u | color) {}

FramePixels FrameFromBitmap(const Bitmap& bitmap) {
    FramePixels frame(bitmap.Width(), bitmap.Height());
    if (bitmap.Empty()) return frame;
    if (bitmap.Depth() == 24) {
        for (int y = 0; y < frame.height; ++y) {
            const uint8_t* s = bitmap.ScanLine(y);
            uint32_t* d = frame.Row(y);
            for (int x = 0; x < frame.width; ++x, s += 3)
                d[x] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
        }
    } else {
        for (int y = 0; y < frame.height; ++y) {
            uint32_t* d = frame.Row(y);
            for (int x = 0; x < frame.width; ++x)
                d[x] = 0xFF000000u | bitmap.PixelColor(x, y);
        }
    }
    return frame;
}

FramePixels FitIntoFrame(const Bitmap& bitmap, int width, int height, uint32_t background) {
    FramePixels frame(width, height, background);
    if (bitmap.Empty() || width < 1 || height < 1) return frame;
    const int64_t bw = bitmap.Width(), bh = bitmap.Height();
    int w = width, h = height;
    // The products are 64-bit. For example, 400x300 into 200x200: 400*200 > 300*200, so h =
    // 300*200/400 = 150 and w stays 200. The floor of 1 keeps very thin pictures at least one
    // pixel wide or tall.
    if (bw * height > bh * width)
        h = int(std::max<int64_t>(1, bh * width / bw));
    else
        w = int(std::max<int64_t>(1, bw * height / bh));
    FramePixels scaled;
    if (w == bitmap.Width() && h == bitmap.Height()) {
        scaled = FrameFromBitmap(bitmap);
    } else {
        const HIMG source = ImgFromBitmap(bitmap);
        const HIMG copy = source ? ImgCopy(source, w, h, nullptr, kCopyNormal) : 0;
        // The source handle is closed as soon as the copy exists. The copy is closed both before
        // the throw and after conversion.
        ImgClose(source);
        const Bitmap* pixels = copy ? ImgPixels(copy) : nullptr;
        if (!pixels) {
            ImgClose(copy);
            throw std::runtime_error("cannot scale the picture: " + ImgGetStatus());
        }
        scaled = FrameFromBitmap(*pixels);
        ImgClose(copy);
    }
    // Integer halves centre the picture. For example, a 200x150 result in 200x200 gets left 0 and
    // top 25.
    const int left = (width - scaled.width) / 2, top = (height - scaled.height) / 2;
    for (int y = 0; y < scaled.height; ++y)
        std::copy_n(scaled.Row(y), scaled.width, frame.Row(top + y) + left);
    return frame;
}

// The alpha byte is dropped; each pixel is written as blue, green, red.
Bitmap BitmapFromFrame(const FramePixels& frame) {
    Bitmap bitmap(frame.width, frame.height, 24);
    for (int y = 0; y < frame.height; ++y) {
        const uint32_t* s = frame.Row(y);
        uint8_t* d = bitmap.ScanLine(y);
        for (int x = 0; x < frame.width; ++x, d += 3) {
            d[0] = uint8_t(s[x]);
            d[1] = uint8_t(s[x] >> 8);
            d[2] = uint8_t(s[x] >> 16);
        }
    }
    return bitmap;
}

} // namespace lumara
