// The filters pinned on small pictures at the values their formulas give,
// borders included, and compared byte for byte with the definitions written
// out pixel by pixel (FilterReference.h) on noise of many sizes.

#include "processing/filters/NeighbourhoodFilters.h"

#include "../lut/TestImages.h"
#include "FilterReference.h"
#include "codecs/model/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lumara {
namespace {

using testing::MakeImage;
using testing::NoiseImage;
using testing::PixelAt;
using testing::ScopedRowThreading;
using testing::SetPixel;

RgbColor Grey(int v) {
    return RgbColor{v, v, v};
}

// A flat grey picture with some pixels set.
struct Spot {
    int x, y;
    RgbColor colour;
};
// A flat grey picture of the given size, with each listed spot painted over it in order.
Bitmap Picture(int w, int h, int background, std::vector<Spot> spots) {
    Bitmap b = MakeImage(w, h, [&](int, int) { return Grey(background); });
    for (const Spot& s : spots)
        SetPixel(b, s.x, s.y, s.colour);
    return b;
}

// ---- kernels

struct KernelCase {
    // The builders listed give symmetric kernels, so corner, edge and centre weights describe all
    // nine cells.
    const char* name;
    Kernel3x3 (*build)(int);
    int argument;
    int corner, edge, centre, divisor;
};

// In every row the divisor equals the sum of the nine weights, so a flat picture keeps its value:
// MeanRemoval 1 gives 16 - 8 = 8, DeFocus t 143 gives 4 + 20 + 29 = 53. DeFocus arguments are 255
// less the slider, so slider 112 gives 143 and slider 1 gives 254.
const KernelCase kKernels[] = {
    {"MeanRemoval 8: the classic sharpen", MeanRemovalKernel, 8, -1, -1, 9, 1},
    {"MeanRemoval 1", MeanRemovalKernel, 1, -1, -1, 16, 8},
    {"HighPassMedium 1", HighPassMediumKernel, 1, 0, -1, 8, 4},
    {"HighPassMedium 4", HighPassMediumKernel, 4, 0, -1, 5, 1},
    {"HighPassLight 1", HighPassLightKernel, 1, 1, -2, 8, 4},
    {"HighPassLight 4", HighPassLightKernel, 4, 1, -2, 5, 1},
    {"Soften 1 keeps 32 of 44", SoftenKernel, 1, 1, 2, 32, 44},
    {"Soften 4", SoftenKernel, 4, 1, 2, 6, 18},
    {"Soften 7 (Descreen light)", SoftenKernel, 7, 1, 2, 3, 15},
    {"Soften 8", SoftenKernel, 8, 10, 15, 20, 120},
    {"Soften 9", SoftenKernel, 9, 12, 14, 16, 120},
    {"Soften 10 nearly the plain average", SoftenKernel, 10, 13, 14, 15, 123},
    {"DeFocus slider 255: plain average", DeFocusKernel, 0, 1, 1, 1, 9},
    {"DeFocus t 24: d stays 1", DeFocusKernel, 24, 1, 1, 1, 9},
    {"DeFocus t 25", DeFocusKernel, 25, 1, 1, 1, 9},
    {"DeFocus t 26: c grows", DeFocusKernel, 26, 1, 1, 2, 10},
    {"DeFocus t 50", DeFocusKernel, 50, 1, 2, 4, 16},
    {"DeFocus t 143 (slider 112)", DeFocusKernel, 143, 1, 5, 29, 53},
    {"DeFocus slider 1", DeFocusKernel, 254, 1, 10, 102, 146},
};

class KernelTable : public ::testing::TestWithParam<KernelCase> {};

TEST_P(KernelTable, WeightsAndDivisor) {
    const KernelCase& c = GetParam();
    const Kernel3x3 k = c.build(c.argument);
    // Row-major order, top row first, matching how Spatial reads the weights.
    const std::array<int, 9> expected = {c.corner, c.edge,   c.corner, c.edge,  c.centre,
                                         c.edge,   c.corner, c.edge,   c.corner};
    EXPECT_EQ(k.weights, expected) << c.name;
    EXPECT_EQ(k.divisor, c.divisor) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Filters, KernelTable, ::testing::ValuesIn(kKernels));

// ---- pinned pictures: the pixels expected after the filter, all others unchanged

struct PinnedCase {
    // A label for failure messages, the picture builder, the filter run in place, and the only
    // pixels expected to differ afterwards.
    const char* name;
    std::function<Bitmap()> picture;
    std::function<void(Bitmap&)> filter;
    std::vector<Spot> changed;
};

const std::vector<PinnedCase>& PinnedCases() {
    static const std::vector<PinnedCase> cases = {
        {"Gaussian 255: every byte off its mean is replaced; the bottom two rows are not "
         "processed",
         [] {
             // On 4 rows only row 1 is processed: (1,1) sums 90 + 90 = 180, and 180/9 = 20; (2,1)
             // sees both 90s too, and (1,2) keeps 90 in its unprocessed row.
             return Picture(4, 4, 0, {{1, 1, Grey(90)}, {1, 2, Grey(90)}});
         },
         [](Bitmap& b) { GaussianBlur3x3(b, 0, false, 9); },
         {{1, 1, Grey(20)}, {2, 1, Grey(20)}}},
        {"Gaussian 1: only a difference of 255 passes threshold 254",
         [] {
             // The mean at (1,1) is 90/9 = 10, which differs from 90 by 80, not more than 254.
             return Picture(4, 4, 0, {{1, 1, Grey(90)}});
         },
         [](Bitmap& b) { GaussianBlur3x3(b, 254, false, 9); },
         {}},
        {"Outlier: the mean of the eight neighbours, the centre left out",
         [] {
             // With the centre left out, (1,1) gets 800/8 = 100 and its right neighbour gets (255
             // + 700)/8 = 119, a move of 19.
             return Picture(5, 4, 100, {{1, 1, Grey(255)}});
         },
         [](Bitmap& b) { GaussianBlur3x3(b, 0, true, 8); },
         {{1, 1, Grey(100)}, {2, 1, Grey(119)}}},
        {"Outlier with threshold 20 keeps a neighbour that moves by 19",
         [] {
             return Picture(5, 4, 100, {{1, 1, Grey(255)}});
         },
         [](Bitmap& b) { GaussianBlur3x3(b, 20, true, 8); },
         {{1, 1, Grey(100)}}},
        {"Mean removal 8: 9 x centre less the neighbours, divisor 1",
         [] {
             // (1,1) gets 9 x 110 - 8 x 100 = 190, and (2,1) gets 900 - 110 - 700 = 90.
             return Picture(4, 4, 100, {{1, 1, Grey(110)}});
         },
         [](Bitmap& b) { MeanRemoval(b, 8); },
         {{1, 1, Grey(190)}, {2, 1, Grey(90)}}},
        {"High pass light: negative sums clamp to 0, channels apart",
         [] {
             // Red 200, green 0, blue 40 under centre weight 5 and divisor 1: red 1000 clamps to
             // 255, blue becomes 200, and neighbours see -2 x 200, clamp to 0 and stay unchanged.
             return Picture(4, 4, 0, {{1, 1, RgbColor{200, 0, 40}}});
         },
         [](Bitmap& b) { HighPassLight(b, 4); },
         {{1, 1, RgbColor{255, 0, 200}}}},
        {"Soften 1: 255 x 32 div 44",
         [] {
             // Centre 255 x 32/44 = 185; the right neighbour gets edge weight 2, so 510/44 = 11.
             return Picture(4, 4, 0, {{1, 1, Grey(255)}});
         },
         [](Bitmap& b) { Soften(b, 1); },
         {{1, 1, Grey(185)}, {2, 1, Grey(11)}}},
        {"Clean: grey 110 among 100 moves 64/255 of the way, truncated toward zero",
         [] {
             // At 5x6 the 5x5 window fits only at (2,2): rows 2..2 and columns 2..2.
             return Picture(5, 6, 100, {{2, 2, Grey(110)}});
         },
         [](Bitmap& b) { SharpGaussianBlur5x5(b, 240, 64); },
         {{2, 2, Grey(108)}}},
        {"Clean leaves edges whose lightness differs by the threshold or more",
         [] {
             // The lightness difference 141 is not below threshold 141, so the pixel is kept.
             return Picture(5, 6, 100, {{2, 2, Grey(110)}});
         },
         [](Bitmap& b) { SharpGaussianBlur5x5(b, 141, 64); },
         {}},
        {"Unsharp mask: lightness 1553 against 1412 moves up by 48 x 2 x 141 div 255",
         [] {
             return Picture(5, 6, 100, {{2, 2, Grey(110)}});
         },
         [](Bitmap& b) { UnSharpGaussianBlur5x5(b, 95, 48); },
         {{2, 2, Grey(114)}}},
        {"Unsharp mask: a difference equal to the threshold changes nothing",
         [] {
             // A difference of 141 against threshold 141 is not above it.
             return Picture(5, 6, 100, {{2, 2, Grey(110)}});
         },
         [](Bitmap& b) { UnSharpGaussianBlur5x5(b, 141, 48); },
         {}},
        {"Median 2 removes an isolated white pixel",
         [] {
             return Picture(5, 5, 0, {{2, 2, Grey(255)}});
         },
         [](Bitmap& b) { Median(b, 2, 0); },
         {{2, 2, Grey(0)}}},
        {"Median at the corner reads the corner pixel again, not another channel",
         [] {
             // At the corner, level 9 reads (0,0) for 4 of 7 columns and 4 of 7 rows, 16 of 49
             // samples, so the blue median is still 0.
             return Picture(3, 3, 0, {{0, 0, RgbColor{0, 0, 255}}});
         },
         [](Bitmap& b) { Median(b, 9, 0); },
         {{0, 0, Grey(0)}}},
        {"UnSpot -8 (pepper) leaves bytes of 32 and less; 33 below its median rises",
         [] {
             // The grey 32 is not above 32 and stays; red 33 at (1,1) has four neighbours of 200,
             // so its median is 200 and it rises, while its blue 32 stays.
             return Picture(5, 5, 200, {{2, 2, Grey(32)}, {1, 1, RgbColor{33, 200, 32}}});
         },
         [](Bitmap& b) { Median(b, 1, -8); },
         {{1, 1, RgbColor{200, 200, 32}}}},
        {"UnSpot +2 (salt) lowers a bright byte to its median, dark ones stay",
         [] {
             // Spot 2 sets the floor at 8: 255 is above its median 100 and drops to it, while 7 is
             // not above 8.
             return Picture(5, 5, 100, {{2, 2, Grey(255)}, {0, 0, Grey(7)}});
         },
         [](Bitmap& b) { Median(b, 1, 2); },
         {{2, 2, Grey(100)}}},
        {"A picture narrower than the window is left as it is",
         [] {
             // Width 2 makes the column ranges 1..0 and 2..-1 empty.
             return Picture(2, 6, 0, {{0, 1, Grey(255)}});
         },
         [](Bitmap& b) {
             Soften(b, 1);
             DeScreen5x5(b, 1);
             GaussianBlur3x3(b, 0, false, 9);
         },
         {}},
        {"A picture lower than the 5x5 window is left as it is",
         [] {
             // Height 5 makes the 5x5 row range 2..1 empty.
             return Picture(6, 5, 0, {{2, 2, Grey(255)}});
         },
         [](Bitmap& b) {
             DeScreen5x5(b, 1);
             SharpGaussianBlur5x5(b, 255, 255);
         },
         {}},
    };
    return cases;
}

class Pinned : public ::testing::TestWithParam<size_t> {};

// Checks every pixel, so a stray change outside the listed spots also fails.
TEST_P(Pinned, ChangesExactlyThesePixels) {
    const PinnedCase& c = PinnedCases()[GetParam()];
    const Bitmap before = c.picture();
    Bitmap after = before;
    c.filter(after);
    Bitmap expected = before;
    for (const Spot& s : c.changed)
        SetPixel(expected, s.x, s.y, s.colour);
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x)
            EXPECT_EQ(PixelAt(after, x, y), PixelAt(expected, x, y))
                << c.name << " at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Filters, Pinned, ::testing::Range<size_t>(0, PinnedCases().size()));

// A blue first column beside green ones stays blue through the widest median:
// at the left and right edges the window repeats the edge pixel's own bytes.
TEST(Median, EdgeColumnsKeepTheirOwnChannels) {
    // At x=0 the level 9 window reads column 0 for 4 of 7 offsets, so blue 255 wins the median; at
    // x=2 column 2 fills 4 of 7, so green wins.
    for (int level : {2, 6, 9}) {
        Bitmap b = MakeImage(3, 4, [](int x, int) {
            return x == 0 ? RgbColor{0, 0, 255} : RgbColor{0, 255, 0};
        });
        Median(b, level, 0);
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(PixelAt(b, 0, y), (RgbColor{0, 0, 255})) << level << " row " << y;
            EXPECT_EQ(PixelAt(b, 2, y), (RgbColor{0, 255, 0})) << level << " row " << y;
        }
    }
}

