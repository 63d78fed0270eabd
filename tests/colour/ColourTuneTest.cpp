// HLS shifts against the model's own conversions, red eye on areas that
// reach past the picture, and gray shades at their documented values.

#include "processing/colour/ColourTune.h"

#include "codecs/model/Exceptions.h"
#include "processing/lut/Hls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace lumara {
namespace {

// ColorTuneHLS, ApplyRedEye and DoGray are run on single pixels and on a sweep of colours, and the
// results are compared with pinned colours or with the model's RgbToHls and HlsToRgb conversions.
// OnePixel writes and At reads bytes in blue, green, red order, so the RgbColor literals in the
// cases read as red, green, blue. ShiftedByModel restates the HLS rule: hue wraps once around
// 0..3600, while lightness and saturation clamp to 0..3600. RedEyeOn fills a picture with pure red
// and reports which pixels lost all their red, so area clipping can be checked pixel by pixel.
Bitmap OnePixel(int r, int g, int b) {
    Bitmap p(1, 1, 24);
    p.ScanLine(0)[0] = uint8_t(b);
    p.ScanLine(0)[1] = uint8_t(g);
    p.ScanLine(0)[2] = uint8_t(r);
    return p;
}

RgbColor At(const Bitmap& p, int x, int y) {
    const uint8_t* q = p.ScanLine(y) + size_t(x) * 3;
    return RgbColor{q[2], q[1], q[0]};
}

// Every 15th level of each channel, so greys, primaries and mixtures are all in.
Bitmap Sweep() {
    // Levels 0, 15, ... 255 give 18 per channel, 5832 colours in all.
    std::vector<RgbColor> colours;
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 15)
            for (int b = 0; b <= 255; b += 15)
                colours.push_back({r, g, b});
    const int w = 64;
    // Rounds up: 5832 over 64 is 91.125, so 92 rows, and the last row holds only 8 filled pixels;
    // the sweep test checks the unfilled ones too, against the model applied to whatever they
    // hold.
    const int h = int((colours.size() + w - 1) / w);
    Bitmap p(w, h, 24);
    for (size_t i = 0; i < colours.size(); ++i) {
        uint8_t* q = p.ScanLine(int(i / w)) + (i % w) * 3;
        q[0] = uint8_t(colours[i].b);
        q[1] = uint8_t(colours[i].g);
        q[2] = uint8_t(colours[i].r);
    }
    return p;
}

// One pixel as the HLS command describes it, through the model's conversions.
RgbColor ShiftedByModel(RgbColor c, int dh, int dl, int ds) {
    const HlsColor hls = RgbToHls(c);
    int h = hls.H + dh;
    // Only one wrap each way, and 3600 itself is kept rather than turned to 0: H=100 with dh=-999
    // gives -899, then 2701.
    if (h < 0) h += 3600;
    if (h > 3600) h -= 3600;
    // ds is on the 0..3600 scale that ColorTuneHLS takes; a batch line's -999..999 value is
    // rescaled before it reaches that call.
    return HlsToRgb(h, std::clamp(hls.L + dl, 0, 3600), std::clamp(hls.S + ds, 0, 3600));
}

// One pinned pixel: the input colour, the hue, lightness and saturation shifts passed straight to
// ColorTuneHLS, and the exact colour expected.
struct HlsCase {
    RgbColor in;
    int dh, dl, ds;
    RgbColor out;
};

class PinnedHls : public testing::TestWithParam<HlsCase> {};

TEST_P(PinnedHls, GivesTheColour) {
    const HlsCase& c = GetParam();
    Bitmap p = OnePixel(c.in.r, c.in.g, c.in.b);
    ColorTuneHLS(p, c.dh, c.dl, c.ds);
    EXPECT_EQ(At(p, 0, 0), c.out);
}

