// The Compute commands on small picture pairs: each blend at its integer
// formula, the degenerate pairs (black, white, equal pictures), the pictures
// that do not fit, and the same work through the batch lines.
#include "processing/compute/Compute.h"

#include "../lut/TestImages.h"
#include "batch/language/BatchKeywords.h"
#include "document/Document.h"
#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/lut/Hls.h"
#include "processing/operations/OperationGroups.h"
#include "processing/operations/Operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace lumara;
using lumara::testing::MakeImage;
using lumara::testing::NoiseImage;
using lumara::testing::PixelAt;
using lumara::testing::RowOf;
using lumara::testing::SetPixel;

namespace {

// Builds a w-by-h picture in which every pixel is c. The compute tests use it as the black, white
// or flat second picture.
Bitmap Flat(int w, int h, RgbColor c) {
    return MakeImage(w, h, [c](int, int) { return c; });
}

constexpr RgbColor kBlack{0, 0, 0};
constexpr RgbColor kWhite{255, 255, 255};

// A row of colours that covers the corners of the cube and a few in between.
Bitmap Colours() {
    // Ten pixels on one row. The Flat(10, 1, ...) second pictures in PointBlend must keep the same
    // width, because a second picture that does not fit makes every blend throw EComputeError.
    return RowOf({kBlack,
                  kWhite,
                  {255, 0, 0},
                  {0, 255, 0},
                  {0, 0, 255},
                  {129, 129, 129},
                  {200, 40, 90},
                  {10, 250, 130},
                  {77, 77, 200},
                  {1, 2, 3}});
}

// Mirrors the picture left to right at the same size. Each pixel is then paired with a different
// one: with ten pixels, x meets 9 - x.
Bitmap Reversed(const Bitmap& b) {
    return MakeImage(b.Width(), b.Height(),
                     [&](int x, int y) { return PixelAt(b, b.Width() - 1 - x, y); });
}

// Every channel byte of picture, expected from the bytes c and d at the same place.
void ExpectPerByte(const Bitmap& result, const Bitmap& current, const Bitmap& second,
                   const std::function<int(int, int)>& expected) {
    // Walks Width() * 3 bytes per row, so it assumes 3 bytes per pixel. Byte i of result is
    // compared with expected(byte i of current, byte i of second). ASSERT_EQ only leaves this
    // helper at the first mismatch, so the calling test goes on with its next second picture.
    for (int y = 0; y < result.Height(); ++y)
        for (int i = 0; i < result.Width() * 3; ++i)
            ASSERT_EQ(result.ScanLine(y)[i],
                      expected(current.ScanLine(y)[i], second.ScanLine(y)[i]))
                << "row " << y << " byte " << i;
}

// Lets the tone tests take the same mask luma that the compute code uses, straight from an
// RgbColor.
int Luma(RgbColor c) {
    return MaskLuma(c.r, c.g, c.b);
}

} // namespace

TEST(Compute, MaskLumaTruncatesEachTerm) {
    // Each channel term is truncated on its own, so white loses a step and ends at 254, not 255.
    EXPECT_EQ(MaskLuma(255, 255, 255), 254);
    EXPECT_EQ(MaskLuma(0, 0, 0), 0);
    EXPECT_EQ(MaskLuma(129, 129, 129), 127); // 38 + 77 + 12
    EXPECT_EQ(MaskLuma(9, 9, 9), 7);         // 2 + 5 + 0, not 9 * 10 / 10
}

// The point blends over the pairs that pin their ends: black, white, the
// picture itself, and a different picture.
struct PointCase {
    // Becomes the test-name suffix once blanks are turned into underscores.
    const char* name;
    // Applies the blend in place to its first argument, the current picture, with the second
    // picture as the other input.
    std::function<void(Bitmap&, const Bitmap&)> run;
    // The byte the blend must give, from the current byte c and the second byte d at the same
    // place.
    std::function<int(int, int)> expected;
};

class PointBlend : public ::testing::TestWithParam<PointCase> {};

TEST_P(PointBlend, EveryByteFollowsTheFormula) {
    const PointCase& pc = GetParam();
    const Bitmap current = Colours();
    // Black and white pin the ends of each formula. The picture itself checks blending a picture
    // with its own bytes. The reversed and off-grey pictures give unequal pairs.
    for (const Bitmap& second : {Flat(10, 1, kBlack), Flat(10, 1, kWhite), current,
                                 Reversed(current), Flat(10, 1, {1, 128, 254})}) {
        // Each blend works on a fresh copy, so current stays the untouched source of c for the
        // expected bytes.
        Bitmap picture = current;
        pc.run(picture, second);
        ExpectPerByte(picture, current, second, pc.expected);
    }
}

