// The filter dialog's type table and its widget-free work: layouts, the
// filter values a Test writes, Apply's batch lines, and the promise that the
// preview shows exactly what the batch line does to the same pixels.

#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/lut/PointOperations.h"

#include "batch/language/BatchKeywords.h"
#include "document/Document.h"
#include "processing/lut/Hls.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace lumara {
namespace {

// A picture with smooth ramps, a few saturated patches and some noise, so
// every tone operation has something to change.
Bitmap Photo(int width, int height) {
    // A 24-bit image. The loop below stores each pixel as blue, green, red bytes: p[3x] is blue
    // and p[3x + 2] is red.
    Bitmap b(width, height, 24);
    // The fixed seed makes every run build the same picture, so pixel comparisons are repeatable.
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = b.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // A linear congruential step. Unsigned arithmetic wraps modulo 2^32 by definition.
            state = state * 1664525u + 1013904223u;
            // The top four bits give 0..15, so the noise lies in −8..7.
            const int noise = int(state >> 28) - 8;
            // The channels ramp from 0 to 255 across x, down y, and against the diagonal. std::max
            // keeps a 1-pixel dimension from dividing by zero.
            int r = x * 255 / std::max(1, width - 1);
            int g = y * 255 / std::max(1, height - 1);
            int bl = 255 - (x + y) * 255 / std::max(1, width + height - 2);
            // Cells are 40 pixels wide and 30 tall. Every cell whose column plus row is a multiple
            // of 5 becomes a saturated red patch.
            if ((x / 40 + y / 30) % 5 == 0) {
                r = 230;
                g = 40;
                bl = 20;
            }
            // Clamping keeps the noisy value inside a byte. Without it, 0 − 8 would wrap to 248.
            p[3 * x] = uint8_t(std::clamp(bl + noise, 0, 255));
            p[3 * x + 1] = uint8_t(std::clamp(g + noise, 0, 255));
            p[3 * x + 2] = uint8_t(std::clamp(r + noise, 0, 255));
        }
    }
    return b;
}

Bitmap Crop(const Bitmap& b, const PreviewRegion& r) {
    return CopyRegion24(b, r);
}

// ---------------------------------------------------------------------------
// Layouts

struct LayoutCase {
    int type;
    int sliders;
    // Only the first `sliders` names are compared (see Row), so the unused entries are left empty.
    std::array<std::string_view, 3> names;
    bool reset;
    std::string_view curveCaption;
    bool colourPanel;
    bool slider2AtFilterValue2;
    int help;
};

// Type 777 is not in the table. The Row test still expects a row carrying 777, one slider, no
// reset and help 400, so a missing type yields a default row.
const LayoutCase kLayouts[] = {
    {100, 3, {"&Red  ", "&Green", "&Blue "}, true, "", false, false, 400},
    {102, 3, {"&Red  ", "&Green", "&Blue "}, true, "", false, false, 400},
    {110, 3, {"&Red  ", "&Green", "&Blue "}, true, "Histogram", false, false, 400},
    {112, 3, {"&Red  ", "&Green", "&Blue "}, true, "Histogram", false, false, 400},
    {113, 3, {"&Red  ", "&Green", "&Blue "}, true, "Histogram", false, false, 400},
    {120, 3, {"&Red  ", "&Green", "&Blue "}, true, "", false, false, 400},
    {131, 3, {"&Red  ", "&Green", "&Blue "}, true, "Histogram", false, false, 400},
    {132, 3, {"&Red  ", "&Green", "&Blue "}, true, "Histogram", false, false, 400},
    {130, 2, {"&Shadows", "High&Light", ""}, true, "Histogram", false, false, 400},
    {133, 2, {"&Shadows", "High&Light", ""}, true, "Histogram", false, false, 400},
    {134, 2, {"&Shadows", "High&Light", ""}, true, "Histogram", false, false, 400},
    {135, 2, {"&Shadows", "High&Light", ""}, true, "Histogram", false, false, 400},
    {410, 2, {"&Center", "&Band", ""}, true, "Histogram", false, false, 400},
    {415, 2, {"&Center", "&Band", ""}, true, "Histogram", false, false, 400},
    {510, 2, {"&Blend", "&Field", ""}, true, "", false, false, 400},
    {140, 3, {"&Center", "&Band", "&Gain"}, true, "E&Q Curve", true, false, 400},
    {143, 3, {"&Center", "&Band", "&Gain"}, true, "E&Q Curve", true, false, 400},
    {150, 3, {"H&ue", "&Lum", "&Sat"}, true, "", true, false, 400},
    {151, 3, {"H&ue band", "&Lum band", "&Sat band"}, true, "Show mask", true, false, 400},
    {152, 3, {"H&ue band", "&Lum band", "&Sat band"}, true, "Show mask", true, false, 400},
    {160, 1, {"&Match", "", ""}, true, "", true, false, 400},
    {230, 2, {"&Filter", "&Effect", ""}, true, "", false, true, 400},
    {231, 2, {"&Filter", "&Effect", ""}, true, "", false, true, 400},
    {241, 2, {"&Filter", "&Effect", ""}, true, "", false, true, 400},
    {520, 2, {"&Filter", "&Effect", ""}, true, "", false, true, 400},
    {501, 2, {"&Band", "&Mask", ""}, true, "", false, true, 400},
    {531, 2, {"&Band", "&Mask", ""}, true, "", false, true, 400},
    {400, 3, {"&Shadows", "&Median", "High&Light"}, true, "Histogram", false, false, 400},
    {403, 3, {"&Shadows", "&Median", "High&Light"}, true, "Histogram", false, false, 400},
    {1, 1, {"", "", ""}, false, "", false, false, 400},
    {36, 1, {"", "", ""}, false, "", false, false, 400},
    {101, 1, {"", "", ""}, false, "", false, false, 400},
    {103, 1, {"", "", ""}, false, "", false, false, 400},
    {111, 1, {"", "", ""}, false, "", false, false, 400},
    {121, 1, {"", "", ""}, false, "", false, false, 400},
    {250, 1, {"", "", ""}, false, "", false, false, 400},
    {500, 1, {"", "", ""}, false, "", false, false, 400},
    {998, 1, {"", "", ""}, false, "", false, false, 115},
    {999, 1, {"", "", ""}, false, "", false, false, 115},
    {777, 1, {"", "", ""}, false, "", false, false, 400}, // no row of its own
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, Row) {
    const LayoutCase& c = GetParam();
    const FilterDialogType row = FindFilterDialogType(c.type);
    EXPECT_EQ(row.type, c.type);
    EXPECT_EQ(row.sliderCount, c.sliders);
    for (int i = 0; i < c.sliders; ++i)
        EXPECT_EQ(row.sliderNames[size_t(i)], c.names[size_t(i)]) << "slider " << i + 1;
    EXPECT_EQ(row.reset, c.reset);
    EXPECT_EQ(row.curveCaption, c.curveCaption);
    EXPECT_EQ(row.colourPanel, c.colourPanel);
    EXPECT_EQ(row.slider2AtFilterValue2, c.slider2AtFilterValue2);
    EXPECT_EQ(row.helpContext, c.help);
    // The JPEG group is not a column of the cases; it must hold for 998 and 999 and for no other
    // type.
    EXPECT_EQ(row.jpegGroup, c.type == 998 || c.type == 999);
}

