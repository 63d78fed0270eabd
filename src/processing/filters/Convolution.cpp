// The 3x3 convolutions, the thresholded 3x3 average and the 5x5 descreening
// kernels.

#include "NeighbourhoodFilters.h"
#include "WindowPass.h"

#include <algorithm>

namespace lumara {

namespace {

// s div d for s in 0 .. 255 x d and d >= 1, as one float multiply: (s + 0.5)
// / d lies at least 0.5 / d away from an integer, far more than the rounding
// error, so the truncation is exact; this is what lets the loops vectorise.
[[gnu::always_inline]] inline int DivideClamped(int s, int d, float inverse) {
    // Negative sums from the sharpening kernels become 0, and sums above 255 * d become 255 * d,
    // so the result stays within 0..255. With d = 12, s = -40 gives 0 and s = 3000 gives 3000.5 /
    // 12 = 250.
    s = std::clamp(s, 0, 255 * d);
    return static_cast<int>((static_cast<float>(s) + 0.5f) * inverse);
}

// Corner weight a, edge weight b, centre c: four products per byte.
LUMARA_VECTOR_CLONES
void SymmetricRow(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* __restrict out,
                  int end, int a, int b, int c, int d) {
    // The reciprocal is formed once per row, outside the loop.
    const float inverse = 1.0f / static_cast<float>(d);
    // At three bytes per pixel, the pixel written to out[p] sits at byte p + 3 of each window row,
    // with its left neighbour at p and its right neighbour at p + 6. Starting at 3 and stopping
    // below end leaves the first and last pixel of the row unwritten.
    for (int p = 3; p < end; ++p) {
        const int q = p + 3;
        const int corners = r0[q - 3] + r0[q + 3] + r2[q - 3] + r2[q + 3];
        const int edges = r0[q] + r2[q] + r1[q - 3] + r1[q + 3];
        const int s = a * corners + b * edges + c * r1[q];
        out[p] = static_cast<uint8_t>(DivideClamped(s, d, inverse));
    }
}

LUMARA_VECTOR_CLONES
void GeneralRow(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* __restrict out,
                int end, const int* w, int d) {
    const float inverse = 1.0f / static_cast<float>(d);
    for (int p = 3; p < end; ++p) {
        const int q = p + 3;
        const int s = w[0] * r0[q - 3] + w[1] * r0[q] + w[2] * r0[q + 3] + w[3] * r1[q - 3] +
                      w[4] * r1[q] + w[5] * r1[q + 3] + w[6] * r2[q - 3] + w[7] * r2[q] +
                      w[8] * r2[q + 3];
        out[p] = static_cast<uint8_t>(DivideClamped(s, d, inverse));
    }
}

LUMARA_VECTOR_CLONES
void ThresholdedAverageRow(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                           uint8_t* __restrict out, int end, int threshold, int centreWeight,
                           int d) {
    const float inverse = 1.0f / static_cast<float>(d);
    for (int p = 3; p < end; ++p) {
        const int q = p + 3;
        const int c = r1[q];
        const int s = r0[q - 3] + r0[q] + r0[q + 3] + r1[q - 3] + r1[q + 3] + r2[q - 3] + r2[q] +
                      r2[q + 3] + centreWeight * c;
        const int m = DivideClamped(s, d, inverse);
        // Example: a centre of 100 and a mean of 120 give diff 20. With threshold 10 the pixel
        // becomes 120; with threshold 30 it stays 100.
        const int diff = m > c ? m - c : c - m;
        out[p] = static_cast<uint8_t>(diff > threshold ? m : c);
    }
}

// The descreening kernels, rows top to bottom.
constexpr int kDescreen[3][25] = {
    {0, 1, 1, 1, 0, 0, 1, 2, 1, 0, 0, 2, 3, 2, 0, 0, 1, 2, 1, 0, 0, 1, 1, 1, 0},
    {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2, 3, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 2, 1, 1, 1, 3, 0, 1, 1, 2, 0, 3, 0, 2, 1, 3, 0, 1, 1, 1, 1, 2, 1, 1},
};
// Each divisor equals its kernel's weight sum (the first kernel's rows sum to 3, 4, 7, 4 and 3,
// giving 21), so a flat area keeps its value.
constexpr int kDescreenDivisor[3] = {21, 31, 31};

// Each window row through a pointer of its own, so the compiler sees five
// independent streams and vectorises across the bytes of the row.
template <int Level>
[[gnu::always_inline]] inline void DescreenBody(const uint8_t* const* rows, uint8_t* __restrict out,
                                                int end) {
    constexpr int d = kDescreenDivisor[Level];
    constexpr float inverse = 1.0f / static_cast<float>(d);
    // The 6-byte offset is two pixels, so r[i][p + 3 * (column - 2)] reaches the two pixels either
    // side of the one written to out[p].
    const uint8_t* __restrict r[5] = {rows[0] + 6, rows[1] + 6, rows[2] + 6, rows[3] + 6,
                                      rows[4] + 6};
    // Starting at 6, with end set two pixels short of the width by DeScreen5x5, leaves two pixels
    // unwritten at each side.
    for (int p = 6; p < end; ++p) {
        int s = 0;
#pragma GCC unroll 25
        for (int k = 0; k < 25; ++k)
            s += kDescreen[Level][k] * r[k / 5][p + 3 * (k % 5 - 2)];
        out[p] = static_cast<uint8_t>(DivideClamped(s, d, inverse));
    }
}

// One plain function per level lets DeScreen5x5 pick a function pointer once.
LUMARA_VECTOR_CLONES
void DescreenRow0(const uint8_t* const* rows, uint8_t* out, int end) {
    DescreenBody<0>(rows, out, end);
}
LUMARA_VECTOR_CLONES
void DescreenRow1(const uint8_t* const* rows, uint8_t* out, int end) {
    DescreenBody<1>(rows, out, end);
}
LUMARA_VECTOR_CLONES
void DescreenRow2(const uint8_t* const* rows, uint8_t* out, int end) {
    DescreenBody<2>(rows, out, end);
}

Kernel3x3 Symmetric(int corner, int edge, int centre, int divisor) {
    Kernel3x3 k;
    // Row-major 3x3 layout: corners at 0, 2, 6 and 8, edges at 1, 3, 5 and 7, and the centre at 4.
    // This is the layout Spatial3x3 tests when it picks SymmetricRow.
    k.weights = {corner, edge, corner, edge, centre, edge, corner, edge, corner};
    k.divisor = divisor;
    return k;
}

// Rows 1 .. height-3 (the bottom border is one row wider than the top one).
void Pass3x3(Bitmap& picture, const std::function<WindowRow()>& makeRow) {
    // A picture narrower than three pixels is left unchanged.
    if (picture.Width() < 3) return;
    WindowPass(picture, 1, 1, picture.Height() - 2, makeRow);
}

} // namespace

Kernel3x3 MeanRemovalKernel(int strength) {
    const int a = std::clamp(strength, 1, 8);
    // The weights sum to 8 * -1 + 17 - a = 9 - a, which is the divisor, so flat areas keep their
    // level. Strength 1 gives centre 16 over 8.
    return Symmetric(-1, -1, 17 - a, 9 - a);
}

Kernel3x3 HighPassMediumKernel(int strength) {
    const int a = std::clamp(strength, 1, 4);
    // Four edges of -1 plus 9 - a sum to 5 - a, the divisor; strength 4 gives centre 5 over 1.
    return Symmetric(0, -1, 9 - a, 5 - a);
}

Kernel3x3 HighPassLightKernel(int strength) {
    const int a = std::clamp(strength, 1, 4);
    // Corners add +4, edges -8 and the centre 9 - a, so the sum is again 5 - a.
    return Symmetric(1, -2, 9 - a, 5 - a);
}

Kernel3x3 SoftenKernel(int strength) {
    const int a = std::clamp(strength, 1, 10);
    // Strengths 8 to 10 use fixed kernels whose weights also sum to their divisors, for example 4
    // * 10 + 4 * 15 + 20 = 120.
    switch (a) {
    case 8:
        return Symmetric(10, 15, 20, 120);
    case 9:
        return Symmetric(12, 14, 16, 120);
    case 10:
        return Symmetric(13, 14, 15, 123);
    default:
        break;
    }
    constexpr int kCentre[7] = {32, 16, 8, 6, 5, 4, 3};
    const int c = kCentre[a - 1];
    // Corners and edges add up to 12, so the divisor is the weight sum. Strength 1 gives centre 32
    // over 44, and strength 7 gives centre 3 over 15.
    return Symmetric(1, 2, c, 12 + c);
}

Kernel3x3 DeFocusKernel(int t) {
    t = std::clamp(t, 0, 254);
    // d is the largest value from 12 down to 1 with 25 * d <= t, or 1 when t < 25; t = 100 gives d
    // = 4.
    int d = 1;
    for (int candidate = 12; candidate >= 1; --candidate)
        if (25 * candidate <= t) {
            d = candidate;
            break;
        }
    int c = d * d;
    // c grows from d * d until 100 * c / (4 * d) reaches t. With t = 100 and d = 4 it stops at
    // once at c = 16, for a divisor of 4 + 16 + 16 = 36. With t = 0, d and c are both 1, for a
    // divisor of 9.
    while ((100 * c) / (4 * d) < t)
        ++c;
    return Symmetric(1, d, c, 4 + 4 * d + c);
}

void Spatial3x3(Bitmap& picture, const Kernel3x3& kernel) {
    // The row lambdas hold references to k, w, d and end, which are locals that live until Pass3x3
    // returns.
    const Kernel3x3 k = kernel;
    // A kernel whose weights sum to nothing or less has no meaningful
    // divisor; dividing by 1 keeps the sum.
    const int d = std::max(1, k.divisor);
    const auto& w = k.weights;
    // A symmetric kernel takes SymmetricRow, with four products per byte instead of nine.
    const bool symmetric = w[0] == w[2] && w[0] == w[6] && w[0] == w[8] && w[1] == w[3] &&
                           w[1] == w[5] && w[1] == w[7];
    // Stops one pixel short of the width, matching the one-pixel start in the row functions.
    const int end = (picture.Width() - 1) * 3;
    Pass3x3(picture, [&]() -> WindowRow {
        // The float division is exact only for modest divisors; the kernels
        // built here stay far below this.
        if (d > 1024)
            return [&](const uint8_t* const* rows, uint8_t* out, int) {
                for (int p = 3; p < end; ++p) {
                    int s = 0;
                    for (int k = 0; k < 9; ++k)
                        s += w[size_t(k)] * rows[k / 3][p + 3 * (k % 3)];
                    // Integer division, truncating toward zero, then clamped to 0..255.
                    out[p] = static_cast<uint8_t>(std::clamp(s / d, 0, 255));
                }
            };
        if (symmetric)
            return [&](const uint8_t* const* rows, uint8_t* out, int) {
                SymmetricRow(rows[0], rows[1], rows[2], out, end, w[0], w[1], w[4], d);
            };
        return [&](const uint8_t* const* rows, uint8_t* out, int) {
            GeneralRow(rows[0], rows[1], rows[2], out, end, w.data(), d);
        };
    });
}

void MeanRemoval(Bitmap& picture, int strength) {
    Spatial3x3(picture, MeanRemovalKernel(strength));
}

void HighPassMedium(Bitmap& picture, int strength) {
    Spatial3x3(picture, HighPassMediumKernel(strength));
}

void HighPassLight(Bitmap& picture, int strength) {
    Spatial3x3(picture, HighPassLightKernel(strength));
}

void Soften(Bitmap& picture, int strength) {
    Spatial3x3(picture, SoftenKernel(strength));
}

void DeFocus(Bitmap& picture, int t) {
    Spatial3x3(picture, DeFocusKernel(t));
}

void GaussianBlur3x3(Bitmap& picture, int threshold, bool excludeCentre, int divisor) {
    const int d = std::max(1, divisor);
    const int end = (picture.Width() - 1) * 3;
    // With the centre excluded only the eight neighbours count; including it with a divisor of 9
    // gives a plain average.
    const int centreWeight = excludeCentre ? 0 : 1;
    Pass3x3(picture, [&]() -> WindowRow {
        return [&](const uint8_t* const* rows, uint8_t* out, int) {
            ThresholdedAverageRow(rows[0], rows[1], rows[2], out, end, threshold, centreWeight, d);
        };
    });
}

void DeScreen5x5(Bitmap& picture, int level) {
    // A picture narrower than five pixels is left unchanged.
    if (picture.Width() < 5) return;
    using RowFn = void (*)(const uint8_t* const*, uint8_t*, int);
    constexpr RowFn kRows[3] = {DescreenRow0, DescreenRow1, DescreenRow2};
    // A level outside 0..2 is pulled to the nearest kernel, and the choice is made once rather
    // than per row.
    const RowFn fn = kRows[std::clamp(level, 0, 2)];
    const int end = (picture.Width() - 2) * 3;
    WindowPass(picture, 2, 2, picture.Height() - 3, [&]() -> WindowRow {
        return [&](const uint8_t* const* rows, uint8_t* out, int) { fn(rows, out, end); };
    });
}

} // namespace lumara
