// The statistics and the automatic corrections: the worked cases of each
// formula, the degenerate statistics that used to divide by zero, and the
// sums of pictures large enough to overflow 32 bits.

#include "processing/auto/AutoCorrections.h"

#include "../lut/TestImages.h"
#include "document/Document.h"
#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/lut/LutFilters.h"
#include "processing/lut/PointOperations.h"
#include "processing/operations/Operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace lumara {
namespace {

using testing::MakeImage;
using testing::NoiseImage;
using testing::PixelAt;

bool SameBytes(const Bitmap& a, const Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
    return true;
}

Bitmap Flat(int w, int h, RgbColor c) {
    return MakeImage(w, h, [c](int, int) { return c; });
}

// Levels a and b in alternate pixels of every channel.
Bitmap TwoLevels(int a, int b) {
    return MakeImage(8, 8, [a, b](int x, int y) {
        const int v = (x + y) % 2 ? a : b;
        return RgbColor{v, v, v};
    });
}

TEST(Spread, MeanAndPopulationDeviation) {
    struct Case {
        long double sum, sumSq, n;
        double mean, deviation;
        bool flat;
    } cases[] = {
        {200, 200 * 100, 2, 100, 0, true},           // one level twice
        {80 + 120, 6400 + 14400, 2, 100, 20, false}, // 80 and 120
        {0, 0, 0, 0, 0, true},                       // nothing counted
        {0, 0, 5, 0, 0, true},                       // black
        {10, 50, 4, 2.5, std::sqrt(6.25), false},    // 0, 0, 5, 5
        {10, 10, 1, 10, 0, true},                    // impossible sums: no spread, no NaN
    };
    for (const Case& c : cases) {
        const LevelSpread s = SpreadOf(c.sum, c.sumSq, c.n);
        EXPECT_DOUBLE_EQ(s.mean, c.mean);
        EXPECT_NEAR(s.deviation, c.deviation, 1e-12);
        EXPECT_EQ(s.flat, c.flat);
        EXPECT_FALSE(std::isnan(s.mean) || std::isnan(s.deviation));
    }
}

// 24 megapixels of one level: the sums pass 2^32 and their squares 2^64 in
// floating point, yet the channel has no spread at all.
TEST(Spread, FlatChannelOfAHugePictureHasNoResidue) {
    const long double n = 6000.0L * 4000.0L;
    for (int level : {1, 77, 128, 254, 255}) {
        const LevelSpread s = SpreadOf(level * n, static_cast<long double>(level) * level * n, n);
        EXPECT_TRUE(s.flat) << level;
        EXPECT_EQ(s.deviation, 0) << level;
        EXPECT_DOUBLE_EQ(s.mean, level);
    }
}

// 9 megapixels: the level sums (255 x 9,000,000) overflow 32 bits.
TEST(Statistics, NineMegapixelsCountAndSumExactly) {
    Bitmap white = Flat(3000, 3000, {255, 255, 255});
    Histograms hist;
    DoCalcHistogram(white, hist, true, true);
    EXPECT_EQ(hist.HistRed[255], 9000000);
    EXPECT_EQ(hist.HistMax, 9000000);
    EXPECT_EQ(hist.Stats.RedSum, 255.0L * 9000000);
    EXPECT_EQ(hist.Stats.RedSumSq, 65025.0L * 9000000);
    const LevelSpread s = ChannelSpread(hist.Stats, StatRed);
    EXPECT_DOUBLE_EQ(s.mean, 255);
    EXPECT_TRUE(s.flat);
}

TEST(Statistics, RoundedSpreadOfEachChannel) {
    // Red 80/120, green 10/30, blue all 7.
    Bitmap b = MakeImage(4, 4, [](int x, int) {
        return x % 2 ? RgbColor{120, 30, 7} : RgbColor{80, 10, 7};
    });
    Histograms hist;
    DoCalcHistogram(b, hist, true, true);
    EXPECT_EQ(RoundedSpread(hist.Stats, StatRed), (std::array<int, 2>{100, 20}));
    EXPECT_EQ(RoundedSpread(hist.Stats, StatGreen), (std::array<int, 2>{20, 10}));
    EXPECT_EQ(RoundedSpread(hist.Stats, StatBlue), (std::array<int, 2>{7, 0}));
    // The brightest channel is red.
    EXPECT_EQ(RoundedSpread(hist.Stats, StatBrightest), (std::array<int, 2>{100, 20}));
}

TEST(Statistics, MidtonesCountOnlyLumaSixteenTo240) {
    // Luma 10, 100, 200 and 250 once each (greys): only 100 and 200 count.
    Bitmap b = testing::RowOf({{10, 10, 10}, {100, 100, 100}, {200, 200, 200}, {250, 250, 250}});
    Histograms hist;
    hist.HistRed[3] = 99; // left alone
    DoCalcMidtones(b, hist);
    EXPECT_EQ(hist.Stats.N, 2);
    EXPECT_EQ(hist.Stats.BrightSum, 300);
    EXPECT_EQ(hist.Stats.BrightSumSq, 100 * 100 + 200 * 200);
    EXPECT_EQ(hist.HistLuma[10], 1);
    EXPECT_EQ(hist.HistLuma[250], 1);
    EXPECT_EQ(hist.HistMax, 1);
    EXPECT_EQ(hist.HistRed[3], 99);
}

TEST(Normalize, EqualizeWorkedCase) {
    // Red mean 100, deviation 20: 120 -> 255, 100 -> 128, 80 -> 1.
    const std::optional<LevelMap> map = NormalizeMap({100, 20, false}, 128, 127);
    ASSERT_TRUE(map);
    EXPECT_EQ((*map)[120], 255);
    EXPECT_EQ((*map)[100], 128);
    EXPECT_EQ((*map)[80], 1);
    EXPECT_EQ((*map)[0], 0);
    EXPECT_FALSE(NormalizeMap({100, 0, true}, 128, 127));

    Bitmap b = TwoLevels(80, 120);
    ChannelMaps maps;
    Histograms hist;
    ApplyEqualize(b, maps, hist);
    EXPECT_EQ(PixelAt(b, 0, 0), (RgbColor{255, 255, 255}));
    EXPECT_EQ(PixelAt(b, 1, 0), (RgbColor{1, 1, 1}));
}

TEST(Normalize, SharedMeanAndDeviationChangeNothingButTruncation) {
    Bitmap b = TwoLevels(80, 120);
    const Bitmap before = b;
    ChannelMaps maps;
    Histograms hist;
    EXPECT_EQ(ApplyNormalize(b, maps, hist), (std::array<int, 2>{100, 20}));
    EXPECT_TRUE(SameBytes(b, before));
}

// The three remappings of red, green and blue in one pass give the bytes of
// three separate passes, each with the statistics measured before the first.
TEST(Normalize, OnePassEqualsThreeChannelPasses) {
    const Bitmap source = NoiseImage(67, 41, 5);
    Histograms hist;
    DoCalcHistogram(source, hist, true, true);
    Bitmap merged = source, separate = source;
    ChannelMaps a, b;
    NormalizeRgb(merged, a, hist.Stats, 131, 57);
    for (int ch = 0; ch < 3; ++ch)
        DoNormalize(separate, b, hist.Stats, ch, 131, 57);
    EXPECT_TRUE(SameBytes(merged, separate));
    EXPECT_EQ(a.RedMap, b.RedMap);
    EXPECT_EQ(a.BlueMap, b.BlueMap);
}

TEST(Optimize, WorkedCaseStopsAfterNineteenSteps) {
    EXPECT_EQ(OptimizeTarget({128, 100, false}), (std::array<int, 2>{137, 119}));
    // A spread that already reaches the ends is not widened.
    EXPECT_EQ(OptimizeTarget({128, 127, false}), (std::array<int, 2>{128, 127}));
    // A flat channel widens to the limits but has nothing to scale.
    EXPECT_GT(OptimizeTarget({128, 0, true})[0], 128);
}

TEST(AutoGamma, IdentityBlendChangesNothing) {
    // Grey 100 used to become 99 through two truncating divisions.
    Bitmap b = NoiseImage(33, 17, 9);
    const Bitmap before = b;
    ChannelMaps maps;
    ResetMaps(maps);
    BalanceGammaFilter(b, maps);
    EXPECT_TRUE(SameBytes(b, before));
}

TEST(AutoGamma, NeverDarkens) {
    // Mostly bright mid-tones (three quarters at 240, the rest at 16): mean
    // 184 and deviation 97 leave no room to widen, and the gamma that meets
    // the mean lies below 100, which is raised to 100.
    Bitmap b = MakeImage(16, 16, [](int x, int) {
        const int v = x % 4 ? 240 : 16;
        return RgbColor{v, v, v};
    });
    const Bitmap before = b;
    ChannelMaps maps;
    Histograms hist;
    EXPECT_EQ(ApplyAutoGamma(b, maps, hist), 100);
    EXPECT_TRUE(SameBytes(b, before));
}

TEST(AutoGamma, DarkMidtonesAreLifted) {
    Bitmap b = MakeImage(16, 16, [](int x, int y) {
        const int v = 30 + 3 * x + y;
        return RgbColor{v, v, v};
    });
    ChannelMaps maps;
    Histograms hist;
    const int gamma = ApplyAutoGamma(b, maps, hist);
    EXPECT_GT(gamma, 100);
    EXPECT_LE(gamma, 500);
    EXPECT_GT(PixelAt(b, 5, 5).g, 30 + 15 + 5);
}

TEST(AutoGamma, LineArtWithoutMidtonesIsLeftAlone) {
    Bitmap b = MakeImage(9, 9, [](int x, int y) {
        return (x * y) % 3 ? RgbColor{0, 0, 0} : RgbColor{255, 255, 255};
    });
    const Bitmap before = b;
    ChannelMaps maps;
    Histograms hist;
    EXPECT_EQ(ApplyAutoGamma(b, maps, hist), 100);
    EXPECT_TRUE(SameBytes(b, before));
}

TEST(WhiteMax, PureRedHasNoWhitePointAndStaysWhite) {
    const WhitePoint w = WhiteMax(Flat(5, 5, {255, 0, 0}));
    EXPECT_FALSE(w.found);
    EXPECT_EQ(w.Packed(), 0xFFFFFF);
}

TEST(WhiteMax, TakesTheBottomRightCandidateFirst) {
    // Two greys: both have hue 2400 and saturation 0, so only the first one
    // scanned (bottom row, right end) qualifies.
    Bitmap b = MakeImage(2, 2, [](int x, int y) {
        return x == 1 && y == 1 ? RgbColor{200, 200, 200} : RgbColor{90, 90, 90};
    });
    const WhitePoint w = WhiteMax(b);
    EXPECT_TRUE(w.found);
    EXPECT_EQ((std::array<int, 3>{w.r, w.g, w.b}), (std::array<int, 3>{200, 200, 200}));
}

TEST(Balance, WorkedCases) {
    EXPECT_EQ(BalanceBrightness(0xFFFFFF, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(BalanceBrightness(0xFFC8FF, 0), (std::array<int, 3>{0, 27, 0}));
    EXPECT_EQ(BalanceBrightness(0x000000, 127), (std::array<int, 3>{254, 254, 254}));
    // Base (255, 200, 255): only green brightens, by 121 %.
    Bitmap b = Flat(3, 3, {100, 100, 100});
    ChannelMaps maps;
    ApplyWhiteBalance(b, maps, 0, 27, 0);
    EXPECT_EQ(PixelAt(b, 1, 1), (RgbColor{100, 121, 100}));
}

TEST(Defog, WhiteStaysAndGreyLosesItsGreyPart) {
    Bitmap white = Flat(4, 4, {255, 255, 255});
    DoDefog(white, 255, 64);
    EXPECT_EQ(PixelAt(white, 0, 0), (RgbColor{255, 255, 255}));
    // Grey 100: D = 3 x 155^2 = 72075, f = 100 x 72075 div 195075 = 36.
    Bitmap grey = Flat(4, 4, {100, 100, 100});
    DoDefog(grey, 255, 64);
    EXPECT_EQ(PixelAt(grey, 2, 2), (RgbColor{64, 64, 64}));
    Bitmap weak = Flat(4, 4, {100, 100, 100});
    DoDefog(weak, 0, 0);
    EXPECT_EQ(PixelAt(weak, 2, 2), (RgbColor{100, 100, 100}));
}

TEST(MapChannel, OffsetsOutsideTheRangeDoNothing) {
    Bitmap b = TwoLevels(80, 120);
    const Bitmap before = b;
    ChannelMaps maps;
    Histograms hist;
    EXPECT_FALSE(ApplyMapChannel(b, maps, hist, StatRed, 200, 0)); // mean 300
    EXPECT_FALSE(ApplyMapChannel(b, maps, hist, StatRed, 0, -19)); // deviation 1
    EXPECT_TRUE(SameBytes(b, before));
    EXPECT_TRUE(ApplyMapChannel(b, maps, hist, StatRed, 28, 107)); // 128, 127
    EXPECT_EQ(PixelAt(b, 0, 0), (RgbColor{255, 120, 120}));
    EXPECT_EQ(PixelAt(b, 1, 0), (RgbColor{1, 80, 80}));
}

TEST(MapChannel, SaturationOfAGreyPictureIsLeftAlone) {
    Bitmap b = MakeImage(6, 6, [](int x, int y) {
        const int v = 20 * x + y;
        return RgbColor{v, v, v};
    });
    const Bitmap before = b;
    ChannelMaps maps;
    Histograms hist;
    EXPECT_TRUE(ApplyMapChannel(b, maps, hist, StatSaturation, 10, 10));
    EXPECT_TRUE(SameBytes(b, before));
}

TEST(Histograms, CurvesClearTheSaturationHistogram) {
    Histograms hist;
    DoCalcHistogram(NoiseImage(9, 9, 1), hist, true, false);
    ChannelMaps maps;
    ResetMaps(maps);
    LUT2Histogram(maps, hist);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(hist.HistSat[size_t(i)], 0) << i;
    EXPECT_EQ(hist.HistRed[200], 200);
}

// The Map dialogs preview on a part of the image with the statistics of the
// whole: the preview equals that part of the applied image.
TEST(MapDialog, PreviewEqualsTheSameRegionOfTheResult) {
    for (int type = 410; type <= 415; ++type) {
        SCOPED_TRACE(type);
        Document doc;
        doc.surface = NoiseImage(300, 240, uint32_t(type));
        const FilterDialogSetup setup = PrepareFilterDialog(doc, type);
        ASSERT_NE(setup.operation, nullptr);
        const FilterDialogType row = FindFilterDialogType(type);
        const std::array<int, 3> sliders = {setup.param.slider1.position + 9,
                                            setup.param.slider2.position + 11, 0};
        const FilterTestResult test = RunFilterTest(doc, row, sliders, {}, 50, 40, 192, 192);
        ASSERT_TRUE(test.previewed);
        Bitmap whole = doc.surface;
        ASSERT_TRUE(RunDialogOperation(doc, type, whole));
        EXPECT_TRUE(SameBytes(test.after, CopyRegion24(whole, {50, 40, 192, 192})));
    }
}

// The Map dialog opens at the measured mean and deviation, and its line
// carries the change, which a batch run adds to the values it measures.
TEST(MapDialog, RecordedLineRepeatsTheCommand) {
    const char* keywords[] = {"MAP_EQ", "MAP_RED", "MAP_GRN", "MAP_BLU", "MAP_SAT", "MAP_LIT"};
    for (int type = 410; type <= 415; ++type) {
        SCOPED_TRACE(type);
        Document doc;
        doc.surface = NoiseImage(120, 90, uint32_t(type) * 7);
        const FilterDialogSetup setup = PrepareFilterDialog(doc, type);
        const std::array<int, 3> initial = {setup.param.slider1.position,
                                            setup.param.slider2.position, 0};
        EXPECT_EQ(setup.title.rfind("Normalize Map (", 0), 0u);
        const FilterDialogType row = FindFilterDialogType(type);
        const std::array<int, 3> chosen = {initial[0] - 20, initial[1] + 15, 0};
        const FilterTestResult test = RunFilterTest(doc, row, chosen, initial, 0, 0, 192, 192);
        const std::string line = BuildBatchLine(row, test.values);
        EXPECT_EQ(line.substr(0, line.find('=')), keywords[type - 410]);
        Bitmap menu = doc.surface;
        ASSERT_TRUE(RunDialogOperation(doc, type, menu));

        Document batch;
        batch.surface = doc.surface;
        const Operation* op = FindOperation(keywords[type - 410]);
        ASSERT_NE(op, nullptr);
        const std::string values = line.substr(line.find('=') + 1);
        OperationValues v{};
        v[0] = std::stoi(values);
        v[1] = std::stoi(values.substr(values.find(',') + 1));
        RunOperation(batch, *op, batch.surface, v);
        EXPECT_TRUE(SameBytes(menu, batch.surface));
    }
}

} // namespace
} // namespace lumara
