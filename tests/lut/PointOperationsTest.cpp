// The operation table and the entries the commands, the batch interpreter and
// the preview call: the table's own consistency, and each entry's edge cases.

#include "processing/lut/PointOperations.h"

#include "TestImages.h"
#include "codecs/imglib/ImgLib.h"
#include "codecs/model/Exceptions.h"
#include "document/Document.h"
#include "processing/lut/LutFilters.h"
#include "processing/operations/OperationGroups.h"
#include "processing/operations/Operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace lumara {
namespace {

using testing::MakeImage;
using testing::NoiseImage;
using testing::PixelAt;

// Fills the first paramCount slots with each slider's initial value. The remaining slots stay zero
// from the value-initialised array, as the table requires for unused slots.
OperationValues Initial(const Operation& op) {
    OperationValues v{};
    for (int i = 0; i < op.paramCount; ++i)
        v[i] = op.params[i].initial;
    return v;
}

// A 256x3 ramp. Red runs 0..255 across x and blue runs the other way, while green is red shifted
// by 85 per row modulo 256. So row 0 has r = g = x and b = 255 - x, e.g. x = 75 gives (75, 75,
// 180).
Bitmap Gradient() {
    return MakeImage(256, 3, [](int x, int y) { return RgbColor{x, (x + 85 * y) % 256, 255 - x}; });
}

// Checks rules every row of the whole table must keep, whatever group added it: unique upper-case
// keywords, a runner, zero to three parameters, filterValues between paramCount and three, and
// slider ranges the batch range encloses.
TEST(PointOperationTable, EveryRowIsComplete) {
    std::set<std::string_view> keywords;
    ASSERT_FALSE(Operations().empty());
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(std::string(op.keyword));
        EXPECT_FALSE(op.keyword.empty());
        // set::insert returns false in .second when the keyword is already present, which catches
        // a duplicated row.
        EXPECT_TRUE(keywords.insert(op.keyword).second) << "keyword twice";
        // Only upper-case letters and underscore pass. The cast to unsigned char keeps isupper
        // defined for bytes above 127.
        EXPECT_TRUE(std::all_of(op.keyword.begin(), op.keyword.end(), [](char c) {
            return std::isupper(static_cast<unsigned char>(c)) || c == '_';
        }));
        EXPECT_NE(op.run, nullptr);
        EXPECT_GE(op.paramCount, 0);
        EXPECT_LE(op.paramCount, 3);
        // A row may leave more filter values than it takes sliders, as ZERO and CENTER do with
        // what they measure, but never fewer.
        EXPECT_GE(op.filterValues, op.paramCount);
        EXPECT_LE(op.filterValues, 3);
        // A row with a dialog names its sliders and says what it is busy with.
        if (!op.title.empty()) {
            EXPECT_FALSE(op.busyText.empty());
            EXPECT_GT(op.paramCount, 0);
        }
        for (int i = 0; i < 3; ++i) {
            const OperationArgument& p = op.params[i];
            // Slots past paramCount must stay blank and zero, so code that walks all three slots
            // finds nothing there.
            if (i >= op.paramCount) {
                EXPECT_TRUE(p.name.empty() && p.min == 0 && p.max == 0) << "unused slot " << i;
                continue;
            }
            EXPECT_FALSE(p.name.empty()) << i;
            EXPECT_LT(p.min, p.max) << i;
            EXPECT_GE(p.initial, p.min) << i;
            EXPECT_LE(p.initial, p.max) << i;
            EXPECT_GE(p.initial, p.batchMin) << i;
            EXPECT_LE(p.initial, p.batchMax) << i;
            // The batch range must contain the dialog range, so any value a slider can reach is
            // also accepted from a batch line.
            EXPECT_LE(p.batchMin, p.min) << i;
            EXPECT_GE(p.batchMax, p.max) << i;
            EXPECT_GT(p.smallStep, 0) << i;
            EXPECT_GE(p.largeStep, p.smallStep) << i;
            EXPECT_FALSE(p.lowLabel.empty()) << i;
            EXPECT_FALSE(p.highLabel.empty()) << i;
        }
        // The starting values must pass the same check the batch line applies.
        EXPECT_TRUE(ArgumentsInRange(op, Initial(op)));
    }
}

