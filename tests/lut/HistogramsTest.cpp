// Histograms, their count cap and statistics, the curves of the maps, and the
// starting values the tone commands take from the histograms.

#include "processing/lut/Histograms.h"

#include "TestImages.h"
#include "codecs/model/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumara {
namespace {

using testing::MakeImage;
using testing::NoiseImage;
using testing::RowOf;

// Checks DoCalcHistogram, which fills red, green, blue and luma counts for a 24-bit bitmap, plus
// saturation counts when its third argument is true and running sums and sums of squares when its
// fourth is true. It also checks the helpers built on those arrays. StoreCounts turns 64-bit
// totals into capped counts and returns the largest. ChooseBrightestChannel picks which channel's
// sums become the brightness statistics, and LUT2Histogram draws the channel maps as curves in the
// same arrays. EnhanceStartLevels, ZeroStartShifts and CenterShifts read the counts back to get
// starting levels and per-channel shifts; a count of 49 is crowded and 48 is not.
int Luma(int r, int g, int b) {
    return (30 * r + 60 * g + 10 * b) / 100;
}
// Saturation level as the histogram bins it: the HLS saturation scaled by 255/3600 and capped at
// 255, so a grey gives 0 and a fully saturated colour 255, as the first test expects.
int SatLevel(int r, int g, int b) {
    return std::min(255, RgbToHls(r, g, b).S * 255 / 3600);
}

// The arrays are longer than 256 (the saturation test reads up to index 360), and every entry from
// 256 up must stay zero.
void ExpectTailEmpty(const HistogramArray& counts) {
    for (size_t i = 256; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], 0) << i;
}

TEST(Histograms, CountsEveryChannelLumaAndSaturation) {
    const Bitmap image = RowOf({{255, 0, 0}, {255, 0, 0}, {10, 20, 30}, {200, 100, 50}, {7, 7, 7}});
    Histograms hist;
    DoCalcHistogram(image, hist, true, false);
    EXPECT_EQ(hist.HistRed[255], 2);
    EXPECT_EQ(hist.HistRed[10], 1);
    EXPECT_EQ(hist.HistRed[200], 1);
    EXPECT_EQ(hist.HistRed[7], 1);
    EXPECT_EQ(hist.HistGreen[0], 2);
    EXPECT_EQ(hist.HistBlue[0], 2);
    EXPECT_EQ(hist.HistBlue[50], 1);
    // Worked example: Luma(255, 0, 0) = 30 * 255 / 100 = 7650 / 100 = 76 with integer division, so
    // both pure reds land in luma bin 76.
    EXPECT_EQ(hist.HistLuma[Luma(255, 0, 0)], 2);
    EXPECT_EQ(Luma(255, 0, 0), 76);
    EXPECT_EQ(hist.HistLuma[Luma(10, 20, 30)], 1);
    EXPECT_EQ(hist.HistLuma[Luma(200, 100, 50)], 1);
    EXPECT_EQ(hist.HistLuma[7], 1);
    EXPECT_EQ(hist.HistSat[255], 2); // full saturation
    EXPECT_EQ(hist.HistSat[0], 1);   // the grey
    EXPECT_EQ(hist.HistSat[SatLevel(10, 20, 30)], 1);
    EXPECT_EQ(hist.HistSat[SatLevel(200, 100, 50)], 1);
    // HistMax is 2, the count the two pure reds produce at one level of each array.
    EXPECT_EQ(hist.HistMax, 2);
    // Each array counts every pixel exactly once within levels 0 to 255, so each totals 5 with
    // nothing beyond.
    for (const HistogramArray* a :
         {&hist.HistRed, &hist.HistGreen, &hist.HistBlue, &hist.HistLuma, &hist.HistSat}) {
        int total = 0;
        for (int i = 0; i < 256; ++i)
            total += (*a)[i];
        EXPECT_EQ(total, 5);
        ExpectTailEmpty(*a);
    }
}

// Every pair of largest and smallest component, counted by its saturation.
TEST(Histograms, SaturationLevelsOfEveryComponentPair) {
    // Red follows x while green and blue both equal y, so the 65536 pixels cover every pairing of
    // largest and smallest component; the expected counts come from SatLevel pixel by pixel.
    const Bitmap image = MakeImage(256, 256, [](int x, int y) { return RgbColor{x, y, y}; });
    Histograms hist;
    DoCalcHistogram(image, hist, true, false);
    HistogramArray expected{};
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ++expected[SatLevel(x, y, y)];
    EXPECT_EQ(hist.HistSat, expected);
    EXPECT_GE(hist.HistSat[0], 256); // the greys and the nearly grey
}

