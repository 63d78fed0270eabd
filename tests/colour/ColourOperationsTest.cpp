// The colour rows of the operation table: what a batch line performs, and
// that the document describes a picture whose depth a row changed.

#include "batch/language/BatchKeywords.h"
#include "document/Document.h"
#include "processing/colour/ColourTune.h"
#include "processing/operations/Operations.h"

#include <gtest/gtest.h>

namespace lumara {
namespace {

// Batch lines and direct table calls run the colour operations on a document, and each result is
// checked against the colour routines called directly. Colours builds a 24-bit picture whose bytes
// wrap modulo 256: x=7, y=0 gives 259, stored as 3 in the first byte. Perform parses and runs one
// line with a fresh host, context and parser, and requires the outcome Performed. The HLS tests
// pin how the line's saturation number is rescaled, which values are refused, and the ranges and
// labels the table declares. The grayscale tests pin that a palette picture ends at 24 bits in
// both the bitmap and the document state.
Bitmap Colours(int w, int h) {
    Bitmap p(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = p.ScanLine(y) + size_t(x) * 3;
            q[0] = uint8_t(x * 37 + y * 11);
            q[1] = uint8_t(x * 5 + y * 53);
            q[2] = uint8_t(x * 91 + y * 3);
        }
    return p;
}

// A fatal ASSERT inside this void helper returns only from the helper, so the calling test carries
// on and its own checks then fail on the unchanged picture.
void Perform(Document& doc, const std::string& line) {
    BatchHost host;
    BatchContext ctx{doc, host};
    BatchLineParser parser;
    ASSERT_EQ(PerformBatchLine(line, parser, ctx), LineOutcome::Performed) << line;
}

TEST(ColourRows, HlsLineScalesOnlyTheSaturation) {
    const int lines[][3] = {{-999, 0, 0}, {999, -999, 999}, {120, 40, -500}, {0, 0, -999}};
    for (const auto& v : lines) {
        Document doc;
        doc.surface = Colours(23, 9);
        Bitmap expected = doc.surface;
        // Hue and lightness reach ColorTuneHLS as written, but the saturation number is rescaled
        // from -999..999 to -3600..3600 with truncation toward zero: 999 gives 3600 and -500 gives
        // -1801.
        ColorTuneHLS(expected, v[0], v[1], v[2] * 3600 / 999);
        const std::string line =
            "HLS=" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
        Perform(doc, line);
        EXPECT_TRUE(doc.surface.SamePixels(expected)) << line;
        // The filter values keep the line's numbers, as the dialog's Test sets them.
        EXPECT_EQ(doc.FilterValue1, v[0]);
        EXPECT_EQ(doc.FilterValue3, v[2]);
    }
}

TEST(ColourRows, HlsValuesOutsideTheRangeDoNothing) {
    Document doc;
    doc.surface = Colours(5, 5);
    const Bitmap before = doc.surface;
    BatchHost host;
    BatchContext ctx{doc, host};
    BatchLineParser parser;
    // Each line has exactly one value just past -999..999, so each parameter is refused on its
    // own, and the picture must stay untouched after every refusal.
    for (const char* line : {"HLS=1000,0,0", "HLS=0,-1000,0", "HLS=0,0,1000"}) {
        EXPECT_EQ(PerformBatchLine(line, parser, ctx), LineOutcome::OutOfRange) << line;
        EXPECT_TRUE(doc.surface.SamePixels(before));
    }
}

TEST(ColourRows, GrayscaleOfAPalettePictureLeavesTwentyFourBitsDescribed) {
    Document doc;
    // Every entry is black except index 1, pure red, and only pixel (2,1) uses it, so the result
    // is one grey pixel among black ones.
    doc.surface.Create(4, 3, 8);
    doc.surface.palette.assign(256, 0);
    doc.surface.palette[1] = 0xFF0000;
    doc.surface.SetPixelIndex(2, 1, 1);
    doc.state.ImageBitsPerPixel = 8;
    // Straight through the table, as lumara-cli and the dialog preview call rows.
    RunOperation(doc, *FindOperation("GRAYSCALE"), doc.surface, {});
    EXPECT_EQ(doc.surface.Depth(), 24);
    EXPECT_EQ(doc.state.ImageBitsPerPixel, 24);
    // 0x4C is 76, the shade DoGray gives pure red.
    EXPECT_EQ(doc.surface.PixelColor(2, 1), 0x4C4C4Cu);
    EXPECT_EQ(doc.surface.PixelColor(0, 0), 0u);
}

TEST(ColourRows, GrayscaleLineGivesGrayShades) {
    Document doc;
    doc.surface = Colours(9, 4);
    Bitmap expected = doc.surface;
    DoGray(expected);
    Perform(doc, "GRAYSCALE");
    EXPECT_TRUE(doc.surface.SamePixels(expected));
    // Besides the pixels, running the line must mark the document as modified.
    EXPECT_TRUE(doc.state.ImageModified);
}

TEST(ColourRows, DeclaredAsTheDialogShowsThem) {
    const Operation* hls = FindOperation("HLS");
    ASSERT_NE(hls, nullptr);
    EXPECT_EQ(hls->title, "Adjust Hue-Luminance-Saturation");
    EXPECT_EQ(hls->busyText, "Adjusting HLS ...");
    ASSERT_EQ(hls->paramCount, 3);
    const char* labels[] = {"H&ue", "&Lum", "&Sat"};
    for (int i = 0; i < 3; ++i) {
        const OperationArgument& a = hls->params[size_t(i)];
        EXPECT_EQ(a.min, -999);
        EXPECT_EQ(a.max, 999);
        EXPECT_EQ(a.initial, 0);
        EXPECT_EQ(a.largeStep, 10);
        EXPECT_EQ(a.smallStep, 1);
        EXPECT_EQ(a.label, labels[i]);
    }
    EXPECT_EQ(hls->params[0].lowLabel, "-999 (mag)");
    EXPECT_EQ(hls->params[0].highLabel, "+999 (yel)");
    EXPECT_EQ(hls->params[2].lowLabel, "-999 (less)");
    EXPECT_EQ(hls->params[2].highLabel, "+999 (more)");
    EXPECT_EQ(FindOperation("GRAYSCALE")->paramCount, 0);
}

} // namespace
} // namespace lumara