// The 27 tone keywords. The size check below means the tone group holds exactly these rows and no
// others.
TEST(PointOperationTable, HoldsEveryToneKeyword) {
    const char* keywords[] = {
        "GAMMA",
        "GAMMA_SUPRESS",
        "GAMMA_SATURATION",
        "BRIGHTNESS",
        "SHIFT",
        "CONTRAST",
        "ZERO",
        "SUPRESS",
        "ENHANCE",
        "LIGHTING",
        "SATURATION",
        "SHADOWS",
        "HIGHLIGHTS",
        "UNWASH",
        "UNCOOK",
        "ATTENUATE",
        "PARAMETRIC_EQ_ALL",
        "PARAMETRIC_EQ_RED",
        "PARAMETRIC_EQ_GRN",
        "PARAMETRIC_EQ_BLU",
        "LIMIT_ALL",
        "LIMIT_RED",
        "LIMIT_GRN",
        "LIMIT_BLU",
        "ZEROMAP",
        "CENTER",
        "NEGATIVE",
    };
    for (const char* keyword : keywords)
        EXPECT_NE(FindOperation(keyword), nullptr) << keyword;
    // The tone group alone: other groups add their own rows to the table.
    EXPECT_EQ(ToneOperations().size(), std::size(keywords));
    // Lookup is exact and case-sensitive: a lower-case spelling or a group name finds nothing.
    EXPECT_EQ(FindOperation("gamma"), nullptr);
    EXPECT_EQ(FindOperation("TONE"), nullptr);
}

// Pins the slider ranges, steps, labels and busy texts the dialogs show, so an edit to the table's
// data shows up here.
TEST(PointOperationTable, RangesOfTheSliders) {
    const Operation& gamma = *FindOperation("GAMMA");
    EXPECT_EQ(gamma.paramCount, 3);
    EXPECT_EQ(gamma.params[0].min, 1);
    EXPECT_EQ(gamma.params[0].max, 500);
    EXPECT_EQ(gamma.params[0].initial, 100);
    EXPECT_EQ(gamma.params[0].largeStep, 10);
    EXPECT_EQ(gamma.params[2].lowLabel, "1 (dark)");
    EXPECT_EQ(gamma.params[2].highLabel, "500 (bright)");
    EXPECT_EQ(gamma.busyText, "Gamma ...");
    EXPECT_EQ(FindOperation("GAMMA_SUPRESS")->params[0].lowLabel, "1 (bright)");
    const Operation& saturation = *FindOperation("GAMMA_SATURATION");
    EXPECT_EQ(saturation.paramCount, 1);
    EXPECT_EQ(saturation.params[0].batchMin, 1); // the dialog's range: 0 would divide by zero
    EXPECT_EQ(saturation.params[0].highLabel, "500 (more)");
    const Operation& eq = *FindOperation("PARAMETRIC_EQ_RED");
    EXPECT_EQ(eq.params[1].min, 7);
    EXPECT_EQ(eq.params[1].max, 127);
    EXPECT_EQ(eq.params[1].initial, 63);
    EXPECT_EQ(eq.params[2].lowLabel, "-127 (cut)");
    const Operation& limit = *FindOperation("LIMIT_ALL");
    EXPECT_EQ(limit.params[1].initial, 128);
    EXPECT_EQ(limit.params[2].initial, 255);
    EXPECT_EQ(limit.busyText, "Limiting ...");
    EXPECT_EQ(FindOperation("CONTRAST")->busyText, "Adjusting Contrast ...");
    EXPECT_EQ(FindOperation("HIGHLIGHTS")->params[0].initial, 255);
    EXPECT_EQ(FindOperation("HIGHLIGHTS")->params[0].lowLabel, "0 (more)");
}

// ArgumentsInRange checks only the first paramCount values against batchMin..batchMax. The 999s in
// unused slots of GAMMA_SATURATION pass, and NEGATIVE, with no parameters, accepts anything.
TEST(PointOperationTable, BatchRanges) {
    const Operation& brightness = *FindOperation("BRIGHTNESS");
    EXPECT_TRUE(ArgumentsInRange(brightness, {-127, 0, 127}));
    EXPECT_FALSE(ArgumentsInRange(brightness, {200, 0, 0}));
    EXPECT_FALSE(ArgumentsInRange(brightness, {0, 0, -128}));
    EXPECT_TRUE(ArgumentsInRange(*FindOperation("GAMMA_SATURATION"), {1, 999, 999}));
    EXPECT_FALSE(ArgumentsInRange(*FindOperation("GAMMA_SATURATION"), {0, 999, 999}));
    // GAMMA's first slider starts at 1, and the check refuses 0.
    EXPECT_FALSE(ArgumentsInRange(*FindOperation("GAMMA"), {0, 100, 100}));
    EXPECT_FALSE(ArgumentsInRange(*FindOperation("PARAMETRIC_EQ_ALL"), {128, 6, 0}));
    EXPECT_TRUE(ArgumentsInRange(*FindOperation("NEGATIVE"), {-5, 999, 0}));
}