INSTANTIATE_TEST_SUITE_P(Types, LayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return "type" + std::to_string(info.param.type); });

// Walks the whole table, checking uniqueness, the 1..3 slider range, and that a curve action and
// its caption, and a batch form and its keyword, are either both present or both absent.
TEST(FilterDialogTable, EveryTypeOnce) {
    std::set<int> seen;
    for (const FilterDialogType& row : FilterDialogTypes()) {
        EXPECT_TRUE(seen.insert(row.type).second) << row.type;
        EXPECT_GE(row.sliderCount, 1);
        EXPECT_LE(row.sliderCount, 3);
        EXPECT_EQ(row.curve == CurveAction::None, row.curveCaption.empty()) << row.type;
        // A line with values has a keyword, and a keyword has a line.
        EXPECT_EQ(row.batch == BatchForm::None, row.batchKeyword.empty()) << row.type;
    }
    const int expected[] = {1,   3,   4,   30,  31,  32,  33,  34,  36,  100, 101, 102, 103, 110,
                            111, 112, 113, 120, 121, 130, 131, 132, 133, 134, 135, 140, 141, 142,
                            143, 150, 151, 152, 160, 230, 231, 241, 250, 400, 401, 402, 403, 410,
                            411, 412, 413, 414, 415, 500, 501, 502, 503, 510, 520, 531, 998, 999};
    // Comparing the sets, not only the count, catches a type that was added or dropped without
    // this list being updated.
    EXPECT_EQ(seen, std::set<int>(std::begin(expected), std::end(expected)));
}

// The point-operation, neighbourhood-filter, compute and HLS types preview
// through their operation row; all other types have none yet.
TEST(FilterDialogTable, PreviewOperations) {
    // The list is the full table except 998 and 999.
    const std::set<int> covered = {
        1,   3,   4,   30,  31,  32,  33,  34,  36,  100, 101, 102, 103, 110, 111, 112, 113, 120,
        121, 130, 131, 132, 133, 134, 135, 140, 141, 142, 143, 150, 151, 152, 160, 230, 231, 241,
        250, 400, 401, 402, 403, 410, 411, 412, 413, 414, 415, 500, 501, 502, 503, 510, 520, 531};
    for (const FilterDialogType& row : FilterDialogTypes()) {
        const Operation* op = PreviewOperation(row);
        EXPECT_EQ(op != nullptr, covered.count(row.type) == 1) << row.type;
        if (op) {
            // Pointer equality: the preview must use the very operation object the dialog runs,
            // not an equivalent one.
            EXPECT_EQ(op, DialogOperation(row.type)) << row.type;
        }
    }
}

// ---------------------------------------------------------------------------
// Filter values of a Test

struct WriteCase {
    int type;
    std::array<int, 3> sliders;
    // 7, 8 and 9 in the expectation mean the Test left that filter value alone.
    std::array<int, 3> expected; // from FilterValue1..3 = 7, 8, 9
};

// Each type writes its own selection of values. For example, 101 copies slider 1 into all three,
// 103 writes slider 1 only into FilterValue3, 230 writes only slider 2 into FilterValue2, 510
// writes sliders 1 and 2 into FilterValue2 and 3, and 1 and 999 write none.
const WriteCase kWrites[] = {
    {1, {50, 60, 70}, {7, 8, 9}},          {100, {50, 60, 70}, {50, 60, 70}},
    {101, {50, 60, 70}, {50, 50, 50}},     {103, {50, 60, 70}, {7, 8, 50}},
    {111, {-5, 60, 70}, {-5, -5, -5}},     {113, {-5, -6, -7}, {-5, -6, -7}},
    {121, {20, 60, 70}, {20, 20, 20}},     {130, {10, 240, 70}, {10, 240, 9}},
    {131, {10, 20, 30}, {10, 20, 30}},     {135, {10, 240, 70}, {10, 240, 9}},
    {140, {127, 63, -20}, {127, 63, -20}}, {150, {1, 2, 3}, {1, 2, 3}},
    {230, {50, 60, 70}, {7, 60, 9}},       {250, {50, 60, 70}, {7, 60, 9}},
    {400, {10, 128, 250}, {10, 128, 250}}, {410, {100, 40, 70}, {100, 40, 9}},
    {500, {50, 60, 70}, {7, 50, 9}},       {501, {100, 99, 70}, {100, 99, 9}},
    {510, {50, 60, 70}, {7, 50, 60}},      {520, {50, 60, 70}, {7, 60, 9}},
    {999, {50, 60, 70}, {7, 8, 9}},
};

class WriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTest, FilterValues) {
    const WriteCase& c = GetParam();
    Document doc;
    doc.FilterValue1 = 7;
    doc.FilterValue2 = 8;
    doc.FilterValue3 = 9;
    SetTestFilterValues(doc, FindFilterDialogType(c.type), c.sliders);
    // The tested value is always slider 1, whatever the type writes.
    EXPECT_EQ(doc.TestedValue, c.sliders[0]);
    EXPECT_EQ(doc.FilterValue1, c.expected[0]);
    EXPECT_EQ(doc.FilterValue2, c.expected[1]);
    EXPECT_EQ(doc.FilterValue3, c.expected[2]);
}

INSTANTIATE_TEST_SUITE_P(Types, WriteTest, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return "type" + std::to_string(info.param.type); });

TEST(FilterValues, MaskTypesPackTheBandWithThePickedColour) {
    Document doc;
    doc.PickedHue = 1200;
    doc.PickedLum = 1800;
    doc.PickedSat = 3600;
    SetTestFilterValues(doc, FindFilterDialogType(151), {100, 200, 300});
    // Each value holds its slider in the high 16 bits and the picked component in the low ones:
    // 100 × 65536 + 1200 = 6554800.
    EXPECT_EQ(doc.FilterValue1, 100 * 65536 + 1200);
    EXPECT_EQ(doc.FilterValue2, 200 * 65536 + 1800);
    EXPECT_EQ(doc.FilterValue3, 300 * 65536 + 3600);
}

TEST(FilterValues, BalanceFromThePanelColour) {
    Document doc;
    // Base (255, 200, 255) at slider 0: only green is lifted.
    SetTestFilterValues(doc, FindFilterDialogType(160), {0, 0, 0}, 0xFFC8FF);
    EXPECT_EQ(doc.FilterValue1, 0);
    // 0xFFC8FF is (255, 200, 255); 127 × 55 / 255 is 27 with integer division. Only green, which
    // is 55 short of 255, gets a value.
    EXPECT_EQ(doc.FilterValue2, 127 * 55 / 255);
    EXPECT_EQ(doc.FilterValue3, 0);
    SetTestFilterValues(doc, FindFilterDialogType(160), {127, 0, 0}, 0x000000);
    // With a black base and slider 127, red reaches 254.
    EXPECT_EQ(doc.FilterValue1, 254);
}

// ---------------------------------------------------------------------------
// Apply's batch lines

struct LineCase {
    int type;
    std::string expected;
};

// Tested value 11; filter values 21, 22, 23; sliders 31, 32, 33; initial
// positions 5, 7, 9; picked hue, lightness, saturation 1200, 1800, 3600.
const LineCase kLines[] = {
    {1, "OUTLIER=11"},
    {3, "SOFTEN=11"},
    {4, "DESPECKLE=11"},
    {30, "GAUSSIAN=11"},
    {31, "DEFOCUS=11"},
    {32, "MEANREMOVAL=11"},
    {33, "HIGHPASSMEDIUM=11"},
    {34, "HIGHPASSLIGHT=11"},
    {36, "UNSPOT=11"},
    {100, "GAMMA=21,22,23"},
    {101, "GAMMA=21,22,23"},
    {102, "GAMMA_SUPRESS=21,22,23"},
    {103, "GAMMA_SATURATION=11"},
    {110, "BRIGHTNESS=21,22,23"},
    {111, "BRIGHTNESS=21,22,23"},
    {112, "SHIFT=21,22,23"},
    {113, "ZERO"},
    {120, "CONTRAST=21,22,23"},
    {121, "CONTRAST=21,22,23"},
    {130, "ENHANCE=21,22"},
    {133, "LIGHTING=21,22"},
    {134, "SUPRESS=21,22"},
    {135, "SATURATION=21,22"},
    {131, "SHADOWS=21,22,23"},
    {132, "HIGHLIGHTS=21,22,23"},
    {140, "PARAMETRIC_EQ_ALL=21,22,23"},
    {141, "PARAMETRIC_EQ_RED=21,22,23"},
    {142, "PARAMETRIC_EQ_GRN=21,22,23"},
    {143, "PARAMETRIC_EQ_BLU=21,22,23"},
    {150, "HLS=21,22,23"},
    {151, "MASK_HLS=" + std::to_string(31 * 65536 + 1200) + "," +
              std::to_string(32 * 65536 + 1800) + "," + std::to_string(33 * 65536 + 3600)},
    {152, "MASK_HLSINV=" + std::to_string(31 * 65536 + 1200) + "," +
              std::to_string(32 * 65536 + 1800) + "," + std::to_string(33 * 65536 + 3600)},
    {230, "UNSHARPMASK=11,22"},
    {231, "CLEAN=11,22"},
    {241, "DEFOG=11,22"},
    {520, "MASK_EDGES=11,22"},
    {410, "MAP_EQ=21,22"},
    {411, "MAP_RED=16,15"},
    {412, "MAP_GRN=16,15"},
    {413, "MAP_BLU=16,15"},
    {414, "MAP_SAT=16,15"},
    {415, "MAP_LIT=16,15"},
    // The commands that record their own lines, or none.
    {160, ""},
    {250, ""},
    {400, "LIMIT_ALL=21,22,23"},
    {401, "LIMIT_RED=21,22,23"},
    {402, "LIMIT_GRN=21,22,23"},
    {403, "LIMIT_BLU=21,22,23"},
    {500, ""},
    {501, ""},
    {502, ""},
    {503, ""},
    {510, ""},
    {531, ""},
    {998, ""},
    {999, ""},
    {777, ""},
};

class LineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTest, Apply) {
    const LineCase& c = GetParam();
    // From these, line values come out as follows. One-value keywords take the tested 11.
    // UNSHARPMASK and its kin take tested, then filter value 2. MAP_EQ takes the raw 21, 22, while
    // MAP_RED..MAP_LIT take filter minus initial: 21 − 5 = 16 and 22 − 7 = 15. The mask lines pack
    // sliders 31..33 with the picked components.
    TestedValues v;
    v.tested = 11;
    v.filter = {21, 22, 23};
    v.sliders = {31, 32, 33};
    v.initial = {5, 7, 9};
    v.picked = {1200, 1800, 3600};
    EXPECT_EQ(BuildBatchLine(FindFilterDialogType(c.type), v), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Types, LineTest, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return "type" + std::to_string(info.param.type); });

// A type added to the table fails here until its expected line is listed in kLines.
TEST(BatchLines, EveryTypeHasACase) {
    std::set<int> cased;
    for (const LineCase& c : kLines)
        cased.insert(c.type);
    for (const FilterDialogType& row : FilterDialogTypes())
        EXPECT_EQ(cased.count(row.type), 1u) << row.type;
}

TEST(BatchLines, NegativeValuesAndMapOffsets) {
    TestedValues v;
    v.tested = -40;
    v.filter = {-40, -5, 127};
    v.initial = {128, 64, 0};
    // Negative values are written with their sign and are not clamped.
    EXPECT_EQ(BuildBatchLine(FindFilterDialogType(111), v), "BRIGHTNESS=-40,-5,127");
    v.filter = {100, 64, 0};
    // Filter minus initial: 100 − 128 = −28 and 64 − 64 = 0.
    EXPECT_EQ(BuildBatchLine(FindFilterDialogType(411), v), "MAP_RED=-28,0");
}

// A Test that packed its values and an operation that unpacked them in place
// must record the same line: the line does not pack the filter values twice.
TEST(BatchLines, MaskLineIsPackedOnce) {
    Document doc;
    doc.PickedHue = 600;
    doc.PickedLum = 900;
    doc.PickedSat = 1000;
    const FilterDialogType row = FindFilterDialogType(151);
    // The two slider triples are the same, the offset is 0, 0 and the box is 10 × 10.
    FilterTestResult r = RunFilterTest(doc, row, {50, 60, 70}, {50, 60, 70}, 0, 0, 10, 10);
    const std::string line = BuildBatchLine(row, r.values);
    // The first line must equal the packed filter values the Test left in the document.
    EXPECT_EQ(line, "MASK_HLS=" + std::to_string(doc.FilterValue1) + "," +
                        std::to_string(doc.FilterValue2) + "," + std::to_string(doc.FilterValue3));
    r.values.filter = {50, 60, 70}; // as after unpacking
    // Both lines match, so the mask line is built from the sliders and the picked colour, not by
    // packing the filter values again.
    EXPECT_EQ(BuildBatchLine(row, r.values), line);
}

// ---------------------------------------------------------------------------
// Preview == Apply == batch: for every point-operation type, the Test's
// pixels equal the same region of the whole image after its batch line.

struct SameCase {
    int type;
    std::array<int, 3> sliders;
};

// The slider positions are chosen so that each type visibly changes the photo; the test below
// rejects a preview that changes nothing.
const SameCase kSame[] = {
    {100, {150, 80, 220}}, {101, {60, 0, 0}},      {102, {150, 80, 220}}, {103, {180, 0, 0}},
    {110, {40, -30, 90}},  {111, {-50, 0, 0}},     {112, {20, -40, 60}},  {120, {60, -60, 30}},
    {121, {-90, 0, 0}},    {130, {30, 210, 0}},    {131, {20, 50, 80}},   {132, {200, 180, 240}},
    {133, {40, 200, 0}},   {134, {30, 220, 0}},    {135, {20, 160, 0}},   {140, {127, 63, 90}},
    {141, {60, 30, -100}}, {142, {200, 100, 127}}, {143, {90, 7, -127}},
};

class SameTest : public ::testing::TestWithParam<SameCase> {};

TEST_P(SameTest, PreviewEqualsBatchLine) {
    const SameCase& c = GetParam();
    const FilterDialogType row = FindFilterDialogType(c.type);
    Document dialogDoc;
    dialogDoc.surface = Photo(300, 240);
    // Kept so the test can check that the Test left the image alone and can hand the same pixels
    // to the batch run.
    const Bitmap original = dialogDoc.surface;

    // On 300 × 240 the region is x 70, y 33, 188 × 188: both offsets already leave room for the
    // whole box.
    const int offsetX = 70, offsetY = 33, box = 188;
    const FilterTestResult test =
        RunFilterTest(dialogDoc, row, c.sliders, c.sliders, offsetX, offsetY, box, box);
    ASSERT_TRUE(test.previewed);
    EXPECT_TRUE(dialogDoc.surface.SamePixels(original)) << "the Test changed the image";
    const PreviewRegion region = VisibleRegion(300, 240, offsetX, offsetY, box, box);
    ASSERT_EQ(test.after.Width(), region.width);
    ASSERT_EQ(test.after.Height(), region.height);
    // Without this check, an operation that did nothing would pass the equality below trivially.
    EXPECT_FALSE(test.after.SamePixels(Crop(original, region))) << "the preview changed nothing";

    // The line is built from the values the Test recorded, exactly as Apply would build it.
    const std::string line = BuildBatchLine(row, test.values);
    ASSERT_FALSE(line.empty());
    Document batchDoc;
    // A fresh document keeps the batch run apart from the dialog's document.
    batchDoc.surface = original;
    BatchHost host;
    BatchContext ctx{batchDoc, host};
    BatchLineParser parser;
    ASSERT_EQ(PerformBatchLine(line, parser, ctx), LineOutcome::Performed) << line;
    // The whole image is processed first and then cropped, so any effect the full image has on the
    // cropped pixels would show up here.
    EXPECT_TRUE(Crop(batchDoc.surface, region).SamePixels(test.after)) << line;

    // The same row and the same values, not merely the same pixels.
    const BatchInstruction ins = BatchLineParser().Parse(line);
    // The keyword parsed from the line must lead back to the preview's operation, so both paths
    // share one implementation.
    const Operation* op = FindOperation(ins.keyword);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op, PreviewOperation(row));
}

