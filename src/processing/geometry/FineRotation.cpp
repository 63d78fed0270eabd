#include "FineRotation.h"

#include "GeometryLimits.h"
#include "Orientation.h"
#include "codecs/imglib/ImgParallel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace lumara {

namespace {

// Sample positions are fixed point with 32 fraction bits; the bilinear
// weights use the top 8 of them.
constexpr int kFracBits = 32;
constexpr int64_t kFracOne = int64_t(1) << kFracBits;

double Radians(int hundredths) {
    return double(hundredths) / 100.0 * std::numbers::pi / 180.0;
}

// sin and cos that are exactly 0 or 1 at the right angles, so that the
// canvas of a quarter turn is exact.
void SinCos(int hundredths, double& s, double& c) {
    const int a = ((hundredths % 36000) + 36000) % 36000;
    switch (a) {
    case 0:
        s = 0, c = 1;
        return;
    case 9000:
        s = 1, c = 0;
        return;
    case 18000:
        s = 0, c = -1;
        return;
    case 27000:
        s = -1, c = 0;
        return;
    default:
        s = std::sin(Radians(a));
        c = std::cos(Radians(a));
    }
}

inline uint8_t Mix(int p00, int p01, int p10, int p11, int fx, int fy) {
    const int top = p00 * (256 - fx) + p01 * fx;
    const int bottom = p10 * (256 - fx) + p11 * fx;
    return uint8_t((top * (256 - fy) + bottom * fy + 32768) >> 16);
}

// The four products of the bilinear weights, shared by the three channels of
// a pixel: Mix expanded, so exactly the same sums.
struct Weights {
    int w00, w01, w10, w11;
    Weights(int fx, int fy)
        : w00((256 - fx) * (256 - fy)), w01(fx * (256 - fy)), w10((256 - fx) * fy), w11(fx * fy) {}
    uint8_t Mix(int p00, int p01, int p10, int p11) const {
        return uint8_t((p00 * w00 + p01 * w01 + p10 * w10 + p11 * w11 + 32768) >> 16);
    }
};

} // namespace

RotatedSize RotatedCanvas(int64_t width, int64_t height, int hundredths) {
    double s, c;
    SinCos(hundredths, s, c);
    // A hair below the exact size, so that rounding noise does not add a row.
    const double w = std::fabs(double(width) * c) + std::fabs(double(height) * s);
    const double h = std::fabs(double(width) * s) + std::fabs(double(height) * c);
    return {std::max<int64_t>(1, int64_t(std::ceil(w - 1e-6))),
            std::max<int64_t>(1, int64_t(std::ceil(h - 1e-6)))};
}

