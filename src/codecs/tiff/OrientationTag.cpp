/*
 * Turns a stored picture upright by pulling each output pixel from its source position. sourceOf
 * maps an upright (x, y) back to stored coordinates for orientations 2..8. ApplyOrientation sizes
 * the output, swapping the sides for 5..8, and carries over the palette, the handle type and the
 * resolution (swapped with the axes). It then fills the picture with whole-pixel memcpy at 24 and
 * 8 bits, or through PixelIndex and SetPixelIndex at other depths.
 */
#include "OrientationTag.h"

#include <cstring>

namespace lumara {

namespace {

struct Source {
    int x, y;
};

// Where the pixel (x, y) of the upright picture comes from in the stored one
// of w by h.
Source sourceOf(int orientation, int x, int y, int w, int h) {
    // For orientation 6 and a stored picture 4 wide by 3 high, the upright picture is 3 wide by 4
    // high, and its (0, 0) comes from stored (0, h - 1 - 0) = (0, 2), the stored bottom-left.
    switch (orientation) {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {y, h - 1 - x};
    case 7:
        return {w - 1 - y, h - 1 - x};
    case 8:
        return {w - 1 - y, x};
    default:
        return {x, y};
    }
}

// Bytes is the whole pixel size, so only byte-aligned depths can be copied this way; 1- and 4-bit
// pictures take the PixelIndex loop below.
template <int Bytes> void copyWhole(const Bitmap& in, Bitmap& out, int orientation) {
    const int w = in.Width(), h = in.Height();
    for (int y = 0; y < out.Height(); ++y) {
        uint8_t* d = out.ScanLine(y);
        for (int x = 0; x < out.Width(); ++x, d += Bytes) {
            const Source s = sourceOf(orientation, x, y, w, h);
            std::memcpy(d, in.ScanLine(s.y) + size_t(s.x) * Bytes, Bytes);
        }
    }
}

} // namespace

bool OrientationTurns(int orientation) {
    return orientation >= 2 && orientation <= 8;
}

bool OrientationSwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

Bitmap ApplyOrientation(const Bitmap& stored, int orientation) {
    // An empty picture, and every value outside 2..8 including 1, comes back as given.
    if (stored.Empty() || !OrientationTurns(orientation)) return stored;
    const bool swap = OrientationSwapsSides(orientation);
    Bitmap out(swap ? stored.Height() : stored.Width(), swap ? stored.Width() : stored.Height(),
               stored.Depth());
    out.palette = stored.palette;
    out.handleType = stored.handleType;
    // Density follows the axis: when sides swap, the stored vertical density becomes the output's
    // horizontal one.
    out.xPelsPerMeter = swap ? stored.yPelsPerMeter : stored.xPelsPerMeter;
    out.yPelsPerMeter = swap ? stored.xPelsPerMeter : stored.yPelsPerMeter;
    if (stored.Depth() == 24) {
        copyWhole<3>(stored, out, orientation);
    } else if (stored.Depth() == 8) {
        copyWhole<1>(stored, out, orientation);
    } else {
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x) {
                const Source s = sourceOf(orientation, x, y, stored.Width(), stored.Height());
                out.SetPixelIndex(x, y, stored.PixelIndex(s.x, s.y));
            }
    }
    return out;
}

} // namespace lumara
