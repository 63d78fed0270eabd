// The selection's geometry in picture pixels: drags at every zoom and in fit
// mode, drawing back, the Mask and Grid proposals, the CROP fields, and the
// copy, paste and crop of the selected pixels.
#include "document/Selection.h"
#include "batch/language/BatchKeywords.h"
#include "document/Document.h"

#include <gtest/gtest.h>

using namespace lumara;

namespace {

Bitmap Numbered(int w, int h) {
    Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + size_t(x) * 3;
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x * 7 + y * 13);
        }
    return b;
}

uint32_t At(const Bitmap& b, int x, int y) {
    return b.PixelColor(x, y);
}

} // namespace

struct DragCase {
    ViewScale scale;
    int ax, ay, bx, by;
    std::optional<TRect> expected;
};

class SelectionDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(SelectionDrag, SelectsThePicturePixelsUnderTheFrame) {
    const DragCase& c = GetParam();
    EXPECT_EQ(SelectionFromDrag(c.ax, c.ay, c.bx, c.by, c.scale), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Zooms, SelectionDrag,
    ::testing::Values(
        // 200 percent: view pixels 10..50 show picture pixels 5..25.
        DragCase{{100, 100, 200, 200}, 10, 10, 50, 30, TRect{5, 5, 26, 16}},
        // Any corner order.
        DragCase{{100, 100, 200, 200}, 50, 30, 10, 10, TRect{5, 5, 26, 16}},
        // 100 percent: inclusive view frame, exclusive picture edges.
        DragCase{{100, 100, 100, 100}, 10, 10, 50, 30, TRect{10, 10, 51, 31}},
        // 25 percent: one view pixel shows four picture pixels.
        DragCase{{400, 400, 100, 100}, 10, 10, 50, 30, TRect{40, 40, 204, 124}},
        // 300 percent.
        DragCase{{100, 100, 300, 300}, 0, 0, 29, 29, TRect{0, 0, 10, 10}},
        // Fit at 1:10 keeps the far edge in the picture.
        DragCase{{4000, 3000, 400, 300}, 266, 10, 399, 299, TRect{2660, 100, 4000, 3000}},
        // A drag leaving the frame stops at its edge; negative positions too.
        DragCase{{100, 100, 100, 100}, -20, -5, 500, 500, TRect{0, 0, 100, 100}},
        // 3 view pixels across is a click, not a selection.
        DragCase{{100, 100, 100, 100}, 0, 0, 3, 10, std::nullopt},
        DragCase{{100, 100, 100, 100}, 0, 0, 10, 3, std::nullopt},
        // No picture.
        DragCase{{0, 0, 100, 100}, 0, 0, 50, 50, std::nullopt}));

struct ViewCase {
    ViewScale scale;
    TRect selection;
    TRect view;
};

class SelectionView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(SelectionView, DrawsOverExactlyTheSelectedPixels) {
    const ViewCase& c = GetParam();
    EXPECT_EQ(SelectionToView(c.selection, c.scale), c.view);
}

INSTANTIATE_TEST_SUITE_P(
    Zooms, SelectionView,
    ::testing::Values(ViewCase{{100, 100, 200, 200}, {5, 5, 26, 16}, {10, 10, 52, 32}},
                      ViewCase{{400, 400, 100, 100}, {41, 40, 203, 124}, {10, 10, 51, 31}},
                      ViewCase{{4000, 3000, 400, 300}, {2666, 0, 4000, 3000}, {266, 0, 400, 300}}));

TEST(SelectionView, RoundTripAtEveryZoomKeepsThePictureRectangle) {
    // What is drawn, dragged again edge to edge, gives the same selection:
    // nothing drifts between the picture and the view.
    for (const ViewScale s : {ViewScale{4000, 3000, 400, 300}, ViewScale{400, 300, 100, 75},
                              ViewScale{400, 300, 400, 300}, ViewScale{400, 300, 1200, 900}}) {
        const int step = std::max(1, s.pictureWidth / s.viewWidth);
        const TRect pick{7 * step, 5 * step, 80 * step, 60 * step};
        const TRect v = SelectionToView(pick, s);
        EXPECT_EQ(SelectionFromDrag(v.Left, v.Top, v.Right - 1, v.Bottom - 1, s), pick)
            << s.pictureWidth << " in " << s.viewWidth;
    }
}

TEST(SelectionClamp, KeepsOnlyWhatLiesInThePicture) {
    EXPECT_EQ(ClampSelection({-5, -7, 20, 30}, 100, 100), (TRect{0, 0, 20, 30}));
    EXPECT_EQ(ClampSelection({50, 60, 10, 5}, 100, 100), (TRect{10, 5, 50, 60}));
    EXPECT_EQ(ClampSelection({90, 90, 500, 500}, 100, 100), (TRect{90, 90, 100, 100}));
    EXPECT_EQ(ClampSelection({100, 0, 120, 10}, 100, 100), std::nullopt);
    EXPECT_EQ(ClampSelection({-20, -20, -1, -1}, 100, 100), std::nullopt);
}

TEST(SelectionMask, ProposesTheLastSelectionOrTheWholePicture) {
    const MaskProposal none = ProposeMask(std::nullopt, 640, 480);
    EXPECT_EQ((std::array{none.left, none.top, none.width, none.height}),
              (std::array{0, 0, 640, 480}));
    const MaskProposal last = ProposeMask(TRect{10, 20, 110, 220}, 640, 480);
    EXPECT_EQ((std::array{last.left, last.top, last.width, last.height}),
              (std::array{10, 20, 100, 200}));
    // A selection kept from a larger picture is not proposed.
    const MaskProposal stale = ProposeMask(TRect{10, 20, 700, 220}, 640, 480);
    EXPECT_EQ(stale.width, 640);
}

TEST(SelectionMask, TypedSizesStopAtThePictureEdge) {
    EXPECT_EQ(MaskSelection(10, 20, 100, 200, 640, 480), (TRect{10, 20, 110, 220}));
    // Width proposed and taken back unchanged selects the same pixels.
    EXPECT_EQ(MaskSelection(0, 0, 640, 480, 640, 480), (TRect{0, 0, 640, 480}));
    EXPECT_EQ(MaskSelection(600, 400, 100, 100, 640, 480), (TRect{600, 400, 640, 480}));
    EXPECT_EQ(MaskSelection(-10, -10, 30, 30, 640, 480), (TRect{0, 0, 20, 20}));
    EXPECT_EQ(MaskSelection(2147483000, 0, 2000, 10, 640, 480), std::nullopt);
    EXPECT_EQ(MaskSelection(10, 10, 0, 10, 640, 480), std::nullopt);
}

TEST(SelectionGrid, CellsAreWholeDivisionsOfThePicture) {
    const GridCellSize cell = GridCell(1000, 750, 3, 2);
    EXPECT_EQ(cell.width, 333);
    EXPECT_EQ(cell.height, 375);
    EXPECT_EQ(GridSelection(1000, 750, 3, 2, 2, 1), (TRect{666, 375, 999, 750}));
    EXPECT_EQ(GridSelection(1000, 750, 3, 2, 0, 0), (TRect{0, 0, 333, 375}));
    EXPECT_EQ(GridSelection(1000, 750, 3, 2, 3, 0), std::nullopt);
    EXPECT_EQ(GridSelection(2, 2, 4, 4, 0, 0), std::nullopt); // cells of no pixels
    EXPECT_EQ(GridCaption(cell, 333, 0), "Grid Select 333x375  Left=333  Top=0");
}

struct CropCase {
    TRect rect;
    const char* line;
};

class CropFieldsTable : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropFieldsTable, WritesAndReadsBackTheSameRectangle) {
    const CropCase& c = GetParam();
    EXPECT_EQ(CropLine(c.rect), c.line);
    const std::string line = c.line;
    const std::optional<CropFields> f = ParseCropFields(line.substr(5));
    ASSERT_TRUE(f);
    EXPECT_EQ(DecodeCrop(*f), c.rect);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CropFieldsTable,
    ::testing::Values(CropCase{{5, 5, 26, 16}, "CROP=327685,1048602"},
                      // From top 32768 the fields no longer fit 32 bits.
                      CropCase{{10, 32768, 20, 40000}, "CROP=2147483658,2621440020"},
                      CropCase{{0, 100000, 65535, 100001}, "CROP=6553600000,6553731071"},
                      // A right edge of 65536 (a picture that wide, fully selected).
                      CropCase{{0, 0, 65536, 1}, "CROP=0,131072"}));