// The High res descreening kernel is not symmetric: an impulse of the divisor
// shows the kernel itself, mirrored (3 right of the centre column).
TEST(DeScreen, ImpulseShowsTheKernel) {
    const int kernels[3][5][5] = {
        {{0, 1, 1, 1, 0}, {0, 1, 2, 1, 0}, {0, 2, 3, 2, 0}, {0, 1, 2, 1, 0}, {0, 1, 1, 1, 0}},
        {{1, 1, 1, 1, 1}, {1, 1, 2, 1, 1}, {1, 2, 3, 2, 1}, {1, 1, 2, 1, 1}, {1, 1, 1, 1, 1}},
        {{1, 1, 2, 1, 1}, {1, 3, 0, 1, 1}, {2, 0, 3, 0, 2}, {1, 3, 0, 1, 1}, {1, 1, 2, 1, 1}},
    };
    const int divisors[3] = {21, 31, 31};
    for (int level = 0; level < 3; ++level) {
        // Rows 2..6 and columns 2..7 are processed; every cell lands inside.
        Bitmap b = Picture(10, 10, 0, {{5, 4, Grey(divisors[level])}});
        DeScreen5x5(b, level);
        // Only the source cell at offset (5-x, 4-y) is non-zero, so pixel (5-dx, 4-dy) holds that
        // weight times the divisor, divided by the divisor.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                EXPECT_EQ(PixelAt(b, 5 - dx, 4 - dy), Grey(kernels[level][dy + 2][dx + 2]))
                    << "level " << level << " cell " << dx << "," << dy;
    }
}

