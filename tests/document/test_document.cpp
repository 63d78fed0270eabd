/*
 * Checks the document module's layout helpers and the Document's state changes with gtest.
 * PlanFastScaledCopy runs over a parameter table whose rows give both the inputs and the whole
 * expected plan. SourceRowForDestRow, StandardDrawRect and MulDiv are pinned by direct values.
 * Each Document test builds a fresh Document, sets state fields by hand, calls one operation, then
 * checks the state fields and the surface pixels. The transfer tests need ImgInit to succeed
 * before ImgFromBitmap makes a handle, and a closing table checks RtfToText.
 */
#include "document/Document.h"
#include "document/FastPaint.h"

#include <gtest/gtest.h>

using namespace lumara;

// The first four ints, clip and oneBit go to PlanFastScaledCopy in that order. kind, expectedClip
// and expectedSource are compared with the plan's kind, clip and source, and name becomes the
// generated test's suffix.
struct PlanCase {
    const char* name;
    int bw, bh, cw, ch;
    TRect clip;
    bool oneBit;
    FastCopyPlan::Kind kind;
    TRect expectedClip;
    TRect expectedSource;
};

class FastScaledCopy : public testing::TestWithParam<PlanCase> {};

TEST_P(FastScaledCopy, PlansTheCopy) {
    const PlanCase& c = GetParam();
    const FastCopyPlan p = PlanFastScaledCopy(c.bw, c.bh, c.cw, c.ch, c.clip, c.oneBit);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.clip, c.expectedClip);
    EXPECT_EQ(p.source, c.expectedSource);
}

// Worked numbers for the first row: at factor 3, the 20-pixel clip from 10 to 30 becomes 21 pixels
// ending at 31, which covers the 7 source columns 3 to 10. In the edge row, 14 pixels become 15 by
// moving the left side to 284, giving 5 source columns that end at 100. At 150 for 100, under
// twice the size, the 7-pixel clip is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, FastScaledCopy,
    testing::Values(
        // 100 by 100 shown at 300 by 300: a 20-pixel clip widens to 21, a multiple of 3.
        PlanCase{"enlargeWidensTo21",
                 100,
                 100,
                 300,
                 300,
                 {10, 0, 30, 30},
                 false,
                 FastCopyPlan::Kind::Enlarge,
                 {10, 0, 31, 30},
                 {3, 0, 10, 10}},
        // At the right edge there is no room to the right: it grows to the left.
        PlanCase{"enlargeWidensLeftAtEdge",
                 100,
                 100,
                 300,
                 300,
                 {285, 0, 299, 30},
                 false,
                 FastCopyPlan::Kind::Enlarge,
                 {284, 0, 299, 30},
                 {95, 0, 100, 10}},
        PlanCase{"enlargeWidensHeight",
                 100,
                 100,
                 300,
                 300,
                 {0, 5, 30, 12},
                 false,
                 FastCopyPlan::Kind::Enlarge,
                 {0, 5, 30, 14},
                 {0, 2, 10, 5}},
        PlanCase{"enlargeBelowTwiceKeepsClip",
                 100,
                 100,
                 150,
                 150,
                 {0, 0, 7, 7},
                 false,
                 FastCopyPlan::Kind::Enlarge,
                 {0, 0, 7, 7},
                 {0, 0, 5, 5}},
        PlanCase{"sameHeightIsOneToOne",
                 200,
                 100,
                 200,
                 100,
                 {5, 6, 25, 26},
                 false,
                 FastCopyPlan::Kind::OneToOne,
                 {5, 6, 25, 26},
                 {5, 6, 25, 26}},
        PlanCase{"reduceByRows",
                 1000,
                 1000,
                 100,
                 100,
                 {10, 10, 20, 20},
                 false,
                 FastCopyPlan::Kind::ReduceByRows,
                 {10, 10, 20, 20},
                 {100, 100, 200, 200}},
        PlanCase{"reduceOneBitInOneCopy",
                 1000,
                 1000,
                 100,
                 100,
                 {0, 0, 100, 100},
                 true,
                 FastCopyPlan::Kind::ReduceWhole,
                 {0, 0, 100, 100},
                 {0, 0, 1000, 1000}}),
    [](const auto& info) { return std::string(info.param.name); });

// At 1000 source rows for 100 destination rows, each destination row takes every tenth source row,
// so 99 maps to 990.
TEST(FastScaledCopy, OneSourceRowPerDestinationRow) {
    EXPECT_EQ(SourceRowForDestRow(0, 1000, 100), 0);
    EXPECT_EQ(SourceRowForDestRow(1, 1000, 100), 10);
    EXPECT_EQ(SourceRowForDestRow(99, 1000, 100), 990);
    EXPECT_EQ(SourceRowForDestRow(2, 3, 2), 2); // never past the last row
}