TEST(Histograms, SaturationOnlyWhenAsked) {
    const Bitmap image = RowOf({{255, 0, 0}, {1, 2, 3}});
    Histograms hist;
    // The stale count planted here must be gone even though saturation is not computed. The
    // statistics are still on, so N counts both pixels while the saturation sums stay zero.
    hist.HistSat[17] = 99;
    DoCalcHistogram(image, hist, false, true);
    for (int i = 0; i < 360; ++i)
        EXPECT_EQ(hist.HistSat[i], 0) << i;
    EXPECT_EQ(hist.Stats.SatSum, 0);
    EXPECT_EQ(hist.Stats.SatSumSq, 0);
    EXPECT_EQ(hist.Stats.N, 2);
}

TEST(Histograms, EverythingIsClearedFirst) {
    Histograms hist;
    DoCalcHistogram(MakeImage(4, 4, [](int, int) { return RgbColor{9, 9, 9}; }), hist, true, true);
    // The second call on the same object starts from zero: the 16 grey pixels of the first image
    // leave no trace and HistMax drops to 1.
    DoCalcHistogram(RowOf({{1, 2, 3}}), hist, true, true);
    EXPECT_EQ(hist.HistRed[9], 0);
    EXPECT_EQ(hist.HistRed[1], 1);
    EXPECT_EQ(hist.HistMax, 1);
    EXPECT_EQ(hist.Stats.N, 1);
    // With statistics off, N and the sums are reset rather than kept from the previous call.
    DoCalcHistogram(RowOf({{1, 2, 3}}), hist, false, false);
    EXPECT_EQ(hist.Stats.N, 0);
    EXPECT_EQ(hist.Stats.RedSum, 0);
    EXPECT_EQ(hist.Stats.BrightSum, 0);
}

TEST(Histograms, StatisticsAreExactSums) {
    const Bitmap image = NoiseImage(37, 23, 5);
    Histograms hist;
    DoCalcHistogram(image, hist, true, true);
    // Reference sums and squares per pixel, in the order red, green, blue, luma, saturation, kept
    // in long double and compared for exact equality.
    long double sums[5] = {}, squares[5] = {};
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const RgbColor c = testing::PixelAt(image, x, y);
            const int levels[5] = {c.r, c.g, c.b, Luma(c.r, c.g, c.b), SatLevel(c.r, c.g, c.b)};
            for (int k = 0; k < 5; ++k) {
                sums[k] += levels[k];
                squares[k] += static_cast<long double>(levels[k]) * levels[k];
            }
        }
    const HistogramStats& s = hist.Stats;
    EXPECT_EQ(s.N, 37 * 23);
    EXPECT_EQ(s.RedSum, sums[0]);
    EXPECT_EQ(s.RedSumSq, squares[0]);
    EXPECT_EQ(s.GreenSum, sums[1]);
    EXPECT_EQ(s.GreenSumSq, squares[1]);
    EXPECT_EQ(s.BlueSum, sums[2]);
    EXPECT_EQ(s.BlueSumSq, squares[2]);
    EXPECT_EQ(s.LumaSum, sums[3]);
    EXPECT_EQ(s.LumaSumSq, squares[3]);
    EXPECT_EQ(s.SatSum, sums[4]);
    EXPECT_EQ(s.SatSumSq, squares[4]);
}