// Every row runs on a small image at its starting values and at the corners
// of its batch ranges (the sanitizer build watches the memory).
TEST(PointOperationTable, EveryRowRunsAtItsLimits) {
    // Corner -1 runs the initial values. Corners 0..2^paramCount-1 choose batchMin or batchMax per
    // parameter from the corner's bits, e.g. with three parameters corner 5 (binary 101) uses max,
    // min, max. A row without parameters runs its initial values twice.
    for (const Operation& op : ToneOperations()) {
        SCOPED_TRACE(std::string(op.keyword));
        const int corners = 1 << op.paramCount;
        for (int corner = -1; corner < corners; ++corner) {
            OperationValues values = Initial(op);
            if (corner >= 0)
                for (int i = 0; i < op.paramCount; ++i)
                    values[i] = (corner >> i) & 1 ? op.params[i].batchMax : op.params[i].batchMin;
            // ASSERT rather than EXPECT: a corner outside the range would mean the table and its
            // checker disagree, and running it would test nothing useful.
            ASSERT_TRUE(ArgumentsInRange(op, values));
            Bitmap image = NoiseImage(17, 9, 4);
            ChannelMaps maps;
            Histograms hist;
            // Rows flagged changesSize may throw. The test requires either a non-empty result or,
            // after a throw, pixels identical to the input.
            if (op.changesSize) {
                // A size beyond the (lowered) pixel limit is refused with the
                // picture unchanged; any other gives a whole picture.
                ImgSetMaxImagePixels(1 << 16);
                const Bitmap before = image;
                try {
                    op.run(image, maps, hist, values);
                    EXPECT_FALSE(image.Empty());
                } catch (const Exception&) {
                    EXPECT_TRUE(image.SamePixels(before));
                }
                // Set back to 0 before the next round, so the lowered limit applies only to this
                // call.
                ImgSetMaxImagePixels(0);
                continue;
            }
            op.run(image, maps, hist, values);
            // A point operation keeps the width and leaves a 24-bit picture.
            EXPECT_EQ(image.Width(), 17);
            EXPECT_EQ(image.Depth(), 24);
        }
    }
}