// With the first flag the result fills the 300 by 200 control, and with the second it is centred:
// (300-50)/2 = 125 and (200-40)/2 = 80. With neither flag it sits at the origin at its own size.
// In the oversize case (100-301)/2 comes out as -100, and the right edge is -100+301 = 201.
TEST(StandardDraw, Rectangles) {
    EXPECT_EQ(StandardDrawRect(300, 200, 50, 40, true, false), (TRect{0, 0, 300, 200}));
    EXPECT_EQ(StandardDrawRect(300, 200, 50, 40, false, true), (TRect{125, 80, 175, 120}));
    // A bitmap larger than the control starts at a negative offset.
    EXPECT_EQ(StandardDrawRect(100, 100, 301, 200, false, true), (TRect{-100, -50, 201, 150}));
    EXPECT_EQ(StandardDrawRect(100, 100, 30, 20, false, false), (TRect{0, 0, 30, 20}));
}

// 10*100/300 is 3.33 and gives 3, while 2.5 and -2.5 round away from zero. A zero divisor gives
// -1. 2000000000*3 exceeds a 32-bit int yet still yields 1500000000, so the product is held in a
// wider type.
TEST(MulDiv, RoundsHalfAwayFromZero) {
    EXPECT_EQ(MulDiv(10, 100, 300), 3);
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(7, 3, 0), -1);
    EXPECT_EQ(MulDiv(2000000000, 3, 4), 1500000000);
}

// Starting from a modified state, MakeBlank with its second argument true gives a 16 by 16, 24-bit
// surface filled with the colour, named Untitled and no longer marked modified.
TEST(Document, BlankImage) {
    Document d;
    d.state.ImageModified = true;
    d.MakeBlank(0x123456, true);
    EXPECT_EQ(d.state.CurrentFile, "Untitled");
    EXPECT_EQ(d.state.ImageWidth, 16);
    EXPECT_EQ(d.state.ImageHeight, 16);
    EXPECT_EQ(d.state.ImageBitsPerPixel, 24);
    EXPECT_TRUE(d.state.ImageLoaded);
    EXPECT_FALSE(d.state.ImageModified);
    EXPECT_EQ(d.surface.Width(), 16);
    EXPECT_EQ(d.surface.Depth(), 24);
    EXPECT_EQ(d.surface.PixelColor(15, 15), 0x123456u);
    EXPECT_EQ(d.ImageDescription(), "16x16(24) dib");
}

TEST(Document, BlankWithoutRenameKeepsTheName) {
    Document d;
    d.state.CurrentFile = "/pics/a.vur";
    d.MakeBlank(0, false);
    EXPECT_EQ(d.state.CurrentFile, "/pics/a.vur");
}

// The description prints FullWidth and FullHeight rather than ImageWidth and ImageHeight, adds
// [1:factor] while ReducedDecode is set, and ends with the surface's handle type.
TEST(Document, DescriptionOfAReducedDecode) {
    Document d;
    d.state.ImageWidth = 800;
    d.state.ImageHeight = 600;
    d.state.FullWidth = 1600;
    d.state.FullHeight = 1200;
    d.state.ReducedDecode = true;
    d.state.ReductionFactor = 2;
    d.state.ImageBitsPerPixel = 24;
    EXPECT_EQ(d.ImageDescription(), "1600x1200(24) [1:2] dib");
    d.surface.handleType = HandleType::DDB;
    EXPECT_EQ(d.ImageDescription(), "1600x1200(24) [1:2] ddb");
}

// Ensure24 turns an 8-bit DDB into a 24-bit DIB and resolves each index through the palette, so
// pixels keep their colour; comparing with a fresh Bitmap's palette keeps the check independent of
// the default values.
TEST(Document, EnsureTwentyFourOnDeviceDependentKeepsPixels) {
    Document d;
    d.NewImage(3, 2, 8);
    d.surface.SetPixelIndex(1, 1, 9); // default palette entry 9: red 255, green 85, blue 85
    d.surface.handleType = HandleType::DDB;
    d.state.ImageBitsPerPixel = 8;
    d.Ensure24();
    EXPECT_EQ(d.surface.handleType, HandleType::DIB);
    EXPECT_EQ(d.surface.Depth(), 24);
    EXPECT_EQ(d.state.ImageBitsPerPixel, 24);
    EXPECT_EQ(d.surface.PixelColor(1, 1), 0xFF5555u);
    EXPECT_EQ(d.surface.PixelColor(1, 1), Bitmap(1, 1, 8).palette[9]);
    EXPECT_EQ(d.surface.PixelColor(0, 1), 0x000000u); // entry 0 of the others
}

