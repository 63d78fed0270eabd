// The filter rows of the operation table: their arguments, the batch lines
// that run them, and the dialog's preview, which must equal the same part of
// the picture after Apply, at the borders as well as inside.

#include "processing/filters/NeighbourhoodFilters.h"

#include "../lut/TestImages.h"
#include "batch/language/BatchKeywords.h"
#include "document/Document.h"
#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/operations/Operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lumara {
namespace {

using testing::NoiseImage;

// Expected first-slider settings of one operation row: slider range, remembered start, the range a
// batch line accepts, large step, end labels, busy text and title.
struct ArgumentCase {
    const char* keyword;
    int min, max, initial, batchMin, batchMax, largeStep;
    const char* low;
    const char* high;
    const char* busy;
    const char* title;
};

// Sliders, remembered starting positions and the batch ranges of each row.
const ArgumentCase kArguments[] = {
    {"GAUSSIAN", 1, 255, 192, 1, 255, 16, "1 (weak)", "255 (strong)", "Blurring ...",
     "Set Smoothing (Gaussian) effect to"},
    {"OUTLIER", 1, 255, 255, 1, 255, 16, "1 (weak)", "255 (strong)", "Cleaning ...",
     "Set Outlier effect to"},
    {"DEFOCUS", 1, 255, 112, 1, 255, 16, "1 (weak)", "255 (strong)", "Defocusing ...",
     "Set Smoothing (Defocus) effect to"},
    {"SOFTEN", 1, 10, 7, 1, 10, 1, "1 (weak)", "10 (strong)", "Softening ...",
     "Set Soften (Low Pass) effect to"},
    {"DESPECKLE", 1, 9, 4, 1, 9, 1, "1 (weak)", "9 (strong)", "Cleaning ...",
     "Set Despeckle (Median) effect to"},
    {"UNSPOT", -8, 8, -7, -127, 127, 1, "-8 pepper", "+8 salt", "Cleaning ...",
     "Set Spot Remover to clean"},
    {"MEANREMOVAL", 1, 8, 4, 1, 8, 1, "1 (weak)", "8 (strong)", "Sharpening ...",
     "Set Sharpening (Mean Removal) effect to"},
    {"HIGHPASSMEDIUM", 1, 4, 3, 1, 4, 1, "1 (weak)", "4 (strong)", "Sharpening ...",
     "Set Sharpening (Medium High Pass) effect to"},
    {"HIGHPASSLIGHT", 1, 4, 3, 1, 4, 1, "1 (weak)", "4 (strong)", "Sharpening ...",
     "Set Sharpening (Light High Pass) effect to"},
    {"CLEAN", 1, 255, 240, 0, 255, 16, "1 (weak)", "255 (strong)", "Cleaning mask ...",
     "Set Cleaning Mask effect to"},
    {"UNSHARPMASK", 1, 255, 160, 0, 255, 16, "1 (weak)", "255 (strong)", "Unsharp mask ...",
     "Set UnSharp Mask effect to"},
};

class ArgumentTable : public ::testing::TestWithParam<ArgumentCase> {};

// Finds the row by its batch keyword; each row's small step must be 1.
TEST_P(ArgumentTable, FirstSlider) {
    const ArgumentCase& c = GetParam();
    const Operation* op = FindOperation(c.keyword);
    ASSERT_NE(op, nullptr) << c.keyword;
    const OperationArgument& a = op->params[0];
    EXPECT_EQ(a.min, c.min);
    EXPECT_EQ(a.max, c.max);
    EXPECT_EQ(a.initial, c.initial);
    EXPECT_EQ(a.batchMin, c.batchMin);
    EXPECT_EQ(a.batchMax, c.batchMax);
    EXPECT_EQ(a.largeStep, c.largeStep);
    EXPECT_EQ(a.smallStep, 1);
    EXPECT_EQ(a.lowLabel, c.low);
    EXPECT_EQ(a.highLabel, c.high);
    EXPECT_EQ(op->busyText, c.busy);
    EXPECT_EQ(op->title, c.title);
}

// One test per row of kArguments, named by its index.
INSTANTIATE_TEST_SUITE_P(Filters, ArgumentTable, ::testing::ValuesIn(kArguments));

// Only CLEAN and UNSHARPMASK have a second slider; its batch minimum is 0, and the two sliders are
// labelled &Filter and &Effect.
TEST(FilterRows, SecondSliderIsTheStrength) {
    const std::pair<const char*, int> strengths[] = {{"CLEAN", 64}, {"UNSHARPMASK", 48}};
    for (const auto& [keyword, initial] : strengths) {
        const Operation* op = FindOperation(keyword);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->paramCount, 2);
        EXPECT_EQ(op->params[1].initial, initial);
        EXPECT_EQ(op->params[1].batchMin, 0);
        EXPECT_EQ(op->params[1].label, "&Effect");
        EXPECT_EQ(op->params[0].label, "&Filter");
    }
}