// The entries themselves stay inside the image and the tables for any values,
// not only those the batch ranges let through.
TEST(PointOperationTable, EveryRowSurvivesWildValues) {
    // A linear congruential generator with a fixed seed, so every run feeds the same values.
    uint32_t state = 2024;
    auto next = [&state](int lo, int hi) {
        state = state * 1664525u + 1013904223u;
        // Drops the low eight bits, which repeat with the shortest period in a power-of-two LCG,
        // then folds into lo..hi inclusive. For -1000..1000 the modulus is 2001.
        return lo + static_cast<int>((state >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (const Operation& op : ToneOperations()) {
        SCOPED_TRACE(std::string(op.keyword));
        for (int round = 0; round < 40; ++round) {
            // Each value is drawn on its own, so most sets fall far outside any batch range.
            OperationValues values{next(-1000, 1000), next(-1000, 1000), next(-1000, 1000)};
            Bitmap image = NoiseImage(11, 5, static_cast<uint32_t>(round));
            ChannelMaps maps;
            Histograms hist;
            if (op.changesSize) {
                // Sides below 1 are refused, with the picture unchanged.
                try {
                    op.run(image, maps, hist, values);
                    EXPECT_FALSE(image.Empty());
                } catch (const Exception&) {
                    // A refused resize must leave the 5-row picture as it was.
                    EXPECT_EQ(image.Height(), 5);
                }
                continue;
            }
            op.run(image, maps, hist, values);
            EXPECT_EQ(image.Height(), 5);
        }
    }
}

// The table's function is the plain entry: the same values give the same bytes.
TEST(PointOperationTable, RowsCallThePlainEntries) {
    // Both bitmaps receive the same two steps in turn, so the second comparison covers GAMMA
    // followed by the green equalizer.
    Bitmap viaTable = Gradient(), direct = Gradient();
    ChannelMaps maps;
    Histograms hist;
    OperationValues values{150, 90, 300};
    FindOperation("GAMMA")->run(viaTable, maps, hist, values);
    ApplyGamma(direct, maps, 150, 90, 300);
    EXPECT_TRUE(viaTable.SamePixels(direct));

    values = {100, 40, -60};
    FindOperation("PARAMETRIC_EQ_GRN")->run(viaTable, maps, hist, values);
    ApplyParametricEq(direct, maps, 100, 40, -60, ChannelGreen);
    EXPECT_TRUE(viaTable.SamePixels(direct));
}

// Titles are compared character for character. NEGATIVE and ZERO, which take no sliders, have
// empty titles.
TEST(PointOperationTable, DialogTitles) {
    const std::pair<const char*, const char*> cases[] = {
        {"GAMMA", "Adjust Gamma (1/100)"},
        {"GAMMA_SUPRESS", "Supress Gamma (1/100)"},
        {"GAMMA_SATURATION", "Saturation  Gamma (1/100)"},
        {"SHIFT", "Adjust Brightness (by Shifting)"},
        {"CONTRAST", "Adjust Contrast"},
        {"SUPRESS", "Supress Shadows/Highlights (Lighting)"},
        {"SATURATION", "Enhance Shadows/Highlights (Saturation)"},
        {"SHADOWS", "Enhance Shadows (RGB)"},
        {"PARAMETRIC_EQ_GRN", "Parametric Equalizer [Green channel]"},
        {"LIMIT_BLU", "Limit Intensities (Blue)"},
        {"NEGATIVE", ""},
        {"ZERO", ""},
    };
    for (const auto& [keyword, title] : cases)
        EXPECT_EQ(FindOperation(keyword)->title, title) << keyword;
}

// Whoever runs a row, the filter values it leaves are its arguments, or what
// it measured: the menu only ever set them for CENTER, the batch line always.
TEST(OperationRunner, FilterValuesAfterARun) {
    struct Case {
        const char* keyword;
        OperationValues arguments;
        // The expected FilterValue1..3 after the run, when the document starts at 7, 8, 9.
        std::array<int, 3> filter; // starting from 7, 8, 9
    };
    // Only the first filterValues slots are overwritten. GAMMA_SATURATION writes one, leaving 150,
    // 8, 9, and ENHANCE writes two. NEGATIVE and UNWASH write none, so 7, 8, 9 remain.
    const Case cases[] = {
        {"GAMMA", {120, 110, 100}, {120, 110, 100}}, {"GAMMA_SATURATION", {150, 0, 0}, {150, 8, 9}},
        {"ENHANCE", {10, 200, 0}, {10, 200, 9}},     {"LIMIT_RED", {5, 100, 250}, {5, 100, 250}},
        {"NEGATIVE", {1, 2, 3}, {7, 8, 9}},          {"UNWASH", {}, {7, 8, 9}},
    };
    for (const Case& c : cases) {
        Document doc;
        doc.surface = NoiseImage(13, 6, 3);
        doc.FilterValue1 = 7;
        doc.FilterValue2 = 8;
        doc.FilterValue3 = 9;
        RunOperation(doc, *FindOperation(c.keyword), doc.surface, c.arguments);
        EXPECT_EQ((std::array<int, 3>{doc.FilterValue1, doc.FilterValue2, doc.FilterValue3}),
                  c.filter)
            << c.keyword;
    }
}

// ZERO and CENTER measure their own shifts and leave those behind.
TEST(OperationRunner, MeasuringRowsLeaveWhatTheyMeasured) {
    // The arguments 1, 2, 3 are ignored. The returned values are the measured shifts, and the
    // document's filter values must equal them.
    for (const char* keyword : {"ZERO", "CENTER"}) {
        Document doc;
        // Crowded levels (more than 48 pixels each) well above black.
        doc.surface = MakeImage(40, 20, [](int x, int y) {
            return RgbColor{60 + x / 10, 30 + y / 5, 90};
        });
        const OperationValues got =
            RunOperation(doc, *FindOperation(keyword), doc.surface, {1, 2, 3});
        EXPECT_NE(got, (OperationValues{0, 0, 0})) << keyword;
        EXPECT_EQ((OperationValues{doc.FilterValue1, doc.FilterValue2, doc.FilterValue3}), got)
            << keyword;
    }
}

// An entry may hand back a picture of another size and depth (a rotation, a
// colour reduction); the caller's bitmap is that picture afterwards.
TEST(OperationRunner, AnEntryMayReplaceThePicture) {
    // A row built just for this test. Its entry swaps in a half-size 8-bit bitmap and reports the
    // new width, height and depth as its values.
    Operation shrink;
    shrink.keyword = "TEST_SHRINK";
    shrink.run = OperationEntry{[](OperationContext& c) {
        Bitmap smaller(c.picture.Width() / 2, c.picture.Height() / 2, 8);
        c.picture = std::move(smaller);
        c.values = {c.picture.Width(), c.picture.Height(), 8};
    }};
    shrink.filterValues = 3;
    Document doc;
    doc.surface = NoiseImage(20, 10, 1);
    // The 20x10 picture becomes 10x5 at 8 bits. filterValues 3 copies the reported width 10 into
    // FilterValue1.
    RunOperation(doc, shrink, doc.surface, {});
    EXPECT_EQ(doc.surface.Width(), 10);
    EXPECT_EQ(doc.surface.Height(), 5);
    EXPECT_EQ(doc.surface.Depth(), 8);
    EXPECT_EQ(doc.FilterValue1, 10);
}

// The progress and cancel callbacks reach the entry.
TEST(OperationRunner, CallbacksReachTheEntry) {
    Operation asks;
    asks.keyword = "TEST_ASKS";
    // The entry reports 50 percent. When the cancel callback answers true, it writes -1 to the
    // first value, which filterValues 1 carries to FilterValue1.
    asks.run = OperationEntry{[](OperationContext& c) {
        if (c.progress) c.progress(50);
        if (c.cancelled && c.cancelled()) c.values[0] = -1;
    }};
    asks.filterValues = 1;
    Document doc;
    int reported = 0;
    // doc.surface is empty here, which is fine because this entry never touches the picture.
    RunOperation(
        doc, asks, doc.surface, {5, 0, 0}, [&](int percent) { reported = percent; },
        [] { return true; });
    EXPECT_EQ(reported, 50);
    EXPECT_EQ(doc.FilterValue1, -1);
}

TEST(PointOperations, NeutralValuesLeaveTheImageUnchanged) {
    struct Case {
        const char* keyword;
        OperationValues values;
    };
    // Each case must reproduce the input bit for bit. CONTRAST is neutral at both 0 and 1, and the
    // equalizer rows pass at two different first and second settings with a third value of 0.
    const Case cases[] = {
        {"GAMMA", {100, 100, 100}},
        {"GAMMA_SUPRESS", {100, 100, 100}},
        {"BRIGHTNESS", {0, 0, 0}},
        {"CONTRAST", {0, 0, 0}},
        {"CONTRAST", {1, 1, 1}},
        {"SHIFT", {0, 0, 0}},
        {"ENHANCE", {0, 255, 0}},
        {"SUPRESS", {0, 255, 0}},
        {"SHADOWS", {0, 0, 0}},
        {"HIGHLIGHTS", {255, 255, 255}},
        {"PARAMETRIC_EQ_ALL", {127, 63, 0}},
        {"PARAMETRIC_EQ_BLU", {30, 100, 0}},
        {"LIMIT_ALL", {0, 128, 255}},
        {"LIMIT_RED", {0, 100, 255}},
    };
    for (const Case& c : cases) {
        Bitmap image = NoiseImage(31, 7, 1);
        const Bitmap before = image;
        ChannelMaps maps;
        Histograms hist;
        OperationValues values = c.values;
        FindOperation(c.keyword)->run(image, maps, hist, values);
        EXPECT_TRUE(image.SamePixels(before)) << c.keyword;
    }
}

// At -127 every level maps to black. At +127 the expected red doubles up to 127 and clips to 255
// from 128 on, e.g. x = 100 gives 200.
TEST(PointOperations, BrightnessExtremes) {
    ChannelMaps maps;
    Bitmap image = Gradient();
    ApplyBrightness(image, maps, -127, -127, -127);
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(PixelAt(image, x, 1), (RgbColor{0, 0, 0}));
    image = Gradient();
    ApplyBrightness(image, maps, 127, 127, 127);
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(PixelAt(image, x, 0).r, x < 128 ? 2 * x : 255);
}

// -127 collapses the ramp to two levels around the middle: 0 stays 0, 1..127 become 127, and
// 128..255 become 128.
TEST(PointOperations, ContrastMinus127Flattens) {
    ChannelMaps maps;
    Bitmap image = Gradient();
    ApplyContrast(image, maps, -127, -127, -127);
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(PixelAt(image, x, 0).r, x == 0 ? 0 : (x < 128 ? 127 : 128)) << x;
}

TEST(PointOperations, GammaSupressPullsDownHighlights) {
    ChannelMaps maps;
    Bitmap image = Gradient();
    // The expected 127 at x = 191 follows from 255 - 191 = 64, which gamma 200 lifts to 128, and
    // then 255 - 128. The ends 0 and 255 stay fixed.
    ApplyGammaSupress(image, maps, 200, 200, 200);
    EXPECT_EQ(PixelAt(image, 0, 0).r, 0);
    EXPECT_EQ(PixelAt(image, 255, 0).r, 255);
    EXPECT_EQ(PixelAt(image, 191, 0).r, 255 - 128); // gamma 200 lifts 64 to 128
}

TEST(PointOperations, EnhanceStretchesEveryChannel) {
    ChannelMaps maps;
    Bitmap image = Gradient();
    // Stretches 50..100 to 0..255 on every channel: 75 gives 25 * 255 / 50 = 127.5, rounded to
    // 128. Blue at x = 75 is 180, above 100, so it clips to 255.
    ApplyEnhance(image, maps, 50, 100);
    EXPECT_EQ(PixelAt(image, 50, 0).r, 0);
    EXPECT_EQ(PixelAt(image, 75, 0).r, 128);
    EXPECT_EQ(PixelAt(image, 100, 0).r, 255);
    EXPECT_EQ(PixelAt(image, 75, 0).b, 255); // blue level 180
}

TEST(PointOperations, ShadowsAndHighlightsPerChannel) {
    ChannelMaps maps;
    Bitmap image = Gradient();
    // Shadows 50 on red only: red 40, below 50, goes to 0, while green 40 and blue 215 stay.
    ApplyShadows(image, maps, 50, 0, 0);
    EXPECT_EQ(PixelAt(image, 40, 0), (RgbColor{0, 40, 215}));
    image = Gradient();
    // Highlights 100 on blue only: blue 215 at x = 40 clips to 255. At x = 200, blue 55 stretches
    // to 55 * 255 / 100 = 140.25, giving 140.
    ApplyHighlights(image, maps, 255, 255, 100);
    EXPECT_EQ(PixelAt(image, 40, 0), (RgbColor{40, 40, 255}));
    EXPECT_EQ(PixelAt(image, 200, 0), (RgbColor{200, 200, 140}));
}

TEST(PointOperations, SaturationStartsFromCleanMaps) {
    ChannelMaps maps;
    // Maps preset to 9 would show through if ApplySaturation kept old tables. A 0..255 stretch is
    // the identity, so clean maps come out as i everywhere.
    maps.RedMap.fill(9);
    Bitmap image = Gradient();
    ApplySaturation(image, maps, 0, 255);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(maps.RedMap[i], i);
        EXPECT_EQ(maps.GreenMap[i], i);
        EXPECT_EQ(maps.BlueMap[i], i);
    }
}

TEST(PointOperations, LightingUsesTheGreenMapOnly) {
    ChannelMaps maps;
    // ResetMaps first, so the red-map check at the end sees an identity table that the entry must
    // leave alone.
    ResetMaps(maps);
    Bitmap image = MakeImage(4, 1, [](int x, int) { return RgbColor{60 * x, 30, 200}; });
    Bitmap expected = image;
    ApplyLighting(image, maps, 40, 220);
    // The expected image is built by hand from the green stretch table and the luminance filter;
    // ApplyLighting must give the same bytes.
    SetStretchLUT(maps, 40, 220, ChannelGreen);
    LuminanceFilter(expected, maps);
    EXPECT_TRUE(image.SamePixels(expected));
    EXPECT_EQ(maps.RedMap[100], 100);
}

TEST(PointOperations, GammaSaturationBuildsBothStages) {
    ChannelMaps maps;
    Bitmap image = MakeImage(8, 1, [](int x, int) { return RgbColor{30 * x, 200, 100}; });
    Bitmap expected = image;
    ApplyGammaSaturation(image, maps, 40);
    ChannelMaps reference;
    // The reference repeats both stages: an identity 0..255 stretch in the green map, then a gamma
    // 40 table in the blue map, then the saturation filter. The entry's maps must hold the same
    // two tables.
    SetStretchLUT(reference, 0, 255, ChannelGreen);
    SetGammaLUT(reference, 40, ChannelBlue);
    SaturationFilter(expected, reference);
    EXPECT_TRUE(image.SamePixels(expected));
    EXPECT_EQ(maps.GreenMap, reference.GreenMap);
    EXPECT_EQ(maps.BlueMap, reference.BlueMap);
}

TEST(PointOperations, ParametricEqOnOneChannelLeavesTheOthers) {
    ChannelMaps maps;
    Bitmap image = Gradient();
    const Bitmap before = image;
    // Row 2 has green and blue different from red and must keep them. On row 0, red 128 becomes
    // 191 and 100 becomes 136.
    ApplyParametricEq(image, maps, 128, 63, 64, ChannelRed);
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(PixelAt(image, x, 2).g, PixelAt(before, x, 2).g);
        EXPECT_EQ(PixelAt(image, x, 2).b, PixelAt(before, x, 2).b);
    }
    EXPECT_EQ(PixelAt(image, 128, 0).r, 191);
    EXPECT_EQ(PixelAt(image, 100, 0).r, 136);
}

TEST(PointOperations, LimitRemapsEachLevelOnce) {
    ChannelMaps maps;
    Bitmap image = Gradient();
    // Two ramps: 50..128 maps to 0..128, and 128..200 maps to 128..255. For example, 89 gives 39 *
    // 128 / 78 = 64, 127 gives 126.4, so 126, and 164 gives 128 + 36 * 127 / 72 = 191.5, so 192.
    ApplyLimit(image, maps, 50, 128, 200, kAllChannels);
    for (int x = 0; x <= 50; ++x)
        EXPECT_EQ(PixelAt(image, x, 0).r, 0) << x;
    EXPECT_EQ(PixelAt(image, 89, 0).r, 64);
    EXPECT_EQ(PixelAt(image, 100, 0).r, 82); // round(50 * 128 / 78), remapped once
    EXPECT_EQ(PixelAt(image, 127, 0).r, 126);
    EXPECT_EQ(PixelAt(image, 128, 0).r, 128);
    EXPECT_EQ(PixelAt(image, 164, 0).r, 192);
    for (int x = 200; x < 256; ++x)
        EXPECT_EQ(PixelAt(image, x, 0).r, 255) << x;
    // The maps hold both ramps afterwards.
    EXPECT_EQ(maps.RedMap[100], 82);
    EXPECT_EQ(maps.RedMap[164], 192);
}

TEST(PointOperations, LimitOneChannel) {
    ChannelMaps maps;
    Bitmap image = Gradient();
    const Bitmap before = image;
    // Only green changes. On row 0 green equals x, so level 100 goes to 82 as in the all-channel
    // case.
    ApplyLimit(image, maps, 50, 128, 200, ChannelGreen);
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(PixelAt(image, x, 1).r, PixelAt(before, x, 1).r);
        EXPECT_EQ(PixelAt(image, x, 1).b, PixelAt(before, x, 1).b);
    }
    EXPECT_EQ(PixelAt(image, 100, 0).g, 82);
}