TEST(Histograms, BrightestChannel) {
    struct Case {
        long double luma, red, green, blue;
        int chosen; // 0 luma, 1 red, 2 green, 3 blue
    };
    // Sums are ordered luma, red, green, blue. The largest wins, and on equal sums the earlier one
    // in that order wins, so {10, 12, 12, 11} picks red and all zeros pick luma.
    const Case cases[] = {
        {10, 9, 9, 9, 0},    {10, 11, 9, 9, 1},   {10, 11, 12, 9, 2},
        {10, 11, 12, 13, 3}, {10, 10, 10, 10, 0}, // ties keep the first
        {10, 12, 12, 11, 1}, {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        HistogramStats s;
        s.LumaSum = c.luma;
        s.RedSum = c.red;
        s.GreenSum = c.green;
        s.BlueSum = c.blue;
        // Distinct sums of squares reveal which channel was copied: BrightSumSq must equal 1000
        // plus the chosen index.
        s.LumaSumSq = 1000;
        s.RedSumSq = 1001;
        s.GreenSumSq = 1002;
        s.BlueSumSq = 1003;
        ChooseBrightestChannel(s);
        EXPECT_EQ(s.BrightSumSq, 1000 + c.chosen) << c.luma << " " << c.red << " " << c.green;
        const long double sums[4] = {c.luma, c.red, c.green, c.blue};
        EXPECT_EQ(s.BrightSum, sums[c.chosen]);
    }
}

TEST(Histograms, BrightestChannelOfAnImage) {
    Histograms hist;
    // Worked example: green sums 200 + 180 = 380, luma 126 + 118 = 244, red 30 and blue 70. Green
    // is the largest, so its sum and sum of squares become the brightness statistics.
    DoCalcHistogram(RowOf({{10, 200, 30}, {20, 180, 40}}), hist, false, true);
    EXPECT_EQ(hist.Stats.BrightSum, 380);
    EXPECT_EQ(hist.Stats.BrightSumSq, 200 * 200 + 180 * 180);
}

TEST(Histograms, CountsStopBelowTheCap) {
    // Totals just below, at, just above and far above the cap; anything above kHistogramCountCap
    // is stored as the cap.
    uint64_t totals[256] = {};
    totals[0] = kHistogramCountCap - 1;
    totals[1] = kHistogramCountCap;
    totals[2] = uint64_t{kHistogramCountCap} + 1;
    totals[3] = 5000000000ull;
    totals[255] = 17;
    HistogramArray counts;
    // Prefilling with -1 shows that StoreCounts writes every entry, including the zeros at level 4
    // and the tail beyond 255.
    counts.fill(-1);
    // The return value is the largest stored count, which here is the cap itself.
    EXPECT_EQ(StoreCounts(totals, counts), kHistogramCountCap);
    EXPECT_EQ(kHistogramCountCap, 1073741822);
    EXPECT_EQ(counts[0], kHistogramCountCap - 1);
    EXPECT_EQ(counts[1], kHistogramCountCap);
    EXPECT_EQ(counts[2], kHistogramCountCap);
    EXPECT_EQ(counts[3], kHistogramCountCap);
    EXPECT_EQ(counts[4], 0);
    EXPECT_EQ(counts[255], 17);
    ExpectTailEmpty(counts);

    uint64_t small[256] = {};
    small[9] = 3;
    // Below the cap the return value is simply the largest total, 3.
    EXPECT_EQ(StoreCounts(small, counts), 3);
}

TEST(Histograms, RefusesImagesThatAreNotTrueColour) {
    // An 8-bit bitmap is refused with EInvalidGraphic, and the message names the actual depth and
    // the required 24.
    Bitmap paletted(4, 4, 8);
    Histograms hist;
    try {
        DoCalcHistogram(paletted, hist, true, true);
        FAIL() << "no exception";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(),
                  "DoCalcHistogram: the image has 8 bits per pixel; this operation needs 24");
    }
}

TEST(Histograms, EmptyImageGivesEmptyHistograms) {
    Histograms hist;
    hist.HistRed[3] = 4;
    // A default Bitmap has no pixels, yet the planted count is still cleared, and HistMax and N
    // end at zero.
    DoCalcHistogram(Bitmap(), hist, true, true);
    EXPECT_EQ(hist.HistRed[3], 0);
    EXPECT_EQ(hist.HistMax, 0);
    EXPECT_EQ(hist.Stats.N, 0);
}

TEST(Histograms, MapsAsCurves) {
    ChannelMaps maps;
    ResetMaps(maps);
    // Gamma 200 bends the red map away from the identity, and brightness -127 drives every blue
    // entry to 0, as the loop below expects.
    SetGammaLUT(maps, 200, ChannelRed);
    SetBrightLUT(maps, -127, ChannelBlue);
    Histograms hist;
    // Values planted in the saturation array and beyond level 255 of red must both be cleared by
    // LUT2Histogram.
    hist.HistSat[5] = 77;
    hist.HistRed[300] = 5;
    LUT2Histogram(maps, hist);
    for (int i = 0; i < 256; ++i) {
        // Luma and green show the identity curve, red copies its gamma map, and blue is flat at 0.
        EXPECT_EQ(hist.HistLuma[i], i);
        EXPECT_EQ(hist.HistRed[i], maps.RedMap[i]);
        EXPECT_EQ(hist.HistGreen[i], i);
        EXPECT_EQ(hist.HistBlue[i], 0);
    }
    EXPECT_EQ(hist.HistRed[300], 0);
    // The image's saturation counts would be drawn behind the curves.
    EXPECT_EQ(hist.HistSat[5], 0);
    // HistMax is 255, the top of the identity curves.
    EXPECT_EQ(hist.HistMax, 255);
}

// Puts 49 at each listed level of the array chosen by member pointer and leaves every other count
// at zero. 49 is the smallest count the searches below treat as crowded.
Histograms WithRuns(HistogramArray Histograms::*array, std::initializer_list<int> crowded) {
    Histograms hist;
    for (int level : crowded)
        (hist.*array)[level] = 49;
    return hist;
}