INSTANTIATE_TEST_SUITE_P(Types, SameTest, ::testing::ValuesIn(kSame),
                         [](const auto& info) { return "type" + std::to_string(info.param.type); });

// Zero previews the shift of its sliders and records "ZERO", which measures
// each image itself: at the starting positions (the measured shifts) the two
// agree on the same picture.
TEST(PreviewEqualsBatch, ZeroAtItsStartingPositions) {
    Document dialogDoc;
    dialogDoc.surface = Photo(300, 240);
    // Lift the blacks so Zero has something to take away.
    for (int y = 0; y < 240; ++y)
        for (int i = 0; i < 900; ++i)
            dialogDoc.surface.ScanLine(y)[i] =
                uint8_t(std::max<int>(dialogDoc.surface.ScanLine(y)[i], 37 + i % 3));
    const Bitmap original = dialogDoc.surface;
    Histograms hist;
    DoCalcHistogram(original, hist, true, false);
    // The measured shifts serve both as the slider positions and as the starting positions, as
    // when the dialog opens untouched.
    const std::array<int, 3> start = ZeroStartShifts(hist);
    // Guards against a vacuous pass: with zero shifts, the preview and the batch run would both
    // leave the picture unchanged.
    ASSERT_NE(start, (std::array<int, 3>{0, 0, 0}));

    const FilterDialogType row = FindFilterDialogType(113);
    const FilterTestResult test = RunFilterTest(dialogDoc, row, start, start, 0, 0, 188, 188);
    ASSERT_TRUE(test.previewed);
    const std::string line = BuildBatchLine(row, test.values);
    // Zero's line carries no values; the batch run measures the image again, so the two agree only
    // because the sliders sit at the measured shifts.
    EXPECT_EQ(line, "ZERO");
    Document batchDoc;
    batchDoc.surface = original;
    BatchHost host;
    BatchContext ctx{batchDoc, host};
    BatchLineParser parser;
    ASSERT_EQ(PerformBatchLine(line, parser, ctx), LineOutcome::Performed);
    EXPECT_TRUE(
        Crop(batchDoc.surface, VisibleRegion(300, 240, 0, 0, 188, 188)).SamePixels(test.after));
}

// Limit's line comes from Apply like every other ("LIMIT_ALL=" and the
// three tested values), not from the command; performed on the whole image it
// gives the preview's pixels.
TEST(PreviewEqualsBatch, LimitMatchesTheCommandsLine) {
    const char* keywords[] = {"LIMIT_ALL", "LIMIT_RED", "LIMIT_GRN", "LIMIT_BLU"};
    for (int i = 0; i < 4; ++i) {
        Document dialogDoc;
        dialogDoc.surface = Photo(200, 150);
        const Bitmap original = dialogDoc.surface;
        const FilterDialogType row = FindFilterDialogType(400 + i);
        const FilterTestResult test =
            RunFilterTest(dialogDoc, row, {40, 100, 210}, {0, 128, 255}, 5, 5, 188, 188);
        ASSERT_TRUE(test.previewed);
        const std::string line = BuildBatchLine(row, test.values);
        // The keywords follow the type: 400 + i picks ALL, RED, GRN or BLU.
        EXPECT_EQ(line, std::string(keywords[i]) + "=40,100,210");
        Document batchDoc;
        batchDoc.surface = original;
        BatchHost host;
        BatchContext ctx{batchDoc, host};
        BatchLineParser parser;
        ASSERT_EQ(PerformBatchLine(line, parser, ctx), LineOutcome::Performed);
        // Offset 5, 5 with a 188 box still fits inside 200 × 150 horizontally, and the height is
        // cut to 150.
        EXPECT_TRUE(
            Crop(batchDoc.surface, VisibleRegion(200, 150, 5, 5, 188, 188)).SamePixels(test.after))
            << line;
    }
}

// Types whose operation does not exist yet show the plain copy.
TEST(FilterTest, TypesWithoutAnOperationShowThePlainCopy) {
    for (int type : {151, 501, 510, 999}) {
        Document doc;
        doc.surface = Photo(100, 80);
        const FilterTestResult r = RunFilterTest(doc, FindFilterDialogType(type), {10, 20, 30},
                                                 {10, 20, 30}, 0, 0, 188, 188);
        // previewed false means the returned image is an unprocessed copy.
        EXPECT_FALSE(r.previewed) << type;
        // At 100 × 80 the image fits inside the 188 box, so the visible region is the whole image
        // and equals doc.surface.
        EXPECT_TRUE(r.after.SamePixels(doc.surface)) << type;
        // The tested value is still recorded even though nothing was previewed.
        EXPECT_EQ(doc.TestedValue, 10);
    }
}

