// Clean and Unsharp mask: the 5x5 mean colour of each pixel, and a change
// decided by how far its lightness lies from the mean's.

#include "NeighbourhoodFilters.h"
#include "WindowPass.h"
#include "processing/lut/Hls.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace lumara {

namespace {

// Lightness from max + min of the components, (sum x 3600 + 255) div 510.
constexpr std::array<int16_t, 511> MakeLightness() {
    std::array<int16_t, 511> table{};
    for (int sum = 0; sum <= 510; ++sum)
        table[size_t(sum)] = static_cast<int16_t>((sum * 3600 + 255) / 510);
    return table;
}
constexpr std::array<int16_t, 511> kLightness = MakeLightness();

inline int LightnessOf(int a, int b, int c) {
    return kLightness[size_t(std::max({a, b, c}) + std::min({a, b, c}))];
}

// Sum of the five window rows at every byte of the padded row.
LUMARA_VECTOR_CLONES
void ColumnSums(const uint8_t* const* rows, uint16_t* __restrict sums, int bytes) {
    const uint8_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3], *r4 = rows[4];
    for (int q = 0; q < bytes; ++q)
        sums[q] = static_cast<uint16_t>(r0[q] + r1[q] + r2[q] + r3[q] + r4[q]);
}

// The 5x5 means of the processed pixels (columns 2 .. width-3) of one row:
// means[p] for output byte p. sum div 25 as a multiply and shift, exact for
// every sum up to 25 x 255.
LUMARA_VECTOR_CLONES
void WindowMeans(const uint16_t* sums, uint8_t* __restrict means, int end) {
    for (int p = 6; p < end; ++p) {
        const int q = p + 6;
        const uint32_t s =
            uint32_t(sums[q - 6]) + sums[q - 3] + sums[q] + sums[q + 3] + sums[q + 6];
        means[p] = static_cast<uint8_t>((s * 41944u) >> 20);
    }
}

// Per band: the column sums and means of the current row.
struct MeanScratch {
    std::vector<uint16_t> sums;
    std::vector<uint8_t> means;
};

template <class PixelFn> void MeanPass(Bitmap& picture, PixelFn pixel) {
    const int width = picture.Width();
    if (width < 5) return;
    const int end = (width - 2) * 3;
    const int paddedBytes = (width + 4) * 3;
    WindowPass(picture, 2, 2, picture.Height() - 3, [&]() -> WindowRow {
        auto scratch = std::make_shared<MeanScratch>();
        scratch->sums.resize(size_t(paddedBytes));
        scratch->means.resize(size_t(width) * 3);
        return [&, scratch](const uint8_t* const* rows, uint8_t* out, int) {
            ColumnSums(rows, scratch->sums.data(), paddedBytes);
            WindowMeans(scratch->sums.data(), scratch->means.data(), end);
            const uint8_t* current = rows[2] + 6;
            for (int p = 6; p < end; p += 3)
                pixel(current + p, scratch->means.data() + p, out + p);
        };
    });
}

} // namespace

void SharpGaussianBlur5x5(Bitmap& picture, int threshold, int strength) {
    MeanPass(picture, [threshold, strength](const uint8_t* cur, const uint8_t* mean, uint8_t* out) {
        const int lc = LightnessOf(cur[0], cur[1], cur[2]);
        const int lm = LightnessOf(mean[0], mean[1], mean[2]);
        const int diff = lc > lm ? lc - lm : lm - lc;
        if (diff >= threshold) return;
        for (int i = 0; i < 3; ++i) {
            const int v = cur[i] + (mean[i] - cur[i]) * strength / 255;
            out[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    });
}

void UnSharpGaussianBlur5x5(Bitmap& picture, int threshold, int strength) {
    MeanPass(picture, [threshold, strength](const uint8_t* cur, const uint8_t* mean, uint8_t* out) {
        const int b = cur[0], g = cur[1], r = cur[2];
        const int lc = LightnessOf(r, g, b);
        const int lm = LightnessOf(mean[0], mean[1], mean[2]);
        const int diff = lc > lm ? lc - lm : lm - lc;
        if (diff <= threshold) return;
        const int step = strength * 2 * diff / 255;
        const int l = lc <= lm ? std::max(0, lc - step) : std::min(3600, lc + step);
        const HlsColor hls = hls_detail::RgbToHlsUnchecked(r, g, b);
        const RgbColor rgb = HlsToRgb(hls.H, l, hls.S);
        out[0] = static_cast<uint8_t>(rgb.b);
        out[1] = static_cast<uint8_t>(rgb.g);
        out[2] = static_cast<uint8_t>(rgb.r);
    });
}

} // namespace lumara