TEST(PointOperations, LimitSkipsShortRamps) {
    ChannelMaps maps;
    Bitmap image = Gradient();
    const Bitmap before = image;
    // Ramps of 125..128 and 128..131 span only three levels each and are skipped, so nothing
    // changes. The next call applies only the 128..200 ramp: 126 stays and 164 becomes 192.
    ApplyLimit(image, maps, 125, 128, 131, kAllChannels);
    EXPECT_TRUE(image.SamePixels(before));
    ApplyLimit(image, maps, 125, 128, 200, kAllChannels); // only the high ramp
    EXPECT_EQ(PixelAt(image, 126, 0).r, 126);
    EXPECT_EQ(PixelAt(image, 164, 0).r, 192);
}

TEST(PointOperations, ZeroShiftsTheDarkestCrowdedLevelToBlack) {
    // Red from 20 up, 64 pixels per level; green from 0; blue never crowded.
    Bitmap image = MakeImage(236, 64, [](int x, int y) {
        return RgbColor{20 + x, x, y == 0 ? 255 : 0};
    });
    ChannelMaps maps;
    Histograms hist;
    // Red's darkest crowded level is 20, so it shifts by -20. Green and blue already reach 0 and
    // shift 0, so pixel (100, 5) goes from red 120 to 100.
    EXPECT_EQ(ApplyZero(image, maps, hist), (std::array<int, 3>{-20, 0, 0}));
    EXPECT_EQ(PixelAt(image, 0, 5), (RgbColor{0, 0, 0}));
    EXPECT_EQ(PixelAt(image, 100, 5), (RgbColor{100, 100, 0}));
    OperationValues values{};
    Bitmap again = MakeImage(236, 64, [](int x, int y) {
        return RgbColor{20 + x, x, y == 0 ? 255 : 0};
    });
    // The table row hands the same shifts back through values and gives the same bytes as the
    // plain entry.
    FindOperation("ZERO")->run(again, maps, hist, values);
    EXPECT_EQ(values, (OperationValues{-20, 0, 0}));
    EXPECT_TRUE(again.SamePixels(image));
}