// ---------------------------------------------------------------------------
// The visible part

struct RegionCase {
    const char* name;
    int imageW, imageH, offX, offY, boxW, boxH;
    PreviewRegion expected;
};

// Width and height are the box limited by the image, and the offset is clamped to 0..image − size.
// The far corner gives 6000 − 188 = 5812 and 4000 − 188 = 3812; the 50-pixel-high strip forces y
// to 0 and the height to 50.
const RegionCase kRegions[] = {
    {"small image whole", 100, 80, 0, 0, 188, 188, {0, 0, 100, 80}},
    {"large image at origin", 6000, 4000, 0, 0, 188, 188, {0, 0, 188, 188}},
    {"large image scrolled", 6000, 4000, 1000, 2000, 188, 188, {1000, 2000, 188, 188}},
    {"scrolled to the far corner", 6000, 4000, 5829, 3829, 188, 188, {5812, 3812, 188, 188}},
    {"wide strip", 1000, 50, 400, 10, 188, 188, {400, 0, 188, 50}},
    {"negative offset", 500, 500, -3, -9, 188, 188, {0, 0, 188, 188}},
    {"empty image", 0, 0, 0, 0, 188, 188, {0, 0, 0, 0}},
};

class RegionTest : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionTest, Visible) {
    const RegionCase& c = GetParam();
    const PreviewRegion r = VisibleRegion(c.imageW, c.imageH, c.offX, c.offY, c.boxW, c.boxH);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegionTest, ::testing::ValuesIn(kRegions), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(CopyRegion, TwentyFourBitCopiesThePixels) {
    const Bitmap image = Photo(50, 40);
    // The region reads x 10, y 5, width 20, height 30.
    const Bitmap part = CopyRegion24(image, {10, 5, 20, 30});
    ASSERT_EQ(part.Width(), 20);
    ASSERT_EQ(part.Height(), 30);
    ASSERT_EQ(part.Depth(), 24);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(part.PixelColor(x, y), image.PixelColor(x + 10, y + 5)) << x << "," << y;
}

TEST(CopyRegion, PaletteImageBecomesTwentyFourBit) {
    Bitmap image(16, 16, 8);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.SetPixelIndex(x, y, (x * 16 + y) & 0xFF);
    const Bitmap part = CopyRegion24(image, {2, 3, 10, 10});
    // The copy is widened to 24 bits, and each pixel keeps the colour its palette entry gave.
    ASSERT_EQ(part.Depth(), 24);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(part.PixelColor(x, y), image.PixelColor(x + 2, y + 3));
}

// ---------------------------------------------------------------------------
// Reset, pick, curve

TEST(Reset, MaskTypesGoToBand100Mask99) {
    // The mask types reset sliders 1 and 2 to 100 and 99 but keep slider 3. Other types return the
    // positions unchanged.
    for (int type : {501, 502, 503, 531})
        EXPECT_EQ(ResetPositions(FindFilterDialogType(type), {3, 4, 5}),
                  (std::array<int, 3>{100, 99, 5}))
            << type;
    for (int type : {100, 140, 230, 510, 520})
        EXPECT_EQ(ResetPositions(FindFilterDialogType(type), {3, 4, 5}),
                  (std::array<int, 3>{3, 4, 5}))
            << type;
}

struct PickCase {
    int type;
    uint32_t colour;
    std::string text;
    std::optional<int> slider1;
};

// Type 140 sets slider 1 to (max + min) / 2 of the colour: (255 + 0) / 2 = 127, and (0x80 + 0x20)
// / 2 = 80 for 0x408020. Types 141..143 take the red, green or blue byte. The other types leave
// slider 1 unset.
const PickCase kPicks[] = {
    {140, 0xFF0000, "H=0 L=1800 S=3600", 127},
    {140, 0x408020, "", (0x80 + 0x20) / 2},
    {141, 0x408020, "", 0x40},
    {142, 0x408020, "", 0x80},
    {143, 0x408020, "", 0x20},
    {150, 0xFF0000, "H=0 L=1800 S=3600", std::nullopt},
    {151, 0x00FF00, "H=1200 L=1800 S=3600", std::nullopt},
    {160, 0x808080, "H=2400 L=1807 S=0", std::nullopt},
};

class PickTest : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickTest, Colour) {
    const PickCase& c = GetParam();
    Document doc;
    const PickResult p = PickColour(doc, FindFilterDialogType(c.type), c.colour);
    EXPECT_EQ(p.colour, c.colour);
    // The text colour is the colour's complement, so the text stays readable on the swatch.
    EXPECT_EQ(p.textColour, 0xFFFFFF ^ c.colour);
    if (!c.text.empty()) {
        EXPECT_EQ(p.text, c.text);
    }
    EXPECT_EQ(p.slider1, c.slider1);
    const HlsColor hls =
        RgbToHls(int(c.colour >> 16), int(c.colour >> 8 & 0xFF), int(c.colour & 0xFF));
    EXPECT_EQ(doc.PickedHue, hls.H);
    EXPECT_EQ(doc.PickedLum, hls.L);
    EXPECT_EQ(doc.PickedSat, hls.S);
    EXPECT_EQ(p.text, "H=" + std::to_string(hls.H) + " L=" + std::to_string(hls.L) +
                          " S=" + std::to_string(hls.S));
    // Picking also stores the raw red, green and blue bytes as the three filter values.
    EXPECT_EQ(doc.FilterValue1, int(c.colour >> 16));
    EXPECT_EQ(doc.FilterValue2, int(c.colour >> 8 & 0xFF));
    EXPECT_EQ(doc.FilterValue3, int(c.colour & 0xFF));
}