// On a 32-bit display, a 4-bit image becomes a DDB reported as 24 bits.
// DeviceIndependentCopyAtDepth(8) then returns that depth and brings the surface back to an 8-bit
// DIB.
TEST(Document, MakeDeviceDependentOnTrueColourScreen) {
    Document d;
    d.state.DisplayBitsPerPixel = 32;
    d.NewImage(4, 4, 4);
    d.state.ImageBitsPerPixel = 4;
    d.MakeDeviceDependent();
    EXPECT_EQ(d.surface.handleType, HandleType::DDB);
    EXPECT_EQ(d.state.ImageBitsPerPixel, 24);
    EXPECT_EQ(d.DeviceIndependentCopyAtDepth(8), 8);
    EXPECT_EQ(d.surface.handleType, HandleType::DIB);
    EXPECT_EQ(d.surface.Depth(), 8);
}

// On an 8-bit display, a 1-bit image is reported as 8 bits after MakeDeviceDependent.
TEST(Document, MakeDeviceDependentOnEightBitScreen) {
    Document d;
    d.state.DisplayBitsPerPixel = 8;
    d.NewImage(4, 4, 1);
    d.state.ImageBitsPerPixel = 1;
    d.MakeDeviceDependent();
    EXPECT_EQ(d.surface.handleType, HandleType::DDB);
    EXPECT_EQ(d.state.ImageBitsPerPixel, 8);
}

// The palette is zeroed so that only entry 7 carries a colour. After the transfer the surface
// stays 8-bit with the same index and colour, so no conversion to 24 bits took place.
TEST(Document, TransferFromLibraryDrawsAtTheImageDepth) {
    ASSERT_TRUE(ImgInit());
    Bitmap src(5, 3, 8);
    src.palette.assign(256, 0);
    src.palette[7] = 0x10A0F0;
    src.SetPixelIndex(4, 2, 7);
    Document d;
    d.state.ImgHandle = ImgFromBitmap(src);
    ASSERT_NE(d.state.ImgHandle, 0u);
    ASSERT_TRUE(d.TransferFromLibrary(true, false));
    EXPECT_EQ(d.state.ImgHandle, 0u); // closed unless kept
    EXPECT_EQ(d.state.ImageWidth, 5);
    EXPECT_EQ(d.state.ImageHeight, 3);
    EXPECT_EQ(d.state.ImageBitsPerPixel, 8);
    EXPECT_EQ(d.surface.Depth(), 8);
    EXPECT_EQ(d.surface.PixelIndex(4, 2), 7);
    EXPECT_EQ(d.surface.PixelColor(4, 2), 0x10A0F0u);
}

// With the second argument true, the handle survives the transfer and is released through
// CloseLibraryImage.
TEST(Document, TransferKeepsTheHandleWhenAsked) {
    ASSERT_TRUE(ImgInit());
    Document d;
    d.state.ImgHandle = ImgFromBitmap(Bitmap(2, 2, 24));
    ASSERT_TRUE(d.TransferFromLibrary(true, true));
    EXPECT_NE(d.state.ImgHandle, 0u);
    d.CloseLibraryImage();
    EXPECT_EQ(d.state.ImgHandle, 0u);
}

// A handle that was never opened makes the transfer return false. The 16-pixel blank surface stays
// in place and a status message is left behind.
TEST(Document, FailedTransferLeavesTheSurface) {
    Document d;
    d.MakeBlank(0xFFFFFF, true);
    d.state.ImgHandle = 0x7fff1234; // not open
    EXPECT_FALSE(d.TransferFromLibrary(true, false));
    EXPECT_EQ(d.surface.Width(), 16);
    EXPECT_FALSE(ImgGetStatus().empty());
}

#include "document/RtfText.h"

TEST(RtfText, ReducesRichTextToItsText) {
    struct Case {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Hello\\par World}", "Hello\nWorld"},
        {"{\\rtf1 a\\tab b\\line c}", "a\tb\nc"},
        {"{\\rtf1 caf\\'e9 \\{x\\} back\\\\slash}", "caf\xC3\xA9 {x} back\\slash"},
        {"{\\rtf1\\uc1 \\u8364?uro}", "\xE2\x82\xACuro"},
        {"{\\rtf1 {\\*\\generator Tool 1.0;}{\\info{\\title T}}body}", "body"},
        {"{\\rtf1 {\\colortbl;\\red0\\green0\\blue0;}x\\emdash y}", "x\xE2\x80\x94y"},
        {"plain text, not rtf", "plain text, not rtf"},
        {"{\\rtf1 unbalanced }}} end", "unbalanced  end"},
        {"{\\rtf1 \\'", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RtfToText(c.rtf), c.text) << c.rtf;
}