TEST(Median, WindowSizes) {
    // Index 0 is unused; reach is the largest offset a shape uses in either direction.
    const int cells[10] = {0, 5, 9, 9, 13, 17, 25, 25, 37, 49};
    const int reach[10] = {0, 1, 1, 2, 2, 3, 2, 3, 3, 3};
    for (int level = 1; level <= 9; ++level) {
        EXPECT_EQ(MedianCells(level), cells[level]) << level;
        EXPECT_EQ(MedianReach(level), reach[level]) << level;
    }
}

// ---- against the definitions, on noise, at many sizes and with rows split

struct EngineCase {
    const char* name;
    // Runs the filter in place on the picture.
    std::function<void(Bitmap&)> fast;
    // Returns a filtered copy built from the definitions.
    std::function<Bitmap(const Bitmap&)> reference;
};

// The same weights as levels 0 and 2 of the impulse test; their cells sum to 21 and 31, the
// divisors used below.
const int kMedium[5][5] = {
    {0, 1, 1, 1, 0}, {0, 1, 2, 1, 0}, {0, 2, 3, 2, 0}, {0, 1, 2, 1, 0}, {0, 1, 1, 1, 0}};
const int kHighRes[5][5] = {
    {1, 1, 2, 1, 1}, {1, 3, 0, 1, 1}, {2, 0, 3, 0, 2}, {1, 3, 0, 1, 1}, {1, 1, 2, 1, 1}};