TEST(PointOperations, MapZeroPacksTheUsedLevels) {
    // Red uses every level, green only 10, 20 and 30, blue only 255.
    Bitmap image = MakeImage(256, 2, [](int x, int) { return RgbColor{x, 10 * (1 + x % 3), 255}; });
    ChannelMaps maps;
    Histograms hist;
    // Used levels are renumbered from 0 in order. Green's 10, 20 and 30 become 0, 1 and 2, which
    // is x % 3 here, and blue's single 255 becomes 0. Red uses all 256 levels and is unchanged.
    ApplyMapZero(image, maps, hist);
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(PixelAt(image, x, 1).r, x);
        EXPECT_EQ(PixelAt(image, x, 1).g, x % 3);
        EXPECT_EQ(PixelAt(image, x, 1).b, 0);
    }
}

TEST(PointOperations, CenterOnANeutralImageShiftsNothing) {
    // Equal r, g and b at every pixel, so no channel is offset from another.
    Bitmap image = MakeImage(128, 8, [](int x, int y) {
        const int v = (x * 2 + y * 5) % 256;
        return RgbColor{v, v, v};
    });
    const Bitmap before = image;
    ChannelMaps maps;
    Histograms hist;
    EXPECT_EQ(ApplyCenter(image, maps, hist), (std::array<int, 3>{0, 0, 0}));
    EXPECT_TRUE(image.SamePixels(before));
}

