/*
 * Turns channel sums into a mean and a deviation, and gathers the mid-tone luma statistics that
 * AutoGamma reads. SpreadOf does the arithmetic. ChannelSpread picks which pair of sums in
 * HistogramStats feeds it, and RoundedSpread rounds the result. DoCalcMidtones counts luma per row
 * band, merges the bands, then writes the full histogram and the 16..240 sums into hist.
 */
#include "Statistics.h"

#include "processing/lut/ChannelMaps.h"
#include "processing/lut/ParallelRows.h"
#include "processing/lut/TrueColour.h"

#include <cmath>
#include <vector>

namespace lumara {

namespace {

// The sums are counts of whole levels, exact in the extended floats that hold
// them (they stay far below 2^64).
unsigned __int128 Whole(long double v) {
    // Going through uint64_t drops any fraction, and zero or a negative value gives 0.
    return v <= 0 ? 0 : static_cast<unsigned __int128>(static_cast<uint64_t>(v));
}

} // namespace

LevelSpread SpreadOf(long double sum, long double sumSq, long double count) {
    LevelSpread spread;
    // With nothing counted, the default flat spread with mean 0 is returned.
    if (count < 1) return spread;
    const unsigned __int128 n = Whole(count), s = Whole(sum), q = Whole(sumSq);
    spread.mean = static_cast<double>(sum / count);
    // N Q >= S^2 for any real data; a smaller product (impossible sums) is no spread.
    const unsigned __int128 nq = n * q, ss = s * s;
    if (nq <= ss) return spread;
    // Example: one pixel at level 0 and one at level 2 give N 2, S 2 and Q 4. Then NQ - S^2 = 8 -
    // 4 = 4, the variance is 4 / 4 = 1, and the deviation is 1 around mean 1.
    const long double variance =
        static_cast<long double>(nq - ss) / (static_cast<long double>(count) * count);
    spread.deviation = static_cast<double>(std::sqrt(variance));
    spread.flat = !(spread.deviation > 0);
    return spread;
}

LevelSpread ChannelSpread(const HistogramStats& st, int channel) {
    switch (channel) {
    case StatRed:
        return SpreadOf(st.RedSum, st.RedSumSq, st.N);
    case StatGreen:
        return SpreadOf(st.GreenSum, st.GreenSumSq, st.N);
    case StatBlue:
        return SpreadOf(st.BlueSum, st.BlueSumSq, st.N);
    case StatLightness:
        return SpreadOf(st.LumaSum, st.LumaSumSq, st.N);
    case StatSaturation:
        return SpreadOf(st.SatSum, st.SatSumSq, st.N);
    // StatBrightest and any other value read the brightest-channel sums.
    default:
        return SpreadOf(st.BrightSum, st.BrightSumSq, st.N);
    }
}

std::array<int, 2> RoundedSpread(const HistogramStats& stats, int channel) {
    const LevelSpread s = ChannelSpread(stats, channel);
    return {RoundHalfEven(s.mean), RoundHalfEven(s.deviation)};
}

void DoCalcMidtones(const Bitmap& bitmap, Histograms& hist) {
    RequireTrueColour(bitmap, "DoCalcMidtones");
    const int height = bitmap.Empty() ? 0 : bitmap.Height();
    const int width = bitmap.Empty() ? 0 : bitmap.Width();
    // There is at least one band even for an empty bitmap, so totals is never empty and the merge
    // below simply adds zeros.
    const int bands = std::max(1, RowBandCount(height, PixelCount(bitmap)));
    std::vector<std::array<uint64_t, 256>> totals(static_cast<size_t>(bands));
    auto countBand = [&](int band, int y0, int y1) {
        uint64_t* luma = totals[static_cast<size_t>(band)].data();
        for (int y = y0; y < y1; ++y) {
            const uint8_t* p = bitmap.ScanLine(y);
            // Pixels are stored blue, green, red, so p[2] is red. White gives (30 + 60 + 10) * 255
            // / 100 = 255, the top bin.
            for (int x = 0; x < width; ++x, p += 3)
                ++luma[(30 * p[2] + 60 * p[1] + 10 * p[0]) / 100];
        }
    };
    if (bands <= 1) {
        // A single band is counted on this thread, and a picture with no rows counts nothing.
        if (height > 0) countBand(0, 0, height);
    } else {
        RunRowBands(bands, height, countBand);
    }
    uint64_t luma[256] = {};
    for (const auto& band : totals)
        for (int i = 0; i < 256; ++i)
            luma[i] += band[static_cast<size_t>(i)];

    hist.HistMax = StoreCounts(luma, hist.HistLuma);
    uint64_t n = 0, sum = 0, sumSq = 0;
    // Only levels 16..240 enter N and the sums, while the histogram above keeps all 256 levels.
    for (uint64_t y = 16; y <= 240; ++y) {
        n += luma[y];
        sum += y * luma[y];
        sumSq += y * y * luma[y];
    }
    HistogramStats& st = hist.Stats;
    st.N = static_cast<long double>(n);
    st.LumaSum = static_cast<long double>(sum);
    st.LumaSumSq = static_cast<long double>(sumSq);
    // A read of StatBrightest after this call therefore sees the mid-tone luma figures.
    st.BrightSum = st.LumaSum;
    st.BrightSumSq = st.LumaSumSq;
}

} // namespace lumara
