/*
 * Finds and crops the part of a picture that differs from a background colour. ContentBounds clips
 * the area, takes its top-left pixel's colour as background and moves each edge inward with the
 * row and column scans. CropPicture copies a rectangle at the picture's own depth: whole rows when
 * the left edge falls on a byte boundary, pixel by pixel otherwise. TrimPicture chains the two and
 * replaces the picture only after the crop exists.
 */
#include "Trim.h"

#include "GeometryLimits.h"

#include <algorithm>
#include <cstring>

namespace lumara {

namespace {

// Whether row y holds a pixel in [x0, x1) that differs from bg.
bool RowDiffers(const Bitmap& p, int y, int x0, int x1, uint32_t bg) {
    // 24-bit fast path: packs each pixel's three bytes, the last one highest, so it can be
    // compared with bg without a per-pixel call.
    if (p.Depth() == 24) {
        const uint8_t* s = p.ScanLine(y) + size_t(x0) * 3;
        for (int x = x0; x < x1; ++x, s += 3)
            if ((uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0]) != bg) return true;
        return false;
    }
    for (int x = x0; x < x1; ++x)
        if (p.PixelColor(x, y) != bg) return true;
    return false;
}

bool ColumnDiffers(const Bitmap& p, int x, int y0, int y1, uint32_t bg) {
    for (int y = y0; y < y1; ++y)
        if (p.PixelColor(x, y) != bg) return true;
    return false;
}

} // namespace

TRect ClipToPicture(const Bitmap& picture, const TRect& area) {
    const TRect normalised{std::min(area.Left, area.Right), std::min(area.Top, area.Bottom),
                           std::max(area.Left, area.Right), std::max(area.Top, area.Bottom)};
    return ClipRect(normalised, picture.Width(), picture.Height());
}

std::optional<TRect> ContentBounds(const Bitmap& picture, const TRect& area) {
    TRect r = ClipToPicture(picture, area);
    if (r.Width() <= 0 || r.Height() <= 0) return std::nullopt;
    const uint32_t bg = picture.PixelColor(r.Left, r.Top);
    while (r.Top < r.Bottom && !RowDiffers(picture, r.Top, r.Left, r.Right, bg))
        ++r.Top;
    if (r.Top == r.Bottom) return std::nullopt;
    // These loops need no bound: the top row found above differs, so the bottom stops at it at the
    // latest, and each column scan then meets a differing pixel. E.g. a white 10x10 area with one
    // black pixel at (3,4) gives {3,4,4,5}.
    while (!RowDiffers(picture, r.Bottom - 1, r.Left, r.Right, bg))
        --r.Bottom;
    while (!ColumnDiffers(picture, r.Left, r.Top, r.Bottom, bg))
        ++r.Left;
    while (!ColumnDiffers(picture, r.Right - 1, r.Top, r.Bottom, bg))
        --r.Right;
    return r;
}

Bitmap CropPicture(const Bitmap& picture, const TRect& rect) {
    const TRect r = ClipToPicture(picture, rect);
    CheckOutputSize(r.Width(), r.Height(), picture.Depth());
    Bitmap out(r.Width(), r.Height(), picture.Depth());
    out.palette = picture.palette;
    out.handleType = picture.handleType;
    out.xPelsPerMeter = picture.xPelsPerMeter;
    out.yPelsPerMeter = picture.yPelsPerMeter;
    const int depth = picture.Depth();
    // 1- and 4-bit rows take this path only when Left is a multiple of 8 or 2. E.g. depth 1, Left
    // 16, width 10 copies 2 bytes from offset 2, and the last byte is masked with 0xC0 because 6
    // bits are spare.
    if (depth == 24 || depth == 8 || (r.Left * depth) % 8 == 0) {
        // Whole bytes: one copy per row.
        const size_t offset = size_t(int64_t(r.Left) * depth / 8);
        const size_t bytes = size_t((int64_t(r.Width()) * depth + 7) / 8);
        for (int y = 0; y < r.Height(); ++y) {
            uint8_t* d = out.ScanLine(y);
            std::memcpy(d, picture.ScanLine(r.Top + y) + offset, bytes);
            // Bits past the width in the last byte stay zero.
            const int spare = int(bytes * 8 - size_t(r.Width()) * size_t(depth));
            if (spare > 0) d[bytes - 1] = uint8_t(d[bytes - 1] & (0xFF << spare));
        }
        return out;
    }
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            out.SetPixelIndex(x, y, picture.PixelIndex(r.Left + x, r.Top + y));
    return out;
}

std::optional<TRect> TrimPicture(Bitmap& picture, const TRect& area) {
    const std::optional<TRect> box = ContentBounds(picture, area);
    if (!box) return std::nullopt;
    Bitmap cropped = CropPicture(picture, *box);
    picture = std::move(cropped);
    return box;
}

} // namespace lumara