TEST(PointOperations, CenterAlignsAColourCast) {
    // A grey ramp around 100 whose red sits 30 levels low.
    Bitmap image = MakeImage(64, 64, [](int x, int y) {
        // v runs 80..119, with red 30 below it at every pixel.
        const int v = 80 + (x + y) / 4 % 40;
        return RgbColor{v - 30, v, v};
    });
    ChannelMaps maps;
    Histograms hist;
    OperationValues values{};
    FindOperation("CENTER")->run(image, maps, hist, values);
    // Red is raised by 30 while green and blue stay, after which red equals green at every sampled
    // pixel.
    EXPECT_EQ(values, (OperationValues{30, 0, 0}));
    for (int y = 0; y < 64; y += 9)
        for (int x = 0; x < 64; x += 7) {
            const RgbColor c = PixelAt(image, x, y);
            EXPECT_EQ(c.r, c.g);
        }
}

TEST(PointOperations, UnWashLevels) {
    Bitmap image = MakeImage(3, 1, [](int x, int) {
        const int v[] = {255, 128, 15};
        return RgbColor{v[x], v[x], v[x]};
    });
    // The expected levels: 255 stays, 128 becomes 64, and 15 becomes 0.
    ApplyUnWash(image);
    EXPECT_EQ(PixelAt(image, 0, 0).r, 255);
    EXPECT_EQ(PixelAt(image, 1, 0).g, 64);
    EXPECT_EQ(PixelAt(image, 2, 0).b, 0);
}