INSTANTIATE_TEST_SUITE_P(Cases, PickTest, ::testing::ValuesIn(kPicks));

TEST(Curve, EqCurveShowsTheTestsMaps) {
    for (int type = 140; type <= 143; ++type) {
        Document doc;
        const FilterDialogType row = FindFilterDialogType(type);
        const std::array<int, 3> sliders = {100, 40, 90};
        // Sliders 1 and 3 are written to FilterValue1 and 3, as a Test would write them.
        EXPECT_EQ(PrepareCurve(doc, row, sliders), "Parametric EQ Curve");
        EXPECT_EQ(doc.FilterValue1, 100);
        EXPECT_EQ(doc.FilterValue3, 90);
        // The maps a Test with these sliders builds.
        ChannelMaps expected;
        Bitmap empty;
        // An empty bitmap builds only the maps. Type 140 covers all channels; 141..143 select
        // channel 0, 1 or 2.
        ApplyParametricEq(empty, expected, 100, 40, 90, type == 140 ? kAllChannels : type - 141);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(doc.histograms.HistRed[size_t(i)], expected.RedMap[size_t(i)]) << type;
            ASSERT_EQ(doc.histograms.HistGreen[size_t(i)], expected.GreenMap[size_t(i)]) << type;
            ASSERT_EQ(doc.histograms.HistBlue[size_t(i)], expected.BlueMap[size_t(i)]) << type;
            // The histogram arrays are replaced by the maps, and luma becomes the identity line.
            ASSERT_EQ(doc.histograms.HistLuma[size_t(i)], i);
        }
        // The curve is not the identity: the EQ lifts around its centre.
        EXPECT_GT(doc.histograms.HistRed[100] + doc.histograms.HistGreen[100] +
                      doc.histograms.HistBlue[100],
                  300);
    }
}

TEST(Curve, OtherTypesKeepTheCommandsHistogram) {
    Document doc;
    doc.histograms.HistRed[10] = 77;
    EXPECT_EQ(PrepareCurve(doc, FindFilterDialogType(110), {5, 6, 7}),
              "Histogram [Unmodified image]");
    // The command's histogram survives, but the maps are reset to identity and the sliders still
    // reach the filter values (slider 2 → FilterValue2 = 6).
    EXPECT_EQ(doc.histograms.HistRed[10], 77);
    EXPECT_EQ(doc.maps.RedMap[200], 200); // ResetMaps
    EXPECT_EQ(doc.FilterValue2, 6);
}

// ---------------------------------------------------------------------------
// What a command opens the dialog with

struct SetupCase {
    int type;
    std::string_view title;
    bool separateGroups;
    FilterSliderSetup slider1;
    FilterSliderSetup slider2;
    std::string_view lowLabel;
    std::string_view highLabel;
};

// Measured on a picture where no run of levels is crowded, so the levels start
// at 0 and 255 and Zero's shifts at 0.
const SetupCase kSetups[] = {
    {100,
     "Adjust Gamma (1/100)",
     false,
     {1, 500, 100, 10, 1},
     {1, 500, 100, 10, 1},
     "1 (dark)",
     "500 (bright)"},
    {101,
     "Adjust Gamma (1/100)",
     false,
     {1, 500, 100, 10, 1},
     {1, 500, 100, 10, 1},
     "1 (dark)",
     "500 (bright)"},
    {102,
     "Supress Gamma (1/100)",
     false,
     {1, 500, 100, 10, 1},
     {1, 500, 100, 10, 1},
     "1 (bright)",
     "500 (dark)"},
    {103,
     "Saturation  Gamma (1/100)",
     false,
     {1, 500, 100, 10, 1},
     {1, 500, 100, 10, 1},
     "1 (less)",
     "500 (more)"},
    {111,
     "Adjust Brightness",
     false,
     {-127, 127, 0, 8, 1},
     {-127, 127, 0, 8, 1},
     "-127 (less)",
     "+127 (more)"},
    {113,
     "Adjust Brightness (by Shifting)",
     false,
     {-127, 127, 0, 8, 1},
     {-127, 127, 0, 8, 1},
     "-127 (less)",
     "+127 (more)"},
    {121,
     "Adjust Contrast",
     false,
     {-127, 127, 0, 8, 1},
     {-127, 127, 0, 8, 1},
     "-127 (less)",
     "+127 (more)"},
    {130,
     "Enhance Shadows/Highlights (Global)",
     true,
     {0, 255, 0, 8, 1},
     {0, 255, 255, 8, 1},
     "0 (less)",
     "255 (more)"},
    {132,
     "Enhance Highlights (RGB)",
     false,
     {0, 255, 255, 8, 1},
     {0, 255, 255, 8, 1},
     "0 (more)",
     "255 (less)"},
    {134,
     "Supress Shadows/Highlights (Lighting)",
     true,
     {0, 255, 0, 8, 1},
     {0, 255, 255, 8, 1},
     "0 (less)",
     "255 (more)"},
    {141,
     "Parametric Equalizer [Red channel]",
     true,
     {0, 255, 127, 8, 1},
     {7, 127, 63, 8, 1},
     "0 (dark)",
     "255 (bright)"},
    {402,
     "Limit Intensities (Green)",
     true,
     {0, 255, 0, 8, 1},
     {0, 255, 128, 8, 1},
     "0 (less)",
     "255 (more)"},
};

// Compares every field, so a difference in step sizes fails as surely as a wrong position.
bool SameSlider(const FilterSliderSetup& a, const FilterSliderSetup& b) {
    return a.minimum == b.minimum && a.maximum == b.maximum && a.position == b.position &&
           a.largeStep == b.largeStep && a.smallStep == b.smallStep;
}

