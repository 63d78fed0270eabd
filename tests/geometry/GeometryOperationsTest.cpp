#include "GeometryPictures.h"

#include "batch/language/BatchKeywords.h"
#include "codecs/imglib/ImgLib.h"
#include "document/Document.h"
#include "processing/geometry/FineRotation.h"
#include "processing/geometry/GeometryLimits.h"
#include "processing/geometry/Orientation.h"
#include "processing/geometry/Resize.h"
#include "processing/operations/Operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumara {
namespace {

using test::PatternPicture;

struct RecordingHost : BatchHost {
    int refreshed = 0;
    void Refresh() override { ++refreshed; }
};

void Load(Document& doc, Bitmap picture) {
    doc.surface = std::move(picture);
    doc.state.ImageWidth = doc.surface.Width();
    doc.state.ImageHeight = doc.surface.Height();
    doc.state.ImageBitsPerPixel = int16_t(doc.surface.Depth());
    doc.state.ImageModified = false;
}

// Each geometry line through the batch interpreter: the picture it leaves and
// the document's size and depth, which must follow the picture.
TEST(GeometryLines, DocumentFollowsThePicture) {
    struct Case {
        const char* line;
        int width, height;
    };
    const Case cases[] = {
        {"ROTATE=90", 23, 41},
        {"ROTATE=180", 41, 23},
        {"ROTATE=270", 23, 41},
        {"ROTATE=45", 46, 46},
        {"RESIZE=100,7", 100, 7},
        {"RESAMPLE=20,200", 20, 200},
        {"DOWNSAMPLE=20,20", 20, 11},
        {"DOWNSAMPLE=410,999", 410, 230},
        {"MOSAIC=3", 41, 23},
        {"BORDER=255,2,3", 41, 23},
        {"BORDER_TOPBOT=0,4,4", 41, 23},
        {"TEXTMARK_BOTTOMRIGHT=(c) Me", 41, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Document doc;
        Load(doc, PatternPicture(41, 23, 24));
        RecordingHost host;
        BatchContext ctx{doc, host};
        BatchLineParser parser;
        EXPECT_EQ(PerformBatchLine(c.line, parser, ctx), LineOutcome::Performed) << ctx.failure;
        EXPECT_EQ(doc.surface.Width(), c.width);
        EXPECT_EQ(doc.surface.Height(), c.height);
        EXPECT_EQ(doc.state.ImageWidth, c.width);
        EXPECT_EQ(doc.state.ImageHeight, c.height);
        EXPECT_EQ(doc.state.ImageBitsPerPixel, 24);
        EXPECT_TRUE(doc.state.ImageModified);
        EXPECT_EQ(host.refreshed, 1);
    }
}

// ROTATE=90 turns the picture as the quarter turn does, with the background
// setting reaching the fine angles.
TEST(GeometryLines, RotateUsesTheQuarterTurnAndTheBackground) {
    Document doc;
    const Bitmap src = PatternPicture(9, 5, 24);
    Load(doc, src);
    RecordingHost host;
    BatchContext ctx{doc, host};
    BatchLineParser parser;
    PerformBatchLine("ROTATE=90", parser, ctx);
    EXPECT_TRUE(doc.surface.SamePixels(RotateQuarterTurns(src, 1)));

    Load(doc, src);
    doc.state.BackColor = 0x00FF00;
    PerformBatchLine("ROTATE=30", parser, ctx);
    EXPECT_EQ(doc.surface.PixelColor(0, 0), 0x00FF00u);
    EXPECT_TRUE(doc.surface.SamePixels(RotatePicture(src, 3000, 0x00FF00)));
}

// A line whose result would be too large says why and leaves everything as
// it was: the picture, the document's size and the unsaved-changes flag.
TEST(GeometryLines, RefusedLinesChangeNothing) {
    ImgSetMaxImagePixels(5000);
    for (const char* line :
         {"RESIZE=16384,16384", "RESAMPLE=100,51", "ROTATE=45", "DOWNSAMPLE=16384,16384"}) {
        SCOPED_TRACE(line);
        Document doc;
        const Bitmap src = PatternPicture(60, 60, 24);
        Load(doc, src);
        RecordingHost host;
        BatchContext ctx{doc, host};
        BatchLineParser parser;
        EXPECT_EQ(PerformBatchLine(line, parser, ctx), LineOutcome::Failed);
        EXPECT_NE(ctx.failure.find("Image too large"), std::string::npos) << ctx.failure;
        EXPECT_TRUE(doc.surface.SamePixels(src));
        EXPECT_EQ(doc.state.ImageWidth, 60);
        EXPECT_EQ(doc.state.ImageHeight, 60);
        EXPECT_FALSE(doc.state.ImageModified);
        EXPECT_EQ(host.refreshed, 0);
    }
    ImgSetMaxImagePixels(0);
}

TEST(GeometryLines, RangesOfTheLines) {
    struct Case {
        const char* line;
        LineOutcome outcome;
    };
    const Case cases[] = {
        {"ROTATE=0", LineOutcome::OutOfRange},
        {"ROTATE=360", LineOutcome::OutOfRange},
        {"ROTATE=359", LineOutcome::Performed},
        {"RESIZE=16385,10", LineOutcome::OutOfRange},
        {"RESIZE=0,10", LineOutcome::OutOfRange},
        {"MOSAIC=1", LineOutcome::OutOfRange},
        {"MOSAIC=17", LineOutcome::OutOfRange},
        {"BORDER=16777216,1,1", LineOutcome::OutOfRange},
        {"BORDER=0,240,1", LineOutcome::OutOfRange},
        {"BORDER_TOPBOT=0,1,239", LineOutcome::Performed},
        {"TEXTMARK_TOPLEFT=x", LineOutcome::Performed},
        {"TEXTMARK_MIDDLE=x", LineOutcome::Unknown},
    };
    for (const Case& c : cases) {
        BatchLineParser parser;
        EXPECT_EQ(CheckBatchLine(c.line, parser), c.outcome) << c.line;
    }
}

// The rows of the operation table run the core functions: a direct call and
// the row give the same bytes.
TEST(GeometryLines, RowsRunTheCoreFunctions) {
    const Bitmap src = PatternPicture(30, 20, 24, 4);
    Document doc;
    Bitmap viaRow = src;
    RunOperation(doc, *FindOperation("RESIZE"), viaRow, {13, 37, 0});
    EXPECT_TRUE(viaRow.SamePixels(ResizePicture(src, 13, 37)));
    // RESIZE and RESAMPLE use the one resampler: a recorded line replays the menu's result.
    Bitmap resampled = src;
    RunOperation(doc, *FindOperation("RESAMPLE"), resampled, {13, 37, 0});
    EXPECT_TRUE(resampled.SamePixels(viaRow));
    // A picture other than the surface leaves the document's size alone.
    EXPECT_EQ(doc.state.ImageWidth, 0);
}

} // namespace
} // namespace lumara
