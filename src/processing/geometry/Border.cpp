/*
 * Paints frames onto a picture in place. The two border functions only work out band rectangles
 * and pass each one to FillRectangle, which clips it and writes either the colour's bytes (24-bit)
 * or one nearest palette index (other depths).
 */
#include "Border.h"

#include "Trim.h"

#include <algorithm>
#include <cstring>

namespace lumara {

void FillRectangle(Bitmap& picture, const TRect& rect, uint32_t colour) {
    const TRect r = ClipToPicture(picture, rect);
    // A rectangle that is empty or lies wholly outside the picture writes nothing.
    if (r.Width() <= 0 || r.Height() <= 0) return;
    if (picture.Depth() == 24) {
        // 24-bit rows store blue, green, red in that byte order, so the colour is split once and
        // then copied to each pixel.
        const uint8_t bgr[3] = {uint8_t(BlueOf(colour)), uint8_t(GreenOf(colour)),
                                uint8_t(RedOf(colour))};
        for (int y = r.Top; y < r.Bottom; ++y) {
            uint8_t* d = picture.ScanLine(y) + size_t(r.Left) * 3;
            for (int x = r.Left; x < r.Right; ++x, d += 3)
                std::memcpy(d, bgr, 3);
        }
        return;
    }
    const int index =
        NearestPaletteIndex(picture.palette.data(), int(picture.palette.size()), colour);
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            picture.SetPixelIndex(x, y, index);
}

void MergeBorder(Bitmap& picture, uint32_t colour, int side, int topBottom) {
    const int w = picture.Width(), h = picture.Height();
    side = std::max(side, 0);
    topBottom = std::max(topBottom, 0);
    // Negative widths were raised to 0. Corners are filled twice, which changes nothing. E.g.
    // 100x50 with side 10 and topBottom 5 fills rows 0..4 and 45..49, then columns 0..9 and
    // 90..99.
    FillRectangle(picture, {0, 0, w, std::min(topBottom, h)}, colour);
    FillRectangle(picture, {0, std::max(h - topBottom, 0), w, h}, colour);
    FillRectangle(picture, {0, 0, std::min(side, w), h}, colour);
    FillRectangle(picture, {std::max(w - side, 0), 0, w, h}, colour);
}

void MergeBorder_TopBot(Bitmap& picture, uint32_t colour, int top, int bottom) {
    const int w = picture.Width(), h = picture.Height();
    FillRectangle(picture, {0, 0, w, std::clamp(top, 0, h)}, colour);
    // A bottom larger than the height is held to it, so the band starts at row 0 and covers the
    // whole picture.
    FillRectangle(picture, {0, h - std::clamp(bottom, 0, h), w, h}, colour);
}

} // namespace lumara