std::vector<EngineCase> EngineCases() {
    std::vector<EngineCase> cases;
    // Captures cases by reference; it is used only while EngineCases runs.
    const auto kernel = [&](const char* name, Kernel3x3 k) {
        cases.push_back({name, [k](Bitmap& b) { Spatial3x3(b, k); },
                         [k](const Bitmap& b) { return reference::Spatial(b, k); }});
    };
    kernel("MeanRemoval 3", MeanRemovalKernel(3));
    kernel("HighPassMedium 2", HighPassMediumKernel(2));
    kernel("HighPassLight 1", HighPassLightKernel(1));
    kernel("Soften 2", SoftenKernel(2));
    kernel("Soften 9", SoftenKernel(9));
    kernel("DeFocus 254", DeFocusKernel(254));
    // Only an asymmetric kernel shows a mirrored or transposed weight order.
    kernel("an asymmetric kernel", Kernel3x3{{3, -1, 0, 2, 5, -2, 0, 1, -3}, 5});
    // Each tuple is threshold, excludeCentre and divisor: 9 with the centre, 8 without.
    for (const auto& [thr, excl, div] : {std::tuple{0, false, 9}, std::tuple{40, false, 9},
                                         std::tuple{0, true, 8}, std::tuple{100, true, 8}}) {
        cases.push_back({"Gaussian", [=](Bitmap& b) { GaussianBlur3x3(b, thr, excl, div); },
                         [=](const Bitmap& b) { return reference::Gaussian(b, thr, excl, div); }});
    }
    cases.push_back({"Descreen medium", [](Bitmap& b) { DeScreen5x5(b, 0); },
                     [](const Bitmap& b) { return reference::Descreen(b, kMedium, 21); }});
    cases.push_back({"Descreen high res", [](Bitmap& b) { DeScreen5x5(b, 2); },
                     [](const Bitmap& b) { return reference::Descreen(b, kHighRes, 31); }});
    for (const auto& [thr, s] : {std::pair{240, 64}, std::pair{30, 255}, std::pair{255, 1}}) {
        cases.push_back({"Clean", [=](Bitmap& b) { SharpGaussianBlur5x5(b, thr, s); },
                         [=](const Bitmap& b) { return reference::Clean(b, thr, s); }});
        // Unsharp gets 255 less the Clean threshold, the way the batch line translates it.
        cases.push_back({"Unsharp", [=](Bitmap& b) { UnSharpGaussianBlur5x5(b, 255 - thr, s); },
                         [=](const Bitmap& b) { return reference::Unsharp(b, 255 - thr, s); }});
    }
    for (int level = 1; level <= 9; ++level)
        cases.push_back({"Median", [=](Bitmap& b) { Median(b, level, 0); },
                         [=](const Bitmap& b) { return reference::MedianOf(b, level, 0); }});
    for (int spot : {-8, -3, 1, 8})
        cases.push_back({"UnSpot", [=](Bitmap& b) { Median(b, 1, spot); },
                         [=](const Bitmap& b) { return reference::MedianOf(b, 1, spot); }});
    return cases;
}