INSTANTIATE_TEST_SUITE_P(Colours, PinnedHls,
                         testing::Values(
                             // Nothing shifted: greys and primaries come back as they were.
                             HlsCase{{0, 0, 0}, 0, 0, 0, {0, 0, 0}},
                             HlsCase{{128, 128, 128}, 0, 0, 0, {128, 128, 128}},
                             HlsCase{{255, 255, 255}, 0, 0, 0, {255, 255, 255}},
                             HlsCase{{255, 0, 0}, 0, 0, 0, {255, 0, 0}},
                             HlsCase{{0, 255, 0}, 0, 0, 0, {0, 255, 0}},
                             HlsCase{{0, 0, 255}, 0, 0, 0, {0, 0, 255}},
                             // Red turned by a sixth either way.
                             HlsCase{{255, 0, 0}, -600, 0, 0, {255, 0, 255}},
                             HlsCase{{255, 0, 0}, 600, 0, 0, {255, 255, 0}},
                             // Green by a third to blue, blue by a third past red's zero to red.
                             HlsCase{{0, 255, 0}, 1200, 0, 0, {0, 0, 255}},
                             HlsCase{{0, 0, 255}, 1200, 0, 0, {255, 0, 0}},
                             // Greys carry hue 2400: saturation turns them blue, or blue plus the
                             // shift (128 is a lightness of 1807, just above the middle).
                             HlsCase{{128, 128, 128}, 0, 0, 3600, {1, 1, 255}},
                             HlsCase{{128, 128, 128}, -600, 0, 3600, {1, 255, 255}},
                             HlsCase{{127, 127, 127}, 0, 0, 3600, {0, 0, 254}},
                             // No saturation left: grey at the pixel's own lightness.
                             HlsCase{{255, 0, 0}, 0, 0, -3600, {128, 128, 128}},
                             HlsCase{{0, 0, 255}, 300, 0, -3600, {128, 128, 128}},
                             // Lightness to its ends.
                             HlsCase{{90, 30, 200}, 0, 3600, 0, {255, 255, 255}},
                             HlsCase{{90, 30, 200}, 0, -3600, 0, {0, 0, 0}}));

TEST(ColorTuneHls, SweepFollowsTheModel) {
    const Bitmap sweep = Sweep();
    // The shifts reach both ends of the batch hue and lightness ranges and both ends of
    // saturation, so wrapping and clamping are exercised; ASSERT ends the test at the first
    // differing pixel, with the shift named by the trace.
    const int shifts[][3] = {{0, 0, 0},        {-999, 0, 0},      {999, 0, 0},
                             {100, 0, 0},      {0, 999, 0},       {0, -999, 0},
                             {0, 0, 3600},     {0, 0, -3600},     {-999, -999, -3600},
                             {999, 999, 3600}, {-300, 250, -1801}};
    for (const auto& s : shifts) {
        SCOPED_TRACE(testing::Message() << s[0] << "," << s[1] << "," << s[2]);
        Bitmap p = sweep;
        ColorTuneHLS(p, s[0], s[1], s[2]);
        for (int y = 0; y < p.Height(); ++y)
            for (int x = 0; x < p.Width(); ++x)
                ASSERT_EQ(At(p, x, y), ShiftedByModel(At(sweep, x, y), s[0], s[1], s[2]))
                    << "at " << x << "," << y;
    }
}

// With no shift, the trip through HLS and back may move a channel by rounding, but by at most one
// level.
TEST(ColorTuneHls, NoShiftChangesNoComponentByMoreThanOne) {
    const Bitmap sweep = Sweep();
    Bitmap p = sweep;
    ColorTuneHLS(p, 0, 0, 0);
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) {
            const RgbColor a = At(p, x, y), b = At(sweep, x, y);
            EXPECT_LE(std::abs(a.r - b.r), 1);
            EXPECT_LE(std::abs(a.g - b.g), 1);
            EXPECT_LE(std::abs(a.b - b.b), 1);
        }
}

TEST(ColorTuneHls, HueWrapsOnceAroundTheCircle) {
    // Hue 100 less 999 is 2701; hue 3000 less 999 is 2001: the model's colours of those hues.
    for (auto [hue, expected] : {std::pair{100, 2701}, std::pair{3000, 2001}}) {
        const RgbColor c = HlsToRgb(hue, 1800, 3600);
        Bitmap p = OnePixel(c.r, c.g, c.b);
        // The start hue is measured back from the RGB colour, because rounding to 8-bit channels
        // can move it from the hue asked for; the expected colour is built from that measured hue.
        const int start = RgbToHls(c).H;
        ColorTuneHLS(p, -999, 0, 0);
        // Subtracting 999 goes below zero only when the start is under 999, and one added 3600
        // brings it back; 3000 less 999 stays positive and needs no wrap.
        EXPECT_EQ(At(p, 0, 0), HlsToRgb(start - 999 + (start < 999 ? 3600 : 0), 1800, 3600));
        // The tolerance of 10 allows for the hue that the result's rounded channels give back.
        EXPECT_NEAR(RgbToHls(At(p, 0, 0)).H, expected, 10);
    }
}

TEST(ColorTuneHls, SaturationValueIsScaledTowardZero) {
    // Truncation toward zero: 500*3600/999 is 1801.8, giving 1801, and 1 gives 3.6, hence 3;
    // negative values mirror the positive ones.
    const std::pair<int, int> cases[] = {{999, 3600}, {-999, -3600}, {1, 3},
                                         {-1, -3},    {500, 1801},   {0, 0}};
    for (auto [value, shift] : cases)
        EXPECT_EQ(HlsSaturationShift(value), shift) << value;
}