// Each share is truncated in its own term. At 50, c = 255 and d = 255 give 127 + 127 = 254, not
// 255.
INSTANTIATE_TEST_SUITE_P(
    Compute, PointBlend,
    ::testing::Values(
        PointCase{"multiply", MultiplyBitmaps, [](int c, int d) { return c * d / 255; }},
        PointCase{"minimum", MinimumBitmaps, [](int c, int d) { return std::min(c, d); }},
        PointCase{"maximum", MaximumBitmaps, [](int c, int d) { return std::max(c, d); }},
        PointCase{"average 50", [](Bitmap& p, const Bitmap& s) { DoAverageBitmap(p, s, 50); },
                  [](int c, int d) { return c * 50 / 100 + d * 50 / 100; }},
        PointCase{"average 1", [](Bitmap& p, const Bitmap& s) { DoAverageBitmap(p, s, 1); },
                  [](int c, int d) { return c * 99 / 100 + d / 100; }},
        PointCase{"average 99", [](Bitmap& p, const Bitmap& s) { DoAverageBitmap(p, s, 99); },
                  [](int c, int d) { return c / 100 + d * 99 / 100; }},
        // A share above 100 gives the current image a negative weight: the
        // result is held to 0..255 from both sides.
        PointCase{"average 255", [](Bitmap& p, const Bitmap& s) { DoAverageBitmap(p, s, 255); },
                  [](int c, int d) {
                      // For c = 255 and d = 0: 255 * -155 / 100 = -395 (C++ truncates toward
                      // zero), clamped to 0. For c = 0 and d = 255: 0 + 650, clamped to 255.
                      return std::clamp(c * (100 - 255) / 100 + d * 255 / 100, 0, 255);
                  }}),
    [](const auto& info) {
        // gtest parameter names may hold only letters, digits and underscores, so "average 50"
        // becomes "average_50".
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST(Compute, AverageOfBlackAndWhiteIsMidGrey) {
    Bitmap picture = Flat(3, 2, kBlack);
    DoAverageBitmap(picture, Flat(3, 2, kWhite), 50);
    // 0 * 50 / 100 + 255 * 50 / 100 = 0 + 127: the truncated half gives 127, not 128.
    EXPECT_EQ(PixelAt(picture, 2, 1), (RgbColor{127, 127, 127}));
}

TEST(Compute, InterlaceBlendsEveryOtherRowByField) {
    const Bitmap black = Flat(2, 5, kBlack);
    const Bitmap white = Flat(2, 5, kWhite);
    for (int field : {0, 1}) {
        Bitmap picture = black;
        DoAverageField(picture, white, 99, field);
        for (int y = 0; y < 5; ++y) {
            // Field 1 ("Odd") blends rows 0, 2, 4; field 0 rows 1, 3.
            const bool blended = (field + y) % 2 == 1;
            // A blended row of black with white at share 99 gives 0 + 255 * 99 / 100 = 252 after
            // truncation. An unblended row stays 0.
            EXPECT_EQ(PixelAt(picture, 1, y).g, blended ? 252 : 0) << field << " row " << y;
        }
    }
}

// Mask Shadows and Highlights at band 100 (the identity weight table) and mask 99:
// f = 255 - e for shadows, e for highlights, e the current pixel's mask luma.
TEST(Compute, ToneMaskAtBand100WeighsByMaskLuma) {
    const Bitmap current = Colours();
    // Reversing the row pairs every pixel with a different colour, so both blend weights are
    // exercised on unequal bytes.
    const Bitmap second = Reversed(current);
    for (bool shadows : {true, false}) {
        Bitmap picture = current;
        ChannelMaps maps;
        DoCompositeMask(picture, second, maps, 100, 99, shadows);
        for (int x = 0; x < current.Width(); ++x) {
            const RgbColor c = PixelAt(current, x, 0), d = PixelAt(second, x, 0);
            const int e = Luma(c);
            const int f = shadows ? 255 - e : e;
            // f weights the current byte and 255 - f the second, each term truncated. A black
            // current pixel under shadows has e = 0 and f = 255, so it keeps its own bytes.
            const auto blend = [f](int a, int b) { return f * a / 255 + b * (255 - f) / 255; };
            EXPECT_EQ(PixelAt(picture, x, 0),
                      (RgbColor{blend(c.r, d.r), blend(c.g, d.g), blend(c.b, d.b)}))
                << (shadows ? "shadows " : "highlights ") << x;
        }
    }
}

TEST(Compute, ToneMaskMixTakesTheMeasureFromEitherPicture) {
    // Current black, second white: with mask 99 the black measure keeps black
    // for shadows; with mask 0 the white second picture's measure (254) decides.
    const Bitmap black = Flat(1, 1, kBlack);
    const Bitmap white = Flat(1, 1, kWhite);
    struct Case {
        int mix;
        bool shadows;
        int expected;
    };
    // Mix 99 highlights: e = 0, f = 0, so 255 * 255 / 255 = 255 comes from the second picture. Mix
    // 0 shadows: e = 254, f = 1, so 255 * 254 / 255 = 254.
    for (const Case& c : {Case{99, true, 0}, Case{0, true, 254}, Case{99, false, 255},
                          Case{0, false, 1}, Case{50, true, 125}}) {
        Bitmap picture = black;
        ChannelMaps maps;
        DoCompositeMask(picture, white, maps, 100, c.mix, c.shadows);
        // Mix 50: e = 0 * 50 div 99 + 254 * 49 div 99 = 125; f = 130; 0 + 255 * 125 div 255.
        // Mix 0, highlights: e = 254, f = 254, 255 * 1 div 255.
        EXPECT_EQ(PixelAt(picture, 0, 0).r, c.expected) << c.mix << " " << c.shadows;
    }
}

TEST(Compute, MidtonesKeepMidGreyAndTakeTheEnds) {
    // Grey 129 has mask luma 127, the middle that midtones keep. Black (luma 0) and white (luma
    // 254) are the ends that the second picture replaces.
    const Bitmap current = RowOf({{129, 129, 129}, kBlack, kWhite});
    const Bitmap second = RowOf({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}});
    Bitmap picture = current;
    ChannelMaps maps;
    DoCompositeMidTones(picture, second, maps, 100, 99);
    EXPECT_EQ(PixelAt(picture, 0, 0), (RgbColor{129, 129, 129})); // luma 127: kept
    EXPECT_EQ(PixelAt(picture, 1, 0), (RgbColor{40, 50, 60}));    // luma 0: second
    EXPECT_EQ(PixelAt(picture, 2, 0), (RgbColor{70, 80, 90}));    // luma 254: second
}

// White has lightness 3600 and saturation 0, the measure 255, which would
// index the weight table before its start: it takes entry 0, like 254.
TEST(Compute, ContrastOfWhiteTakesTheSecondPicture) {
    const Bitmap second = RowOf({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}});
    Bitmap picture = RowOf({kWhite, {254, 254, 254}, {128, 0, 0}});
    const Bitmap current = picture;
    ChannelMaps maps;
    maps.GreenMap.fill(0xAB); // whatever sat before the table
    DoCompositeContrast(picture, second, maps, 100, 99);
    EXPECT_EQ(PixelAt(picture, 0, 0), PixelAt(second, 0, 0));
    // (254, 254, 254): L = 3586, S = 0, k = 254, w = entry 0 = 0.
    EXPECT_EQ(PixelAt(picture, 1, 0), PixelAt(second, 1, 0));
    // (128, 0, 0): L = 904, S = 3600, k = 190, w = GreenMap[64] = 64 at band 100.
    const auto blend = [](int c, int d) { return 64 * c / 127 + d * 63 / 127; };
    EXPECT_EQ(PixelAt(picture, 2, 0), (RgbColor{blend(128, 70), blend(0, 80), blend(0, 90)}));
}