TEST(Histograms, EnhanceStartLevels) {
    struct Case {
        const char* name;
        std::initializer_list<int> crowded;
        bool saturation;
        int low, high;
    };
    // A run needs at least four adjacent crowded levels. low is the first level of the lowest run
    // and high the last level of the highest, defaulting to 0 and 255, and a high of 254 is raised
    // to 255. For saturation the low search stops at 250 and the high search at 4. So {251..254}
    // keeps low at 0 while high 254 becomes 255, and {0..3} leaves high at 255.
    const Case cases[] = {
        {"nothing crowded", {}, false, 0, 255},
        {"runs of three only", {10, 11, 12, 200, 201, 202}, false, 0, 255},
        {"one run", {10, 11, 12, 13}, false, 10, 13},
        {"two runs", {10, 11, 12, 13, 200, 201, 202, 203}, false, 10, 203},
        {"high 254 becomes 255", {251, 252, 253, 254}, false, 251, 255},
        {"run at the bottom", {0, 1, 2, 3}, false, 0, 3},
        {"bottom three levels", {0, 1, 2}, false, 0, 255},
        {"low searched to 250 for saturation", {251, 252, 253, 254}, true, 0, 255},
        {"high searched down to 4 for saturation", {1, 2, 3, 4}, true, 1, 4},
        {"saturation run below 4", {0, 1, 2, 3}, true, 0, 255},
    };
    for (const Case& c : cases) {
        const Histograms hist =
            WithRuns(c.saturation ? &Histograms::HistSat : &Histograms::HistLuma, c.crowded);
        const LevelRange range = EnhanceStartLevels(hist, c.saturation);
        EXPECT_EQ(range.low, c.low) << c.name;
        EXPECT_EQ(range.high, c.high) << c.name;
    }
    // 48 is not crowded.
    Histograms hist;
    // Ten adjacent levels at 48 form no run, so low stays at its default 0.
    for (int level = 20; level < 30; ++level)
        hist.HistLuma[level] = 48;
    EXPECT_EQ(EnhanceStartLevels(hist, false).low, 0);
}

TEST(Histograms, ZeroStartShifts) {
    Histograms hist;
    // Each shift moves the channel's first level holding at least 49 pixels to 0. Red skips level
    // 5 (48 pixels) and shifts by -20, green already starts at 0, and blue, with no crowded level,
    // is not shifted.
    hist.HistRed[5] = 48;
    hist.HistRed[20] = 49;
    hist.HistRed[30] = 1000;
    hist.HistGreen[0] = 49;
    hist.HistBlue[100] = 3;
    EXPECT_EQ(ZeroStartShifts(hist), (std::array<int, 3>{-20, 0, 0}));
    // Once blue's level 255 holds 60 pixels, that level becomes its start and the shift is -255.
    hist.HistBlue[255] = 60;
    EXPECT_EQ(ZeroStartShifts(hist)[2], -255);
}

TEST(Histograms, CenterShiftsAlignThePeaks) {
    Histograms hist;
    // A symmetric peak of 1000 that falls by 90 per level, reaching 100 ten levels out on each
    // side.
    auto bell = [](HistogramArray& a, int peak) {
        for (int d = -10; d <= 10; ++d)
            a[peak + d] = 1000 - 90 * std::abs(d);
    };
    bell(hist.HistRed, 100);
    bell(hist.HistGreen, 120);
    bell(hist.HistBlue, 140);
    // Red and green are moved onto blue's peak at 140: 140 - 100 = 40 and 140 - 120 = 20.
    EXPECT_EQ(CenterShifts(hist), (std::array<int, 3>{40, 20, 0}));
}

TEST(Histograms, CenterShiftsOfANeutralImageAreZero) {
    // All three channels are equal, with levels 0 to 189 in steps of 3, so there is nothing to
    // align.
    const Bitmap grey = MakeImage(64, 16, [](int x, int) { return RgbColor{x * 3, x * 3, x * 3}; });
    Histograms hist;
    DoCalcHistogram(grey, hist, true, false);
    EXPECT_EQ(CenterShifts(hist), (std::array<int, 3>{0, 0, 0}));
}

TEST(Histograms, CenterShiftsKeepTheUpperEdgeInRange) {
    // Red peaks 40 levels below the others but reaches up to 250: however the
    // window narrows, its shift stays 40, so it is limited to 255 - 250.
    Histograms hist;
    for (int d = -10; d <= 10; ++d) {
        hist.HistRed[100 + d] = 1000 - 90 * std::abs(d);
        hist.HistGreen[140 + d] = 1000 - 90 * std::abs(d);
        hist.HistBlue[140 + d] = 1000 - 90 * std::abs(d);
    }
    // A tail of 60 pixels at level 240 falling to 50 at level 250, so red's highest used level is
    // 250.
    for (int level = 240; level <= 250; ++level)
        hist.HistRed[level] = 300 - level;
    const std::array<int, 3> shifts = CenterShifts(hist);
    // A shift of 40 would push level 250 past 255, so it is capped at 255 - 250 = 5.
    EXPECT_EQ(shifts[0], 5);
    EXPECT_EQ(shifts[1], 0);
    EXPECT_EQ(shifts[2], 0);
}

} // namespace
} // namespace lumara