// ---- a batch line does what the filter function does

struct LineCase {
    // The batch line as typed, with its arguments.
    const char* line;
    // The direct filter call whose pixels the line must reproduce.
    std::function<void(Bitmap&)> direct;
};

const std::vector<LineCase>& LineCases() {
    // Some lines translate their value. GAUSSIAN=200 passes threshold 55 and DEFOCUS=112 passes
    // 143, each 255 less the value, and UNSHARPMASK=160 passes 95, while CLEAN=240 passes 240
    // unchanged. UNSPOT=100 expects an untouched picture, since MedianOf replaces only bytes above
    // 4 x 100 = 400, which no byte reaches.
    static const std::vector<LineCase> cases = {
        {"GAUSSIAN=200", [](Bitmap& b) { GaussianBlur3x3(b, 55, false, 9); }},
        {"OUTLIER=250", [](Bitmap& b) { GaussianBlur3x3(b, 5, true, 8); }},
        {"DEFOCUS=112", [](Bitmap& b) { DeFocus(b, 143); }},
        {"SOFTEN=3", [](Bitmap& b) { Soften(b, 3); }},
        {"DESPECKLE=5", [](Bitmap& b) { Median(b, 5, 0); }},
        {"UNSPOT=-3", [](Bitmap& b) { Median(b, 1, -3); }},
        {"UNSPOT=100", [](Bitmap&) {}},
        {"MEANREMOVAL=6", [](Bitmap& b) { MeanRemoval(b, 6); }},
        {"HIGHPASSMEDIUM=2", [](Bitmap& b) { HighPassMedium(b, 2); }},
        {"HIGHPASSLIGHT=4", [](Bitmap& b) { HighPassLight(b, 4); }},
        {"CLEAN=240,64", [](Bitmap& b) { SharpGaussianBlur5x5(b, 240, 64); }},
        {"UNSHARPMASK=160,48", [](Bitmap& b) { UnSharpGaussianBlur5x5(b, 95, 48); }},
        {"UNSHARPMASK=0,255", [](Bitmap& b) { UnSharpGaussianBlur5x5(b, 255, 255); }},
        {"DESCREEN_LIGHT", [](Bitmap& b) { Soften(b, 7); }},
        {"DESCREEN_MEDIUM", [](Bitmap& b) { DeScreen5x5(b, 0); }},
        {"DESCREEN_STRONG", [](Bitmap& b) { DeScreen5x5(b, 1); }},
        {"DESCREEN_HIGH", [](Bitmap& b) { DeScreen5x5(b, 2); }},
        {"ENRICH", [](Bitmap& b) { Enrich(b); }},
        {"DELACE", [](Bitmap& b) { DeLace(b); }},
    };
    return cases;
}

class Lines : public ::testing::TestWithParam<size_t> {};

TEST_P(Lines, PerformTheFilter) {
    const LineCase& c = LineCases()[GetParam()];
    Document doc;
    // At 23x17 the noise leaves border rows and columns around both the 3x3 and the 5x5 windows.
    doc.surface = NoiseImage(23, 17, 3);
    Bitmap expected = doc.surface;
    c.direct(expected);
    BatchHost host;
    BatchContext ctx{doc, host};
    BatchLineParser parser;
    // The line must report Performed before its pixels are worth comparing.
    ASSERT_EQ(PerformBatchLine(c.line, parser, ctx), LineOutcome::Performed) << c.line;
    EXPECT_TRUE(doc.surface.SamePixels(expected)) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Filters, Lines, ::testing::Range<size_t>(0, LineCases().size()));