TEST(CropFieldsTable, RefusesWhatIsNotARectangle) {
    EXPECT_EQ(ParseCropFields("12"), std::nullopt);
    EXPECT_EQ(ParseCropFields("12,x"), std::nullopt);
    EXPECT_EQ(ParseCropFields("12,34 "), std::nullopt);
    EXPECT_EQ(ParseCropFields("99999999999999999999,1"), std::nullopt);
    EXPECT_EQ(DecodeCrop({-1, 100}), std::nullopt);
    EXPECT_EQ(DecodeCrop({65536 * 5 + 10, 65536 * 5 + 20}), std::nullopt); // no height
    EXPECT_EQ(DecodeCrop({65536 + 30, 65536 * 5 + 20}), std::nullopt);     // right before left
}

struct FitCase {
    TRect r;
    bool fits;
};

class CropFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(CropFit, NeedsTheRectangleInsideThePicture) {
    EXPECT_EQ(CropFitsPicture(GetParam().r, 100, 80), GetParam().fits);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, CropFit,
    ::testing::Values(FitCase{{0, 0, 100, 80}, true}, FitCase{{99, 79, 100, 80}, true},
                      FitCase{{0, 0, 101, 80}, false}, FitCase{{0, 0, 100, 81}, false},
                      FitCase{{-1, 0, 10, 10}, false}, FitCase{{10, 10, 10, 20}, false},
                      FitCase{{10, 20, 20, 20}, false}));