class SetupTest : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SetupTest, TitleAndSliders) {
    const SetupCase& c = GetParam();
    Document doc;
    doc.surface = Photo(40, 1); // 40 pixels: no level counts more than 48
    const FilterDialogSetup setup = PrepareFilterDialog(doc, c.type);
    ASSERT_NE(setup.operation, nullptr);
    // The setup must carry the same operation object that DialogOperation gives for this type.
    EXPECT_EQ(setup.operation, DialogOperation(c.type));
    EXPECT_EQ(setup.title, c.title);
    EXPECT_EQ(setup.param.dialogType, c.type);
    EXPECT_EQ(setup.param.separateGroups, c.separateGroups);
    EXPECT_TRUE(SameSlider(setup.param.slider1, c.slider1)) << setup.param.slider1.position;
    EXPECT_TRUE(SameSlider(setup.param.slider2, c.slider2)) << setup.param.slider2.position;
    EXPECT_EQ(setup.param.endLabels[0], c.lowLabel);
    EXPECT_EQ(setup.param.endLabels[1], c.highLabel);
}

INSTANTIATE_TEST_SUITE_P(Types, SetupTest, ::testing::ValuesIn(kSetups),
                         [](const auto& info) { return "type" + std::to_string(info.param.type); });

TEST(DialogSetup, TypesWithoutAnOperationMeasureNothing) {
    for (int type : {998, 999}) {
        Document doc;
        doc.surface = Photo(20, 20);
        doc.histograms.HistRed[5] = 77;
        const FilterDialogSetup setup = PrepareFilterDialog(doc, type);
        EXPECT_EQ(setup.operation, nullptr) << type;
        // No measurement ran, so the planted histogram value is untouched, and there is no
        // operation to run.
        EXPECT_EQ(doc.histograms.HistRed[5], 77) << type;
        EXPECT_FALSE(RunDialogOperation(doc, type, doc.surface)) << type;
    }
    Document doc;
    // The title comes even for an empty document.
    EXPECT_EQ(PrepareFilterDialog(doc, 999).title, "JPEG Compression Wizard");
}

// The starting positions come from what the command measured: Zero's sliders
// at minus the darkest crowded level, Enhance's at the crowded ends.
TEST(DialogSetup, StartingPositionsFromTheHistogram) {
    Document doc;
    doc.surface = Bitmap(20, 10, 24); // 200 pixels of (20, 60, 100), 100 of them (200, 220, 240)
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            uint8_t* p = doc.surface.ScanLine(y) + 3 * x;
            const bool light = y >= 5;
            // Byte 2 is red and byte 0 is blue. Rows 0..4 are dark (20, 60, 100) and rows 5..9
            // light (200, 220, 240), 100 pixels each.
            p[2] = light ? 200 : 20;
            p[1] = light ? 220 : 60;
            p[0] = light ? 240 : 100;
        }
    const TFilterDlgParam zero = PrepareFilterDialog(doc, 113).param;
    // Each channel's darkest level holds 100 pixels, so the positions are −20, −60 and −100.
    EXPECT_EQ(zero.slider1.position, -20);
    EXPECT_EQ(zero.slider2.position, -60);
    EXPECT_EQ(zero.slider3.position, -100);
    EXPECT_TRUE(zero.separateGroups);

    Histograms expected;
    DoCalcHistogram(doc.surface, expected, false, false);
    // The expectation reuses the same measurement functions instead of hard-coding the levels.
    const LevelRange levels = EnhanceStartLevels(expected, false);
    const TFilterDlgParam enhance = PrepareFilterDialog(doc, 130).param;
    EXPECT_EQ(enhance.slider1.position, levels.low);
    EXPECT_EQ(enhance.slider2.position, levels.high);
    const TFilterDlgParam highlights = PrepareFilterDialog(doc, 132).param;
    // Highlights starts sliders 1 and 3 at the high level, where Enhance starts slider 2 there.
    EXPECT_EQ(highlights.slider1.position, levels.high);
    EXPECT_EQ(highlights.slider3.position, levels.high);
}

// Limit and Enhance Saturation start from clean maps; Gamma measures nothing
// and leaves the maps of the command before.
TEST(DialogSetup, MapsResetOnlyWhereTheCommandResetsThem) {
    for (const auto& [type, reset] :
         {std::pair{400, true}, {135, true}, {100, false}, {130, false}}) {
        Document doc;
        doc.surface = Photo(30, 20);
        doc.maps.RedMap[10] = 99;
        PrepareFilterDialog(doc, type);
        // RedMap[10] == 10 means the map was reset to identity; otherwise the planted 99 survives.
        EXPECT_EQ(doc.maps.RedMap[10] == 10, reset) << type;
    }
}

// After Apply the command runs the type's operation on the whole image with
// the tested values: for Zero that is the shift of its sliders, not a new
// measurement.
TEST(DialogSetup, ApplyRunsTheTestedValues) {
    Document doc;
    doc.surface = Photo(60, 40);
    const Bitmap original = doc.surface;
    SetTestFilterValues(doc, FindFilterDialogType(113), {-5, 10, 20});
    // RunDialogOperation works from the filter values the Test wrote, so it shifts by −5, 10, 20.
    ASSERT_TRUE(RunDialogOperation(doc, 113, doc.surface));
    Bitmap expected = original;
    ChannelMaps maps;
    ApplyShift(expected, maps, -5, 10, 20);
    EXPECT_TRUE(doc.surface.SamePixels(expected));
    // FilterValue3 is still 20 afterwards, so the image was not measured again.
    EXPECT_EQ(doc.FilterValue3, 20);
}

} // namespace
} // namespace lumara