TEST(Compute, ColorKeyUnpacksBandAndCentre) {
    // Each argument carries the band in its upper 16 bits (times 65536) and the centre in the
    // lower 16. The three arguments give hue, then lightness, then saturation.
    const ColorKey k = UnpackColorKey(120 * 65536 + 2400, 1200 * 65536 + 1800, 1800 * 65536 + 3600);
    EXPECT_EQ(k.hue, 2400);
    EXPECT_EQ(k.hueBand, 120);
    EXPECT_EQ(k.lum, 1800);
    EXPECT_EQ(k.lumBand, 1200);
    EXPECT_EQ(k.sat, 3600);
    EXPECT_EQ(k.satBand, 1800);
}

// With all bands 0 no pixel is inside the key: Backcolors blends every pixel
// by its distance k, Forecolors takes the second picture everywhere.
TEST(Compute, ColorMaskWithNoBandsBlendsByDistance) {
    const Bitmap current = Colours();
    const Bitmap second = Reversed(current);
    // The fields run centre hue, lightness, saturation, then the three bands in the same order, as
    // the RgbToHls-built keys further down use them.
    const ColorKey key{1000, 900, 2000, 0, 0, 0};
    Bitmap back = current, fore = current;
    DoColorMask(back, second, key, true);
    DoColorMask(fore, second, key, false);
    for (int x = 0; x < current.Width(); ++x) {
        const RgbColor c = PixelAt(current, x, 0), d = PixelAt(second, x, 0);
        const HlsColor h = RgbToHls(c);
        // Built in 64 bits because three squared differences of up to 3600 each reach 38,880,000,
        // and 255 times that does not fit 32 bits.
        const int64_t dist = int64_t(h.H - 1000) * (h.H - 1000) + int64_t(h.L - 900) * (h.L - 900) +
                             int64_t(h.S - 2000) * (h.S - 2000);
        // 38,880,000 is 3 * 3600^2, the largest squared distance, so k scales the distance onto
        // 0..255. The min holds it at 255.
        const int k = int(std::min<int64_t>(255, dist * 255 / 38'880'000));
        // Here k weights the second picture: a pixel far from the key takes more of the second
        // picture under Backcolors.
        const auto blend = [k](int a, int b) { return a * (255 - k) / 255 + b * k / 255; };
        EXPECT_EQ(PixelAt(back, x, 0),
                  (RgbColor{blend(c.r, d.r), blend(c.g, d.g), blend(c.b, d.b)}))
            << x;
        // Forecolors outside the key takes the second pixel unchanged, whatever k is.
        EXPECT_EQ(PixelAt(fore, x, 0), d) << x;
    }
}

// The squared distance of black from a key at (2400, 3600, 3600) is
// 2 * 3600^2; times 255 that passes 32 bits. k = 170.
TEST(Compute, ColorKeyDistanceDoesNotOverflow) {
    Bitmap picture = Flat(1, 1, kBlack);
    DoColorMask(picture, Flat(1, 1, kWhite), ColorKey{2400, 3600, 3600, 0, 0, 0}, true);
    // k = 2 * 3600^2 * 255 / (3 * 3600^2) = 170, so the result is 0 * 85 / 255 + 255 * 170 / 255 =
    // 170 on each channel.
    EXPECT_EQ(PixelAt(picture, 0, 0), (RgbColor{170, 170, 170}));
}

TEST(Compute, ColorKeyOfThePickedColourTakesTheSecondPicture) {
    const RgbColor picked{200, 40, 90};
    const HlsColor h = RgbToHls(picked);
    const Bitmap second = Flat(1, 1, {9, 8, 7});
    for (bool background : {true, false}) {
        Bitmap picture = Flat(1, 1, picked);
        // The key is centred on the pixel's own HLS, so the distance is 0. Backcolors replaces
        // pixels inside the key, and Forecolors gives the second picture a weight of 255 - 0. Both
        // end at the second pixel.
        DoColorMask(picture, second, ColorKey{h.H, h.L, h.S, 10, 10, 10}, background);
        EXPECT_EQ(PixelAt(picture, 0, 0), (RgbColor{9, 8, 7})) << background;
    }
}