TEST(PointOperations, NegativeTwiceGivesBackTheImage) {
    Bitmap image = NoiseImage(33, 11, 8);
    const Bitmap before = image;
    ApplyNegative(image);
    // One sample confirms each byte became 255 minus itself; the second pass must restore every
    // byte.
    EXPECT_EQ(PixelAt(image, 32, 10).r, 255 - PixelAt(before, 32, 10).r);
    ApplyNegative(image);
    EXPECT_TRUE(image.SamePixels(before));
}

// The preview pane runs the same entry on its own copy of the picture.
TEST(PointOperations, PreviewCopyGivesTheSameResult) {
    // Each run has its own maps and histograms, so equal pixels and values show that two
    // independent runs from the same start agree.
    const Bitmap original = NoiseImage(40, 30, 2);
    for (const Operation& op : ToneOperations()) {
        Bitmap main = original, preview = original;
        ChannelMaps mainMaps, previewMaps;
        Histograms mainHist, previewHist;
        OperationValues a = Initial(op), b = Initial(op);
        op.run(main, mainMaps, mainHist, a);
        op.run(preview, previewMaps, previewHist, b);
        EXPECT_TRUE(main.SamePixels(preview)) << op.keyword;
        EXPECT_EQ(a, b) << op.keyword;
    }
}

} // namespace
} // namespace lumara