TEST(SelectionPixels, CopyPasteAndCropReachTheSamePixels) {
    const Bitmap picture = Numbered(60, 40);
    const TRect sel{7, 5, 31, 22};
    const Bitmap copied = CopySelectionPixels(picture, sel);
    ASSERT_EQ(copied.Width(), 24);
    ASSERT_EQ(copied.Height(), 17);
    Bitmap cropped = picture;
    CropToRectangle(cropped, sel);
    EXPECT_TRUE(cropped.SamePixels(copied));
    EXPECT_EQ(At(copied, 0, 0), At(picture, 7, 5));
    EXPECT_EQ(At(copied, 23, 16), At(picture, 30, 21));

    // Pasted into a selection of the same size elsewhere: the same pixels.
    Bitmap target = Numbered(60, 40);
    const TRect into{30, 20, 54, 37};
    EXPECT_EQ(PasteIntoSelection(target, copied, into), into);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(At(target, 30 + x, 20 + y), At(copied, x, y));
    EXPECT_EQ(At(target, 29, 20), At(picture, 29, 20)); // left of it untouched
    EXPECT_EQ(At(target, 54, 20), At(picture, 54, 20)); // right edge exclusive
    EXPECT_EQ(At(target, 30, 37), At(picture, 30, 37)); // bottom edge exclusive
}

TEST(SelectionPixels, PasteIsClippedToPictureSelectionAndSurface) {
    const Bitmap small = Numbered(5, 4);
    Bitmap target(40, 30, 24);
    target.Fill(0x123456);
    // A clipboard picture smaller than the selection fills only its own size.
    EXPECT_EQ(PasteIntoSelection(target, small, {10, 10, 30, 25}), (TRect{10, 10, 15, 14}));
    EXPECT_EQ(At(target, 15, 10), 0x123456u);
    EXPECT_EQ(At(target, 10, 14), 0x123456u);
    // A selection hanging off the top-left corner skips the hidden part.
    Bitmap corner(40, 30, 24);
    corner.Fill(0);
    EXPECT_EQ(PasteIntoSelection(corner, small, {-2, -1, 3, 3}), (TRect{0, 0, 3, 3}));
    EXPECT_EQ(At(corner, 0, 0), At(small, 2, 1));
    // Off the picture entirely: nothing.
    EXPECT_EQ(PasteIntoSelection(corner, small, {50, 50, 60, 60}), TRect{});
}