// Inside the key the distance is at most 3 * 1800^2 (a quarter of the
// largest), so Forecolors keeps at least 255 - 63 = 192 of 255 of the second
// picture there: as the command is specified, not a fault.
TEST(Compute, ForecolorsKeepsMostOfTheSecondPictureInsideTheKey) {
    const RgbColor c{120, 130, 140};
    const HlsColor h = RgbToHls(c);
    Bitmap picture = Flat(1, 1, c);
    // Each centre is moved 1790 from the pixel, within the 1800 bands, so the pixel lies inside
    // the key and close to its largest inside distance.
    DoColorMask(picture, Flat(1, 1, kBlack),
                ColorKey{h.H + 1790, h.L + 1790, h.S + 1790, 1800, 1800, 1800}, false);
    // k = 3 * 1790^2 * 255 div D = 63; w = 192; c * 63 div 255.
    EXPECT_EQ(PixelAt(picture, 0, 0), (RgbColor{120 * 63 / 255, 130 * 63 / 255, 140 * 63 / 255}));
}

TEST(Compute, ShowMaskPaintsTheOtherSideOfTheKeyWhite) {
    const RgbColor picked{200, 40, 90};
    const HlsColor h = RgbToHls(picked);
    const ColorKey key{h.H, h.L, h.S, 50, 50, 50};
    const Bitmap row = RowOf({picked, {10, 250, 130}});
    Bitmap back = row, fore = row;
    // Backcolors keeps pixels inside the key and paints the rest white. Forecolors does the
    // reverse, as the four checks below show.
    MaskColors(back, key, true);
    MaskColors(fore, key, false);
    EXPECT_EQ(PixelAt(back, 0, 0), picked);
    EXPECT_EQ(PixelAt(back, 1, 0), kWhite);
    EXPECT_EQ(PixelAt(fore, 0, 0), kWhite);
    EXPECT_EQ(PixelAt(fore, 1, 0), (RgbColor{10, 250, 130}));
}

TEST(Compute, GrayscaleTakesLightnessFromTheImageAndColourFromTheSecond) {
    const Bitmap current = Colours();
    Bitmap picture = current;
    // A flat grey second picture has saturation 0, so every result must be a grey at the current
    // pixel's lightness, with the hue and saturation taken from the grey.
    const Bitmap second = Flat(10, 1, {100, 100, 100});
    DoCompositeGray(picture, second);
    for (int x = 0; x < current.Width(); ++x) {
        const RgbColor c = PixelAt(picture, x, 0);
        EXPECT_EQ(c.r, c.g);
        EXPECT_EQ(c.g, c.b);
        EXPECT_EQ(c, HlsToRgb(2400, RgbToHls(PixelAt(current, x, 0)).L, 0)) << x;
    }
    // A colour second picture gives its hue and saturation at the image's lightness.
    Bitmap grey = Flat(1, 1, {128, 128, 128});
    DoCompositeGray(grey, Flat(1, 1, {255, 0, 0}));
    // Pure red gives hue 0 and saturation 3600, while the lightness still comes from the 128 grey.
    EXPECT_EQ(PixelAt(grey, 0, 0), HlsToRgb(0, RgbToHls(128, 128, 128).L, 3600));
}

namespace {

// Mask Edges by its definition: the plain 25-pixel sums of the untouched picture.
Bitmap MaskEdgesByDefinition(const Bitmap& current, const Bitmap& second, int threshold,
                             int effect) {
    // Starts as a copy so border pixels and edge pixels keep their bytes, while every 5 by 5
    // window reads the untouched current picture.
    Bitmap out = current;
    const auto lightness = [](int r, int g, int b) { return RgbToHls(r, g, b).L; };
    // Rows run from 2 to Height - 4 and columns from 2 to Width - 3. For the 9 by 10 test below,
    // that means rows 2..6 and columns 2..6.
    for (int y = 2; y <= current.Height() - 4; ++y)
        for (int x = 2; x <= current.Width() - 3; ++x) {
            // The sums come from current, never from out, so a replaced pixel never feeds a later
            // window. This is the property that split rows must keep.
            int sum[3] = {0, 0, 0};
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const RgbColor c = PixelAt(current, x + dx, y + dy);
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                }
            const RgbColor c = PixelAt(current, x, y);
            // Each channel mean is truncated before its lightness is taken, not after.
            const int lm = lightness(sum[0] / 25, sum[1] / 25, sum[2] / 25);
            // A pixel whose lightness is at least threshold away from its window mean counts as an
            // edge and keeps its bytes. Threshold 0 therefore keeps every pixel.
            if (std::abs(lightness(c.r, c.g, c.b) - lm) >= threshold) continue;
            const RgbColor d = PixelAt(second, x, y);
            // effect weights the second picture: at 255 a replaced pixel becomes the second pixel
            // exactly.
            const auto blend = [effect](int a, int b) {
                return a * (255 - effect) / 255 + b * effect / 255;
            };
            SetPixel(out, x, y, {blend(c.r, d.r), blend(c.g, d.g), blend(c.b, d.b)});
        }
    return out;
}

} // namespace

TEST(Compute, MaskEdgesReplacesFlatPixelsAndNeverTheBorder) {
    Bitmap picture = Flat(9, 10, {50, 60, 70});
    const Bitmap second = Flat(9, 10, {1, 2, 3});
    // Every lightness difference in a flat picture is 0, which is below threshold 1. So every
    // pixel inside the window range becomes the second pixel at effect 255.
    DoMaskEdges(picture, second, 1, 255);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool processed = y >= 2 && y <= 6 && x >= 2 && x <= 6;
            const RgbColor expected = processed ? RgbColor{1, 2, 3} : RgbColor{50, 60, 70};
            EXPECT_EQ(PixelAt(picture, x, y), expected) << x << "," << y;
        }
}

