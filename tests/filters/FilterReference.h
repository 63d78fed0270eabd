/*
 * Reference versions of the neighbourhood filters, written as plain loops over a picture with
 * three bytes per pixel. Each function copies the source and reads every window cell from the
 * unmodified source by its offset. It writes clamped results into the copy, so no output ever
 * feeds a later window. Spatial, Gaussian and Descreen work one channel at a time. Mean5 builds a
 * 5x5 mean colour and hands it, with the centre colour, to the Clean and Unsharp rules, and
 * MedianOf gathers its windows with the shapes of InShape. Pixels outside a function's processed
 * rows and columns keep their source bytes.
 */
#pragma once
// The filters written out pixel by pixel, straight from their definitions:
// a copy of the picture is read, every window cell addressed by its offset.
// The fast engines must give the same bytes.

#include "codecs/model/Bitmap.h"
#include "processing/filters/NeighbourhoodFilters.h"
#include "processing/lut/Hls.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace lumara::reference {

inline int At(const Bitmap& b, int x, int y, int channel) {
    return b.ScanLine(y)[3 * x + channel];
}

// Every write is clamped to 0..255, so a negative sum stores 0 and anything above 255 stores 255.
inline void Put(Bitmap& b, int x, int y, int channel, int v) {
    b.ScanLine(y)[3 * x + channel] = static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Rows 1 to Height-3 and columns 1 to Width-2 are processed, so the top row, the bottom two rows
// and both outer columns stay as copied; on a 4x4 picture only (1,1) and (2,1) change, and a
// picture 2 wide changes nowhere.
inline Bitmap Spatial(const Bitmap& src, const Kernel3x3& k) {
    Bitmap out = src;
    for (int y = 1; y <= src.Height() - 3; ++y)
        for (int x = 1; x <= src.Width() - 2; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum +=
                            k.weights[size_t((dy + 1) * 3 + dx + 1)] * At(src, x + dx, y + dy, ch);
                // Integer division truncates toward zero before the clamp; a sum of -400 with
                // divisor 1 therefore stores 0.
                Put(out, x, y, ch, sum / k.divisor);
            }
    return out;
}

// Uses the same processed rows and columns as Spatial; with excludeCentre only the eight
// neighbours are summed, and the caller supplies the matching divisor.
inline Bitmap Gaussian(const Bitmap& src, int threshold, bool excludeCentre, int divisor) {
    Bitmap out = src;
    for (int y = 1; y <= src.Height() - 3; ++y)
        for (int x = 1; x <= src.Width() - 2; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (dx || dy || !excludeCentre) sum += At(src, x + dx, y + dy, ch);
                const int m = std::min(255, sum / divisor);
                // The mean replaces a byte only when it differs from the source byte by more than
                // threshold, so threshold 0 replaces every byte that is not already equal to its
                // mean.
                if (std::abs(m - At(src, x, y, ch)) > threshold) Put(out, x, y, ch, m);
            }
    return out;
}

// Rows 2 to Height-4 and columns 2 to Width-3; kernel[dy+2][dx+2] weighs the cell at offset
// (dx,dy), so a single bright pixel spreads out as the kernel mirrored.
inline Bitmap Descreen(const Bitmap& src, const int (&kernel)[5][5], int divisor) {
    Bitmap out = src;
    for (int y = 2; y <= src.Height() - 4; ++y)
        for (int x = 2; x <= src.Width() - 3; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        sum += kernel[dy + 2][dx + 2] * At(src, x + dx, y + dy, ch);
                Put(out, x, y, ch, sum / divisor);
            }
    return out;
}

struct Window5 {
    RgbColor current;
    RgbColor mean;
};

// RgbColor takes red, green, blue, which sit in channels 2, 1 and 0 of each pixel.
inline RgbColor Rgb(const Bitmap& b, int x, int y) {
    return RgbColor{At(b, x, y, 2), At(b, x, y, 1), At(b, x, y, 0)};
}

// Uses the same rows and columns as Descreen; each channel's mean is its 25-cell sum truncated,
// and fn's result is written back clamped, blue first.
template <class Fn> Bitmap Mean5(const Bitmap& src, Fn fn) {
    Bitmap out = src;
    for (int y = 2; y <= src.Height() - 4; ++y)
        for (int x = 2; x <= src.Width() - 3; ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += At(src, x + dx, y + dy, ch);
            const RgbColor mean{sum[2] / 25, sum[1] / 25, sum[0] / 25};
            const RgbColor result = fn(Rgb(src, x, y), mean);
            Put(out, x, y, 0, result.b);
            Put(out, x, y, 1, result.g);
            Put(out, x, y, 2, result.r);
        }
    return out;
}

inline Bitmap Clean(const Bitmap& src, int threshold, int strength) {
    return Mean5(src, [&](RgbColor c, RgbColor m) {
        const int lc = RgbToHls(c).L, lm = RgbToHls(m).L;
        // For grey 110 among 100 the mean is 2510/25 = 100, and the pinned cases put their
        // lightness at 1553 and 1412; a threshold of 141 or less therefore keeps the pixel.
        if (std::abs(lc - lm) >= threshold) return c;
        // Each channel moves strength/255 of the way to the mean, truncated toward zero: 110 +
        // (-10 x 64)/255 = 110 - 2 = 108.
        return RgbColor{c.r + (m.r - c.r) * strength / 255, c.g + (m.g - c.g) * strength / 255,
                        c.b + (m.b - c.b) * strength / 255};
    });
}

inline Bitmap Unsharp(const Bitmap& src, int threshold, int strength) {
    return Mean5(src, [&](RgbColor c, RgbColor m) {
        const HlsColor h = RgbToHls(c);
        const int lm = RgbToHls(m).L;
        const int d = std::abs(h.L - lm);
        // A difference equal to the threshold is left alone; only larger ones are sharpened.
        if (d <= threshold) return c;
        // Lightness is pushed away from the mean by strength x 2 x d / 255, held within 0..3600,
        // and hue and saturation are kept; with strength 48 and d 141 that is 13536/255 = 53, so
        // 1553 becomes 1606.
        const int l = h.L <= lm ? std::max(0, h.L - strength * 2 * d / 255)
                                : std::min(3600, h.L + strength * 2 * d / 255);
        return HlsToRgb(h.H, l, h.S);
    });
}

// The window shapes as the conditions that define them.
inline bool InShape(int level, int dx, int dy) {
    // Level 1 is a plus of 5 cells and 2 the 3x3 square; 4 and 7 are diamonds of reach 2 and 3, 6
    // is the 5x5 square, 8 is 7x7 with 12 corner cells cut (37), and any other level gives the
    // full 49; no shape reaches past 3, the range MedianOf loops over.
    const int a = std::abs(dx), b = std::abs(dy);
    switch (level) {
    case 1:
        return a + b <= 1;
    case 2:
        return a <= 1 && b <= 1;
    case 3:
        return a + b <= 2 && !(a == 1 && b == 1);
    case 4:
        return a + b <= 2;
    case 5:
        return a + b <= 3 && !((a == 1 && b == 2) || (a == 2 && b == 1));
    case 6:
        return a <= 2 && b <= 2;
    case 7:
        return a + b <= 3;
    case 8:
        return a <= 3 && b <= 3 && !((a == 3 && b >= 2) || (a == 2 && b == 3));
    default:
        return a <= 3 && b <= 3;
    }
}

// Positions outside the picture read the nearest pixel inside, in the same
// channel.
inline Bitmap MedianOf(const Bitmap& src, int level, int spot) {
    Bitmap out = src;
    const int w = src.Width(), h = src.Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                // Collects the shape's bytes of this channel only, rebuilt for every byte.
                std::vector<int> v;
                for (int dy = -3; dy <= 3; ++dy)
                    for (int dx = -3; dx <= 3; ++dx)
                        if (InShape(level, dx, dy))
                            v.push_back(At(src, std::clamp(x + dx, 0, w - 1),
                                           std::clamp(y + dy, 0, h - 1), ch));
                std::sort(v.begin(), v.end());
                // Takes the lower middle element; every shape has an odd count, so this is the
                // true median.
                const int m = v[(v.size() - 1) / 2];
                const int c = At(src, x, y, ch);
                // Spot 0 always takes the median. A negative spot (pepper) replaces only bytes
                // above 4 x |spot| that are below the median, and a positive one (salt) only bytes
                // above 4 x spot that are above it; at -8 a byte of 32 stays, while 33 under a
                // median of 200 rises.
                const bool take = spot == 0 || (spot < 0 && c > 4 * -spot && c < m) ||
                                  (spot > 0 && c > 4 * spot && c > m);
                if (take) Put(out, x, y, ch, m);
            }
    return out;
}

} // namespace lumara::reference