Bitmap RotatePicture(const Bitmap& picture, int hundredths, uint32_t background) {
    const int a = ((hundredths % 36000) + 36000) % 36000;
    if (a % 9000 == 0) return RotateQuarterTurns(picture, a / 9000);

    const RotatedSize size = RotatedCanvas(picture.Width(), picture.Height(), a);
    CheckOutputSize(size.width, size.height, 24);
    // Interpolation needs colours; palette pictures are read through a 24-bit copy.
    Bitmap converted;
    const Bitmap* src = &picture;
    if (picture.Depth() != 24) {
        converted = picture;
        converted.SetDepth(24);
        src = &converted;
    }
    const int dw = int(size.width), dh = int(size.height);
    Bitmap out(dw, dh, 24);
    out.xPelsPerMeter = picture.xPelsPerMeter;
    out.yPelsPerMeter = picture.yPelsPerMeter;

    double s, c;
    SinCos(a, s, c);
    const int sw = src->Width(), sh = src->Height();
    const uint8_t bg[3] = {uint8_t(BlueOf(background)), uint8_t(GreenOf(background)),
                           uint8_t(RedOf(background))};
    // Destination pixel centre (x + 0.5, y + 0.5) comes from the source point
    // R^-1 (p - dc) + sc, sampled at pixel index (that point - 0.5).
    const double dcx = dw / 2.0, dcy = dh / 2.0, scx = sw / 2.0, scy = sh / 2.0;
    const auto fixed = [](double v) { return int64_t(std::llround(v * double(kFracOne))); };
    const int64_t stepXx = fixed(c), stepXy = fixed(-s); // per destination column
    const int64_t stepYx = fixed(s), stepYy = fixed(c);  // per destination row
    const int64_t originX = fixed(c * (0.5 - dcx) + s * (0.5 - dcy) + scx - 0.5);
    const int64_t originY = fixed(-s * (0.5 - dcx) + c * (0.5 - dcy) + scy - 0.5);
    const int64_t stride = src->RowBytes();
    const uint8_t* base = src->Bits();

    // Where along a row the sample lies in [lo, hi) on both axes: the exact
    // run of columns, as positions are linear in x and the box is convex.
    const auto span = [&](int64_t fx0, int64_t fy0, int64_t loX, int64_t hiX, int64_t loY,
                          int64_t hiY, int& a, int& b) {
        const auto inside = [&](int x) {
            const int64_t fx = fx0 + stepXx * x, fy = fy0 + stepXy * x;
            return fx >= loX && fx < hiX && fy >= loY && fy < hiY;
        };
        double first = 0, last = dw;
        const auto clip = [&](double start, double step, double lo, double hi) {
            if (step == 0) {
                if (start < lo || start >= hi) first = last;
                return;
            }
            double t0 = (lo - start) / step, t1 = (hi - start) / step;
            if (t0 > t1) std::swap(t0, t1);
            first = std::max(first, t0);
            last = std::min(last, t1);
        };
        clip(double(fx0), double(stepXx), double(loX), double(hiX));
        clip(double(fy0), double(stepXy), double(loY), double(hiY));
        a = int(std::clamp(std::floor(first) - 1, 0.0, double(dw)));
        b = int(std::clamp(std::ceil(last) + 1, 0.0, double(dw)));
        if (a >= b) {
            a = b = 0;
            return;
        }
        while (a < b && !inside(a))
            ++a;
        while (b > a && !inside(b - 1))
            --b;
    };

    // One row of background, copied in runs where the picture does not reach.
    std::vector<uint8_t> bgRow(size_t(dw) * 3);
    for (size_t i = 0; i < bgRow.size(); i += 3)
        std::copy_n(bg, 3, bgRow.data() + i);
    ForEachRowBand(dh, GeometryThreads(int64_t(dw) * dh * 4), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const int64_t fx0 = originX + stepYx * y, fy0 = originY + stepYy * y;
            uint8_t* row = out.ScanLine(y);
            // Columns whose four neighbours are all inside, and those that
            // touch the picture at all; the rest is background.
            int inA, inB, touchA, touchB;
            span(fx0, fy0, 0, int64_t(sw - 1) << kFracBits, 0, int64_t(sh - 1) << kFracBits, inA,
                 inB);
            span(fx0, fy0, -kFracOne, int64_t(sw) << kFracBits, -kFracOne, int64_t(sh) << kFracBits,
                 touchA, touchB);
            if (touchA >= touchB) touchA = touchB = 0;
            if (inA >= inB) inA = inB = touchA;
            // Background on both sides as whole runs; the interior run below
            // may reach into the right one and then writes over it.
            std::copy_n(bgRow.data(), size_t(touchA) * 3, row);
            std::copy_n(bgRow.data(), size_t(dw - touchB) * 3, row + size_t(touchB) * 3);
            for (int x = touchA; x < touchB; ++x) {
                uint8_t* d = row + size_t(x) * 3;
                if (x == inA && inA < inB) {
                    // The interior run: no checks per pixel.
                    int64_t fx = fx0 + stepXx * x, fy = fy0 + stepXy * x;
                    for (; x < inB; ++x, d += 3, fx += stepXx, fy += stepXy) {
                        const int64_t ix = fx >> kFracBits, iy = fy >> kFracBits;
                        const int wx = int((fx >> (kFracBits - 8)) & 255);
                        const int wy = int((fy >> (kFracBits - 8)) & 255);
                        const uint8_t* p = base + iy * stride + ix * 3;
                        const uint8_t* q = p + stride;
                        const Weights w(wx, wy);
                        d[0] = w.Mix(p[0], p[3], q[0], q[3]);
                        d[1] = w.Mix(p[1], p[4], q[1], q[4]);
                        d[2] = w.Mix(p[2], p[5], q[2], q[5]);
                    }
                    --x;
                    continue;
                }
                // Along the edge: neighbours outside the picture are background,
                // so the border blends into it instead of being cut hard.
                const int64_t fx = fx0 + stepXx * x, fy = fy0 + stepXy * x;
                const int64_t ix = fx >> kFracBits, iy = fy >> kFracBits;
                const int wx = int((fx >> (kFracBits - 8)) & 255);
                const int wy = int((fy >> (kFracBits - 8)) & 255);
                const uint8_t* n[4];
                for (int k = 0; k < 4; ++k) {
                    const int64_t px = ix + (k & 1), py = iy + (k >> 1);
                    n[k] = (px >= 0 && py >= 0 && px < sw && py < sh) ? base + py * stride + px * 3
                                                                      : bg;
                }
                for (int ch = 0; ch < 3; ++ch)
                    d[ch] = Mix(n[0][ch], n[1][ch], n[2][ch], n[3][ch], wx, wy);
            }
        }
    });
    return out;
}

} // namespace lumara