TEST(Compute, MaskEdgesKeepsTheEdges) {
    // Left half black, right half white: near the boundary the pixel differs
    // from its mean and stays; far from it the area is flat and is replaced.
    Bitmap picture = MakeImage(12, 8, [](int x, int) { return x < 6 ? kBlack : kWhite; });
    // Pixel x = 5 sees columns 3..7: three black and two white, a mean of 102 per channel, far
    // from black. Pixels at x = 2 and x = 9 see only one colour and are replaced.
    DoMaskEdges(picture, Flat(12, 8, {100, 100, 100}), 200, 255);
    EXPECT_EQ(PixelAt(picture, 2, 3), (RgbColor{100, 100, 100}));
    EXPECT_EQ(PixelAt(picture, 5, 3), kBlack);
    EXPECT_EQ(PixelAt(picture, 6, 3), kWhite);
    EXPECT_EQ(PixelAt(picture, 9, 3), (RgbColor{100, 100, 100}));
}

TEST(Compute, MaskEdgesMatchesItsDefinitionOnNoise) {
    // Large enough to be split over threads; small ones too.
    for (const auto& [w, h] : {std::pair{5, 6}, std::pair{7, 9}, std::pair{640, 480}}) {
        const Bitmap current = NoiseImage(w, h, 3);
        const Bitmap second = NoiseImage(w, h, 4);
        for (const auto& [threshold, effect] : {std::pair{300, 128}, std::pair{900, 255}}) {
            Bitmap picture = current;
            DoMaskEdges(picture, second, threshold, effect);
            EXPECT_TRUE(
                picture.SamePixels(MaskEdgesByDefinition(current, second, threshold, effect)))
                << w << "x" << h << " " << threshold;
        }
    }
}

TEST(Compute, MaskEdgesGivesTheSameBytesHoweverTheRowsAreSplit) {
    // Bands down to a single window row, so that every band's window reaches
    // into rows its neighbours have already written.
    const struct {
        int width, height, threads;
    } cases[] = {{7, 11, 6}, {9, 13, 3}, {12, 40, 5}, {6, 9, 4}, {33, 64, 7}, {10, 7, 2}};
    for (const auto& c : cases) {
        // Forces the row split for this case's scope. Bands as thin as one row make every window
        // read rows that another band is writing, and the result must still match the definition.
        const lumara::testing::ScopedRowThreading split(RowThreading{c.threads, 0});
        const Bitmap current = NoiseImage(c.width, c.height, 5);
        const Bitmap second = NoiseImage(c.width, c.height, 6);
        // Threshold 0 replaces nothing. Threshold 3601 lies above any lightness difference that
        // the 0..3600 scale allows, so every window pixel is replaced.
        for (const int threshold : {0, 300, 3601}) {
            Bitmap picture = current;
            DoMaskEdges(picture, second, threshold, 200);
            EXPECT_TRUE(picture.SamePixels(MaskEdgesByDefinition(current, second, threshold, 200)))
                << c.width << "x" << c.height << " on " << c.threads << " threads, " << threshold;
        }
    }
}

TEST(Compute, MaskEdgesLeavesPicturesTooSmallForTheWindow) {
    // Width 4 leaves columns 2..1 and height 5 leaves rows 2..1, so no window fits and nothing
    // changes.
    for (const auto& [w, h] : {std::pair{4, 20}, std::pair{20, 5}}) {
        Bitmap picture = Flat(w, h, kBlack);
        DoMaskEdges(picture, Flat(w, h, kWhite), 255, 255);
        EXPECT_TRUE(picture.SamePixels(Flat(w, h, kBlack))) << w << "x" << h;
    }
}