// Each line is one step outside its row's batch range: GAUSSIAN below 1, SOFTEN above 10, UNSPOT
// above 127, CLEAN's first value above 255, UNSHARPMASK's second below 0. CheckBatchLine only
// classifies the line; no document is involved.
TEST(FilterRows, OutOfRangeLinesDoNothing) {
    for (const char* line : {"GAUSSIAN=0", "SOFTEN=11", "DESPECKLE=10", "HIGHPASSLIGHT=5",
                             "MEANREMOVAL=9", "UNSPOT=128", "CLEAN=256,1", "UNSHARPMASK=1,-1"}) {
        BatchLineParser parser;
        EXPECT_EQ(CheckBatchLine(line, parser), LineOutcome::OutOfRange) << line;
    }
}

// ---- preview == Apply == batch line, at the borders and inside

struct PreviewCase {
    // The dialog row type, the slider positions handed to the Test, and the batch line those
    // values must build.
    int type;
    std::array<int, 3> sliders;
    std::string line;
};

const PreviewCase kPreviews[] = {
    {1, {200, 0, 0}, "OUTLIER=200"},       {3, {2, 0, 0}, "SOFTEN=2"},
    {4, {9, 0, 0}, "DESPECKLE=9"},         {30, {255, 0, 0}, "GAUSSIAN=255"},
    {31, {1, 0, 0}, "DEFOCUS=1"},          {32, {8, 0, 0}, "MEANREMOVAL=8"},
    {33, {1, 0, 0}, "HIGHPASSMEDIUM=1"},   {34, {3, 0, 0}, "HIGHPASSLIGHT=3"},
    {36, {5, 0, 0}, "UNSPOT=5"},           {230, {250, 200, 0}, "UNSHARPMASK=250,200"},
    {231, {255, 255, 0}, "CLEAN=255,255"},
};

class Preview : public ::testing::TestWithParam<PreviewCase> {};

// Cuts the previewed region out of a 24-bit picture so it can be compared with the Test's output.
Bitmap Crop(const Bitmap& b, const PreviewRegion& r) {
    return CopyRegion24(b, r);
}

TEST_P(Preview, EqualsTheAppliedPictureThere) {
    const PreviewCase& c = GetParam();
    const FilterDialogType row = FindFilterDialogType(c.type);
    ASSERT_NE(PreviewOperation(row), nullptr) << c.type;
    // The preview box is 192 square on a 300x240 picture; the noise seed is the row type, so each
    // row sees different pixels.
    const int w = 300, h = 240, box = 192;
    const Bitmap original = NoiseImage(w, h, uint32_t(c.type));
    // Top left, inside, bottom right (offsets past the end are moved back).
    const std::pair<int, int> offsets[] = {{0, 0}, {50, 20}, {500, 500}, {108, 0}};
    for (const auto& [ox, oy] : offsets) {
        Document doc;
        doc.surface = original;
        // Runs the dialog's Test with the box at (ox,oy); test.after holds the filtered region,
        // and test.values holds the values the Test settled on.
        const FilterTestResult test =
            RunFilterTest(doc, row, c.sliders, c.sliders, ox, oy, box, box);
        ASSERT_TRUE(test.previewed);
        // The Test must filter a copy and leave the document's picture alone.
        EXPECT_TRUE(doc.surface.SamePixels(original)) << "the Test changed the picture";
        EXPECT_EQ(BuildBatchLine(row, test.values), c.line);

        // Apply: the command runs the type's operation with the tested values.
        Document applied;
        applied.surface = original;
        // Apply reads the values the Test left in the document, so both are carried over before
        // running the row's operation.
        applied.TestedValue = doc.TestedValue;
        applied.FilterValue2 = doc.FilterValue2;
        ASSERT_TRUE(RunDialogOperation(applied, c.type, applied.surface));

        Document batch;
        batch.surface = original;
        BatchHost host;
        BatchContext ctx{batch, host};
        BatchLineParser parser;
        ASSERT_EQ(PerformBatchLine(c.line, parser, ctx), LineOutcome::Performed);
        // Apply and the batch line must agree across the whole picture, not just the preview box.
        EXPECT_TRUE(applied.surface.SamePixels(batch.surface)) << c.line;

        // The box's rectangle after out-of-range offsets are moved back.
        const PreviewRegion region = VisibleRegion(w, h, ox, oy, box, box);
        EXPECT_TRUE(Crop(applied.surface, region).SamePixels(test.after))
            << c.line << " at " << ox << "," << oy;
        // Fails if the preview merely copied the region unfiltered.
        EXPECT_FALSE(Crop(original, region).SamePixels(test.after)) << "nothing previewed";
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, Preview, ::testing::ValuesIn(kPreviews));

} // namespace
} // namespace lumara