TEST(SelectionPixels, PasteMakesAPalettePictureTrueColour) {
    Bitmap gray(8, 8, 8);
    gray.palette.assign(256, 0);
    for (int i = 0; i < 256; ++i)
        gray.palette[size_t(i)] = uint32_t(i) * 0x010101u;
    gray.Fill(0);
    const Bitmap red = [] {
        Bitmap b(2, 2, 24);
        b.Fill(0xFF0000);
        return b;
    }();
    PasteIntoSelection(gray, red, {1, 1, 3, 3});
    EXPECT_EQ(gray.Depth(), 24);
    EXPECT_EQ(At(gray, 1, 1), 0xFF0000u);
    EXPECT_EQ(At(gray, 0, 0), 0u);
}

struct BatchCropCase {
    const char* line;
    LineOutcome outcome;
    int width, height;
};

class BatchCrop : public ::testing::TestWithParam<BatchCropCase> {};

TEST_P(BatchCrop, PerformsValidRectanglesAndRefusesTheRest) {
    const BatchCropCase& c = GetParam();
    Document doc;
    doc.surface = Numbered(120, 90);
    doc.state.ImageWidth = 120;
    doc.state.ImageHeight = 90;
    BatchHost host;
    BatchContext ctx{doc, host};
    BatchLineParser parser;
    EXPECT_EQ(PerformBatchLine(c.line, parser, ctx), c.outcome) << c.line;
    EXPECT_EQ(doc.surface.Width(), c.width);
    EXPECT_EQ(doc.surface.Height(), c.height);
    EXPECT_EQ(doc.state.ImageWidth, c.width);
    if (c.outcome == LineOutcome::Failed) {
        EXPECT_FALSE(ctx.failure.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BatchCrop,
    ::testing::Values(BatchCropCase{"CROP=327685,1048602", LineOutcome::Performed, 21, 11},
                      BatchCropCase{"crop=0,5898360", LineOutcome::Performed, 120, 90},
                      // Past the right or bottom edge, negative, inside out.
                      BatchCropCase{"CROP=0,5898361", LineOutcome::Failed, 120, 90},
                      BatchCropCase{"CROP=0,5963896", LineOutcome::Failed, 120, 90},
                      BatchCropCase{"CROP=-1,5898360", LineOutcome::Failed, 120, 90},
                      BatchCropCase{"CROP=1048602,327685", LineOutcome::Failed, 120, 90},
                      // Top 32768 wraps 32-bit fields; here it is simply too tall.
                      BatchCropCase{"CROP=2147483658,2621440020", LineOutcome::Failed, 120, 90},
                      BatchCropCase{"CROP=5,x", LineOutcome::Failed, 120, 90}));

TEST(BatchCrop, CropsAPictureTallerThan32768Rows) {
    Document doc;
    doc.surface = Numbered(4, 40000);
    doc.state.ImageWidth = 4;
    doc.state.ImageHeight = 40000;
    const TRect r{1, 32770, 3, 39990};
    BatchHost host;
    BatchContext ctx{doc, host};
    BatchLineParser parser;
    ASSERT_EQ(PerformBatchLine(CropLine(r), parser, ctx), LineOutcome::Performed) << ctx.failure;
    EXPECT_EQ(doc.surface.Width(), 2);
    EXPECT_EQ(doc.surface.Height(), 39990 - 32770);
    EXPECT_EQ(At(doc.surface, 0, 0), At(Numbered(4, 40000), 1, 32770));
}