// Every combining function refuses a second picture that does not fit and
// leaves the image as it was.
TEST(Compute, SecondPictureThatDoesNotFitChangesNothing) {
    // The functions that take two pictures, each wrapped to the same signature so that one loop
    // can feed every one of them the pictures that do not fit.
    const std::vector<std::pair<const char*, std::function<void(Bitmap&, Bitmap&)>>> functions = {
        {"multiply", [](Bitmap& p, Bitmap& s) { MultiplyBitmaps(p, s); }},
        {"minimum", [](Bitmap& p, Bitmap& s) { MinimumBitmaps(p, s); }},
        {"maximum", [](Bitmap& p, Bitmap& s) { MaximumBitmaps(p, s); }},
        {"swap", [](Bitmap& p, Bitmap& s) { SwapImages(p, s); }},
        {"average", [](Bitmap& p, Bitmap& s) { DoAverageBitmap(p, s, 50); }},
        {"interlace", [](Bitmap& p, Bitmap& s) { DoAverageField(p, s, 50, 1); }},
        {"shadows",
         [](Bitmap& p, Bitmap& s) {
             ChannelMaps m;
             DoCompositeMask(p, s, m, 100, 99, true);
         }},
        {"midtones",
         [](Bitmap& p, Bitmap& s) {
             ChannelMaps m;
             DoCompositeMidTones(p, s, m, 100, 99);
         }},
        {"contrast",
         [](Bitmap& p, Bitmap& s) {
             ChannelMaps m;
             DoCompositeContrast(p, s, m, 100, 99);
         }},
        {"colour key", [](Bitmap& p, Bitmap& s) { DoColorMask(p, s, ColorKey{}, true); }},
        {"edges", [](Bitmap& p, Bitmap& s) { DoMaskEdges(p, s, 255, 255); }},
        {"grayscale", [](Bitmap& p, Bitmap& s) { DoCompositeGray(p, s); }},
    };
    Bitmap eightBit(8, 8, 8);
    const Bitmap current = NoiseImage(8, 8, 1);
    for (const auto& [name, fn] : functions) {
        // The second picture is taken by value for each function, so a swap cannot carry changes
        // into the next round. The four cases are: no picture, one row short, one column short,
        // and a picture of another depth.
        for (Bitmap second : {Bitmap(), NoiseImage(8, 7, 2), NoiseImage(7, 8, 2), eightBit}) {
            Bitmap picture = current;
            const Bitmap secondBefore = second;
            // The refusal is an exception. The checks below show that it comes before any byte of
            // the image is written.
            EXPECT_THROW(fn(picture, second), EComputeError) << name;
            EXPECT_TRUE(picture.SamePixels(current)) << name;
            // Only the emptiness of the second picture is compared, which is enough to show that a
            // swap did not hand the image over.
            EXPECT_EQ(second.Empty(), secondBefore.Empty()) << name;
        }
    }
    // The message names both sizes and depths, with the second picture first.
    EXPECT_EQ(SecondPictureMismatch(current, NoiseImage(8, 7, 2)),
              "the second picture is 8x7 at 24 bits, the image 8x8 at 24 bits; both must have "
              "the same size and 24 bits");
    EXPECT_EQ(SecondPictureMismatch(current, Bitmap()), "there is no second picture");
}

namespace {

// A document holding a 24-bit image of w by h.
void Load(Document& doc, const Bitmap& image) {
    // Sets the image and its state by hand. DuplicateBitmap is never touched, so a second picture
    // survives any number of loads.
    doc.surface = image;
    doc.state.ImageWidth = image.Width();
    doc.state.ImageHeight = image.Height();
    doc.state.ImageBitsPerPixel = 24;
    doc.state.ImageLoaded = true;
}

// Members are built in declaration order, so doc and host exist before ctx is constructed from
// them.
struct Script {
    Document doc;
    BatchHost host;
    BatchContext ctx{doc, host};
    BatchLineParser parser;
    // Every line goes through the same parser and context, so lines run one after another act on
    // one document, and a failure's text is left in ctx.failure.
    LineOutcome Line(const std::string& line) { return PerformBatchLine(line, parser, ctx); }
};

} // namespace

TEST(ComputeCommands, ComputeCheckNeedsTheSameSizeAndTrueColour) {
    Document doc;
    Load(doc, NoiseImage(6, 4, 1));
    // Ok2ComputeFull needs a second picture of the image's size, with the image at 24 bits, as the
    // next steps show.
    EXPECT_FALSE(Ok2ComputeFull(doc)); // nothing duplicated yet
    DuplicateImage(doc);
    EXPECT_TRUE(Ok2ComputeFull(doc));
    EXPECT_TRUE(doc.DuplicateBitmap.SamePixels(doc.surface));
    doc.state.ImageBitsPerPixel = 8;
    EXPECT_FALSE(Ok2ComputeFull(doc));
    Load(doc, NoiseImage(6, 5, 1)); // another size: the second picture stays
    EXPECT_FALSE(Ok2ComputeFull(doc));
    EXPECT_EQ(doc.DuplicateBitmap.Height(), 4);
}

TEST(ComputeCommands, DuplicateThenMinimumAndMaximumChangeNothing) {
    Script s;
    Load(s.doc, NoiseImage(9, 7, 5));
    const Bitmap before = s.doc.surface;
    for (const char* line : {"DUPLICATE", "MINIMUM", "MAXIMUM", "MULTIPLY"}) {
        ASSERT_EQ(s.Line(line), LineOutcome::Performed) << line;
        // A picture's minimum or maximum with itself is the picture itself. Multiply gives c * c /
        // 255, which changes almost every byte, so its result is not compared.
        if (std::string(line) != "MULTIPLY") {
            EXPECT_TRUE(s.doc.surface.SamePixels(before)) << line;
        }
    }
}

TEST(ComputeCommands, SwapTwiceRestoresBothPictures) {
    Script s;
    const Bitmap first = NoiseImage(9, 7, 5), second = NoiseImage(9, 7, 6);
    Load(s.doc, second);
    ASSERT_EQ(s.Line("DUPLICATE"), LineOutcome::Performed);
    // The second picture stays as it was duplicated, so SWAP exchanges two different pictures.
    Load(s.doc, first); // a load leaves the second picture alone
    ASSERT_EQ(s.Line("SWAP"), LineOutcome::Performed);
    EXPECT_TRUE(s.doc.surface.SamePixels(second));
    EXPECT_TRUE(s.doc.DuplicateBitmap.SamePixels(first));
    ASSERT_EQ(s.Line("SWAP"), LineOutcome::Performed);
    EXPECT_TRUE(s.doc.surface.SamePixels(first));
    EXPECT_TRUE(s.doc.DuplicateBitmap.SamePixels(second));
}