class AgainstDefinition : public ::testing::TestWithParam<size_t> {};

TEST_P(AgainstDefinition, SameBytesAtEverySizeAndSplit) {
    // Copied, because EngineCases builds a new vector each call and a reference into it would not
    // outlive this statement.
    const EngineCase c = EngineCases()[GetParam()];
    // Runs from 1x1, where no 3x3 or 5x5 window fits, through 5x6, the smallest picture a 5x5
    // filter changes, to long thin pictures.
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3},   {3, 3},  {4, 5}, {5, 6},
                                         {7, 7}, {13, 11}, {70, 9}, {9, 40}};
    // A new seed for each size, so each size sees different noise.
    uint32_t seed = 1;
    for (const auto& [w, h] : sizes) {
        const Bitmap source = NoiseImage(w, h, seed++);
        const Bitmap expected = c.reference(source);
        for (int threads : {1, 3, 7}) {
            // The fast engine must give the same bytes whether its rows run in one, three or seven
            // bands.
            ScopedRowThreading split(RowThreading{threads, 0});
            Bitmap got = source;
            c.fast(got);
            EXPECT_TRUE(got.SamePixels(expected))
                << c.name << " " << w << "x" << h << " threads " << threads;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, AgainstDefinition,
                         ::testing::Range<size_t>(0, EngineCases().size()));

// ---- Enrich and DeLace

TEST(Resampled, ComeBackToTheirSize) {
    for (auto* fn : {&Enrich, &DeLace}) {
        Bitmap b = NoiseImage(10, 7, 5);
        // The resolution must come through the resampling unchanged.
        b.xPelsPerMeter = 3780;
        fn(b);
        EXPECT_EQ(b.Width(), 10);
        EXPECT_EQ(b.Height(), 7);
        EXPECT_EQ(b.Depth(), 24);
        EXPECT_EQ(b.xPelsPerMeter, 3780);
    }
}

TEST(Resampled, FlatPictureStaysFlat) {
    for (auto* fn : {&Enrich, &DeLace}) {
        Bitmap b = Picture(11, 9, 77, {});
        const Bitmap before = b;
        fn(b);
        EXPECT_TRUE(b.SamePixels(before));
    }
}

// The intermediate cannot be had: the picture stays as it was and the
// failure says why.
TEST(Resampled, FailureKeepsThePicture) {
    // The limit holds only inside the scope; the destructor resets it to 0, even when fn throws,
    // before the picture is compared.
    struct Limit {
        Limit() { Bitmap::SetAllocationLimitForTesting(20000); }
        ~Limit() { Bitmap::SetAllocationLimitForTesting(0); }
    };
    for (auto* fn : {&Enrich, &DeLace}) {
        Bitmap b = NoiseImage(60, 50, 9);
        const Bitmap before = b;
        {
            Limit limit;
            try {
                fn(b);
                // Reached only if fn returned without throwing.
                ADD_FAILURE() << "no failure reported";
            } catch (const EOutOfMemory& e) {
                // The message must say the picture was left as it was.
                EXPECT_NE(std::string(e.what()).find("left as it was"), std::string::npos);
            }
        }
        EXPECT_TRUE(b.SamePixels(before));
        EXPECT_EQ(b.Width(), 60);
    }
}

} // namespace
} // namespace lumara