TEST(ColorTuneHls, RefusesPalettePictures) {
    Bitmap p(4, 4, 8);
    // An 8-bit picture is refused even when all three shifts are zero.
    EXPECT_THROW(ColorTuneHLS(p, 0, 0, 0), EInvalidGraphic);
}

struct RedEyeCase {
    RgbColor in;
    RgbColor out;
};

class RedEyePixel : public testing::TestWithParam<RedEyeCase> {};

TEST_P(RedEyePixel, Becomes) {
    const RedEyeCase& c = GetParam();
    Bitmap p = OnePixel(c.in.r, c.in.g, c.in.b);
    // Right and Bottom are one past the last column and row, so this area is exactly the one
    // pixel.
    ApplyRedEye(p, TRect{0, 0, 1, 1});
    EXPECT_EQ(At(p, 0, 0), c.out);
}

INSTANTIATE_TEST_SUITE_P(Pixels, RedEyePixel,
                         testing::Values(RedEyeCase{{200, 192, 50}, {200, 192, 50}},
                                         RedEyeCase{{200, 150, 60}, {150, 150, 60}},
                                         RedEyeCase{{200, 60, 191}, {191, 60, 191}},
                                         RedEyeCase{{200, 60, 192}, {200, 60, 192}},
                                         RedEyeCase{{255, 0, 0}, {0, 0, 0}},
                                         RedEyeCase{{10, 200, 200}, {10, 200, 200}}));

// Red everywhere; which pixels lost their red.
std::vector<std::vector<bool>> RedEyeOn(int w, int h, const TRect& area) {
    Bitmap p(w, h, 24);
    p.Fill(0xFF0000);
    ApplyRedEye(p, area);
    std::vector<std::vector<bool>> changed(size_t(h), std::vector<bool>(size_t(w), false));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            changed[size_t(y)][size_t(x)] = At(p, x, y).r == 0;
    return changed;
}

TEST(RedEye, AreaIsIntersectedWithThePicture) {
    struct Case {
        TRect area;
        TRect expected; // what changes
    };
    // Right and Bottom are exclusive, as the inside test below reads them; the picture is 7 by 5,
    // so {0,0,7,5} is all of it.
    const Case cases[] = {
        {{2, 1, 5, 3}, {2, 1, 5, 3}},
        // Reaching the corner: the last row and column change.
        {{3, 2, 7, 5}, {3, 2, 7, 5}},
        // A selection larger than the picture (after a rotation): all of it, nothing beyond.
        {{-4, -3, 40, 30}, {0, 0, 7, 5}},
        {{5, 1, 90, 2}, {5, 1, 7, 2}},
        // Wholly outside, or turned inside out: nothing.
        {{8, 0, 12, 5}, {0, 0, 0, 0}},
        {{-9, -9, -1, -1}, {0, 0, 0, 0}},
        {{5, 4, 2, 1}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.Left << "," << c.area.Top << "," << c.area.Right
                                        << "," << c.area.Bottom);
        const auto changed = RedEyeOn(7, 5, c.area);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const bool inside = x >= c.expected.Left && x < c.expected.Right &&
                                    y >= c.expected.Top && y < c.expected.Bottom;
                EXPECT_EQ(changed[size_t(y)][size_t(x)], inside) << x << "," << y;
            }
    }
}

TEST(DoGray, GivesTheDocumentedShades) {
    const std::pair<RgbColor, int> cases[] = {
        {{255, 0, 0}, 76}, {{0, 255, 0}, 153}, {{0, 0, 255}, 25},   {{255, 255, 255}, 254},
        {{0, 0, 0}, 0},    {{9, 9, 9}, 7},     {{100, 50, 200}, 80}};
    for (const auto& [in, gray] : cases) {
        Bitmap p = OnePixel(in.r, in.g, in.b);
        DoGray(p);
        EXPECT_EQ(At(p, 0, 0), (RgbColor{gray, gray, gray}));
        EXPECT_EQ(p.Depth(), 24);
    }
}

TEST(DoGray, PalettePictureBecomesTwentyFourBitGray) {
    Bitmap p(3, 1, 4);
    // Only three of the sixteen entries a 4-bit palette can hold are given, and the pixels use
    // indices 0, 1 and 2.
    p.palette = {0xFF0000, 0x00FF00, 0xFFFFFF};
    for (int x = 0; x < 3; ++x)
        p.SetPixelIndex(x, 0, x);
    DoGray(p);
    ASSERT_EQ(p.Depth(), 24);
    EXPECT_EQ(At(p, 0, 0), (RgbColor{76, 76, 76}));
    EXPECT_EQ(At(p, 1, 0), (RgbColor{153, 153, 153}));
    EXPECT_EQ(At(p, 2, 0), (RgbColor{254, 254, 254}));
}

} // namespace
} // namespace lumara