TEST(ComputeCommands, LinesNeedingASecondPictureFailWithTheReason) {
    for (const char* line :
         {"SWAP", "MULTIPLY", "MINIMUM", "MAXIMUM", "AVERAGE=50", "INTERLACE=50,1",
          "MASK_SHADOWS=100,99", "MASK_MIDTONES=100,99", "MASK_HIGHLIGHTS=100,99",
          "MASK_CONTRAST=100,99", "MASK_HLS=7864320,78643200,98304000", "MASK_HLSINV=0,0,0",
          "MASK_EDGES=64,255", "MASK_GRAYSCALE"}) {
        Script s;
        Load(s.doc, NoiseImage(9, 7, 5));
        const Bitmap before = s.doc.surface;
        // No DUPLICATE was run, so each line must fail with the reason. The image and its modified
        // flag stay untouched.
        EXPECT_EQ(s.Line(line), LineOutcome::Failed) << line;
        EXPECT_NE(s.ctx.failure.find("there is no second picture"), std::string::npos)
            << line << ": " << s.ctx.failure;
        EXPECT_TRUE(s.doc.surface.SamePixels(before)) << line;
        EXPECT_FALSE(s.doc.state.ImageModified) << line;
    }
}

TEST(ComputeCommands, BlendSharesStayWithinTheDialogsRange) {
    for (const char* line : {"AVERAGE=100", "AVERAGE=255", "AVERAGE=0", "INTERLACE=100,1",
                             "INTERLACE=50,2", "MASK_SHADOWS=0,99", "MASK_SHADOWS=100,100"}) {
        Script s;
        // No image is loaded, yet the answer is OutOfRange, so each value is checked against its
        // range before anything else. AVERAGE=255 is refused here even though DoAverageBitmap
        // itself accepts 255.
        EXPECT_EQ(s.Line(line), LineOutcome::OutOfRange) << line;
    }
}

TEST(ComputeCommands, LinesLeaveTheirValuesWhereTheDialogsPutThem) {
    Script s;
    Load(s.doc, NoiseImage(9, 7, 5));
    ASSERT_EQ(s.Line("DUPLICATE"), LineOutcome::Performed);
    ASSERT_EQ(s.Line("AVERAGE=30"), LineOutcome::Performed);
    EXPECT_EQ(s.doc.FilterValue2, 30);
    ASSERT_EQ(s.Line("INTERLACE=40,0"), LineOutcome::Performed);
    EXPECT_EQ(s.doc.FilterValue2, 40);
    EXPECT_EQ(s.doc.FilterValue3, 0);
    ASSERT_EQ(s.Line("MASK_MIDTONES=150,60"), LineOutcome::Performed);
    EXPECT_EQ(s.doc.FilterValue1, 150);
    EXPECT_EQ(s.doc.FilterValue2, 60);
    // The three values use the packing of UnpackColorKey. The centres 2400, 1800 and 1500 end up
    // in the Picked fields.
    ASSERT_EQ(s.Line("MASK_HLS=7866720,78645000,98305500"), LineOutcome::Performed);
    EXPECT_EQ(s.doc.PickedHue, 2400);
    EXPECT_EQ(s.doc.PickedLum, 1800);
    EXPECT_EQ(s.doc.PickedSat, 1500);
}

TEST(ComputeCommands, LineGivesTheFunctionsPixels) {
    struct Case {
        const char* line;
        std::function<void(Bitmap&, const Bitmap&)> fn;
    };
    const Case cases[] = {
        {"MASK_SHADOWS=37,80",
         [](Bitmap& p, const Bitmap& s) {
             ChannelMaps m;
             DoCompositeMask(p, s, m, 37, 80, true);
         }},
        {"MASK_HIGHLIGHTS=400,20",
         [](Bitmap& p, const Bitmap& s) {
             ChannelMaps m;
             DoCompositeMask(p, s, m, 400, 20, false);
         }},
        {"MASK_CONTRAST=220,0",
         [](Bitmap& p, const Bitmap& s) {
             ChannelMaps m;
             DoCompositeContrast(p, s, m, 220, 0);
         }},
        {"MASK_EDGES=90,200", [](Bitmap& p, const Bitmap& s) { DoMaskEdges(p, s, 90, 200); }},
        {"MASK_HLSINV=7866720,78645000,98305500",
         [](Bitmap& p, const Bitmap& s) {
             // The same three numbers unpacked by hand. MASK_HLSINV runs with background false,
             // the Forecolors side.
             DoColorMask(p, s, ColorKey{2400, 1800, 1500, 120, 1200, 1500}, false);
         }},
    };
    const Bitmap first = NoiseImage(16, 12, 7), second = NoiseImage(16, 12, 8);
    for (const Case& c : cases) {
        Script s;
        Load(s.doc, second);
        ASSERT_EQ(s.Line("DUPLICATE"), LineOutcome::Performed);
        Load(s.doc, first);
        ASSERT_EQ(s.Line(c.line), LineOutcome::Performed) << c.line;
        Bitmap expected = first;
        c.fn(expected, second);
        EXPECT_TRUE(s.doc.surface.SamePixels(expected)) << c.line;
        // Guards against a case that passes only because the command left the picture as it was.
        EXPECT_FALSE(expected.SamePixels(first)) << c.line << " changed nothing";
    }
}

// The filter dialog's Test on a compute type combines the visible part of the
// image with the same part of the second picture: the preview at any offset
// is that part of the command's result.
TEST(ComputePreview, PreviewIsTheResultsVisiblePart) {
    struct Case {
        int type;
        std::array<int, 3> sliders;
        const char* line;
    };
    const Case cases[] = {{500, {30, 0, 0}, "AVERAGE=30"},
                          {510, {60, 1, 0}, "INTERLACE=60,1"},
                          {502, {150, 40, 0}, "MASK_SHADOWS=150,40"},
                          {531, {80, 99, 0}, "MASK_CONTRAST=80,99"}};
    const Bitmap first = NoiseImage(70, 50, 1), second = NoiseImage(70, 50, 2);
    for (const Case& c : cases) {
        Script s;
        Load(s.doc, second);
        ASSERT_EQ(s.Line("DUPLICATE"), LineOutcome::Performed);
        Load(s.doc, first);
        // Looks up the filter dialog row by compute type: 500 average, 510 interlace, 502 shadows,
        // 531 contrast, as paired with their lines above.
        const FilterDialogType row = FindFilterDialogType(c.type);
        // Interlace's rows count from the top of the pane: an even offset keeps them.
        const FilterTestResult test =
            RunFilterTest(s.doc, row, c.sliders, c.sliders, 12, 6, 40, 30);
        ASSERT_TRUE(test.previewed) << c.type;
        // Test previews only. The document's image must stay as loaded until the batch line runs.
        EXPECT_TRUE(s.doc.surface.SamePixels(first)) << c.type;
        ASSERT_EQ(s.Line(c.line), LineOutcome::Performed) << c.line;
        // The preview region {12, 6, 40, 30} is copied out of the full command's result and must
        // match byte for byte.
        EXPECT_TRUE(test.after.SamePixels(CopyRegion24(s.doc.surface, {12, 6, 40, 30}))) << c.type;
    }
}

TEST(ComputePreview, NoPreviewWithoutAFittingSecondPicture) {
    // No second picture, and one a column narrower: neither may be previewed.
    for (const Bitmap& second : {Bitmap(), NoiseImage(69, 50, 2)}) {
        Document doc;
        Load(doc, NoiseImage(70, 50, 1));
        doc.DuplicateBitmap = second;
        const FilterTestResult test =
            RunFilterTest(doc, FindFilterDialogType(500), {50, 0, 0}, {50, 0, 0}, 0, 0, 40, 30);
        EXPECT_FALSE(test.previewed);
        EXPECT_TRUE(test.after.SamePixels(CopyRegion24(doc.surface, {0, 0, 40, 30})));
    }
}

// Every pair of levels: the current picture's level across, the second's down.
TEST(Compute, BlendsHoldForEveryPairOfLevels) {
    // Column x holds level x and row y holds level y, so the 256 by 256 grid meets every pair (c,
    // d) exactly once.
    const Bitmap current = MakeImage(256, 256, [](int x, int) { return RgbColor{x, x, x}; });
    const Bitmap second = MakeImage(256, 256, [](int, int y) { return RgbColor{y, y, y}; });
    Bitmap product = current;
    MultiplyBitmaps(product, second);
    ExpectPerByte(product, current, second, [](int c, int d) { return c * d / 255; });
    // Shares 0, 100, 101 and 150 lie outside the batch range but are accepted by the function.
    // Above 100 the clamp decides the result.
    for (int percent : {0, 1, 37, 50, 99, 100, 101, 150}) {
        Bitmap average = current;
        DoAverageBitmap(average, second, percent);
        ExpectPerByte(average, current, second, [percent](int c, int d) {
            return std::clamp(c * (100 - percent) / 100 + d * percent / 100, 0, 255);
        });
    }
}

// Every Compute row, run as the batch runs it on a document with a second
// picture: at the corners of its batch ranges and at wild values it stays
// inside the picture, and splitting its rows over threads changes no byte.
TEST(ComputeRows, EveryRowAtItsLimitsWildValuesAndOnThreads) {
    uint32_t state = 7;
    const auto wild = [&state] {
        // A linear congruential step. The multiply and add wrap modulo 2^32 because state is
        // unsigned.
        state = state * 1664525u + 1013904223u;
        // state >> 8 is below 2^24, so it stays non-negative as an int, and % 4001 - 2000 gives
        // -2000..2000.
        return static_cast<int>(state >> 8) % 4001 - 2000;
    };
    for (const Operation& op : ComputeOperations()) {
        SCOPED_TRACE(std::string(op.keyword));
        std::vector<OperationValues> valueSets;
        // Bit i of corner picks batchMax or batchMin for parameter i, so a row with n parameters
        // gets all 2^n corner combinations.
        for (int corner = 0; corner < (1 << op.paramCount); ++corner) {
            OperationValues v{};
            for (int i = 0; i < op.paramCount; ++i)
                v[size_t(i)] = (corner >> i) & 1 ? op.params[size_t(i)].batchMax
                                                 : op.params[size_t(i)].batchMin;
            valueSets.push_back(v);
        }
        // The wild sets fill three slots whatever paramCount is, so unused slots hold wild values
        // too.
        for (int round = 0; round < 6; ++round)
            valueSets.push_back({wild(), wild(), wild()});
        for (const OperationValues& values : valueSets) {
            Bitmap results[2];
            for (int threads : {1, 3}) {
                lumara::testing::ScopedRowThreading threading(RowThreading{threads, 0});
                Document doc;
                Load(doc, NoiseImage(23, 11, 3));
                doc.DuplicateBitmap = NoiseImage(23, 11, 4);
                // Each run starts from a fresh document with the same noise in both pictures, so
                // the one-thread and three-thread runs start from equal input.
                RunOperation(doc, op, doc.surface, values);
                EXPECT_EQ(doc.surface.Width(), 23);
                EXPECT_EQ(doc.surface.Height(), 11);
                results[threads == 1 ? 0 : 1] = doc.surface;
            }
            // Splitting the rows over three threads must give the same bytes as one thread.
            EXPECT_TRUE(results[0].SamePixels(results[1]));
        }
    }
}
