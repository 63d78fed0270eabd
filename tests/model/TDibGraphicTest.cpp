/*
 * Exercises an in-memory bitmap image that keeps bottom-up rows of 1, 4, 8 or 24 bits per pixel,
 * together with its palettes, its nearest-colour converter, image transforms, packed-bitmap import
 * and export, file and clipboard round trips, painting onto Qt images, and drawing through a
 * canvas. Most tests build an image with NewImage, change it through SetPixel or SetPaletteIndex,
 * and read it back through GetPixel, GetPaletteIndex or the raw rows from ScanLine and Bits.
 * Colours are passed as 0xRRGGBB values, while stored rows and colour tables keep blue before
 * green before red. The screen resolution set by SetScreenDotsPerInch is shared by all tests, so
 * tests that change it put it back to 96 by 96. A global environment creates an offscreen Qt GUI
 * application before the tests run, because text painting needs one.
 */
#include "codecs/model/TDibGraphic.h"
#include "codecs/model/Exceptions.h"
#include "codecs/model/Palettes.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace lumara {
namespace {

// Runs f and returns the message of an exception of type E, or the text "(no exception)" when f
// returns normally. A throw that never comes therefore shows up as a readable mismatch in the
// assertion instead of ending the test. Exceptions of other types pass through to the test.
template <typename E, typename F> std::string messageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "(no exception)";
}

// One expected layout. rowBytes is the width times the bits per pixel, rounded up to a multiple of
// 32 bits. paletteCount is the number of colour table entries the format gets by default, which is
// zero for 24-bit.
struct RowBytesCase {
    int width, height;
    TImageFormat format;
    int rowBytes;
    int paletteCount;
};

class RowBytesTest : public ::testing::TestWithParam<RowBytesCase> {};

TEST_P(RowBytesTest, HeaderAndSizes) {
    const RowBytesCase c = GetParam();
    // When NewImage is given zero resolution, the image takes the screen's dots per inch. The
    // screen value is fixed here so the 96 checks below hold whatever another test set.
    SetScreenDotsPerInch(96, 96);
    TDibGraphic g;
    g.NewImage(c.width, c.height, c.format, nullptr, 0, 0);
    EXPECT_FALSE(g.GetEmpty());
    EXPECT_EQ(g.RowBytes(), c.rowBytes);
    // The image size in the header is the padded row length times the height. For the first case,
    // 4 bytes by 2 rows gives 8.
    EXPECT_EQ(g.InfoHeader().biSizeImage, uint32_t(c.rowBytes * c.height));
    EXPECT_EQ(g.InfoHeader().biClrUsed, uint32_t(c.paletteCount));
    EXPECT_EQ(g.PaletteRecord().count, c.paletteCount);
    EXPECT_EQ(g.InfoHeader().biBitCount, BitsPerPixelOf(c.format));
    EXPECT_EQ(g.XDotsPerInch(), 96);
    EXPECT_EQ(g.YDotsPerInch(), 96);
    EXPECT_EQ(g.GetWidth(), c.width);
    EXPECT_EQ(g.GetHeight(), c.height);
}

// Worked row lengths: 3 pixels at 1 bit need 3 bits, which round up to 32 bits, or 4 bytes. 33
// pixels need 33 bits, which round up to 64 bits, or 8 bytes. 9 pixels at 4 bits need 36 bits, so
// 8 bytes. 5 pixels at 8 bits need 40 bits, so 8 bytes. 5 pixels at 24 bits need 15 bytes, padded
// to 16, while 4 pixels need exactly 12.
INSTANTIATE_TEST_SUITE_P(Formats, RowBytesTest,
                         ::testing::Values(RowBytesCase{3, 2, ifBlackWhite, 4, 2},
                                           RowBytesCase{33, 1, ifBlackWhite, 8, 2},
                                           RowBytesCase{9, 3, ifGray16, 8, 16},
                                           RowBytesCase{8, 3, ifColor16, 4, 16},
                                           RowBytesCase{5, 2, ifGray256, 8, 256},
                                           RowBytesCase{4, 2, ifColor256, 4, 256},
                                           RowBytesCase{5, 1, ifTrueColor, 16, 0},
                                           RowBytesCase{4, 1, ifTrueColor, 12, 0}));

TEST(TDibGraphic, BlackWhitePaletteIsBlackThenWhite) {
    TDibGraphic g;
    g.NewImage(3, 2, ifBlackWhite, nullptr, 0, 0);
    // Index 0 is black and index 1 is white, so a freshly created 1-bit image reads as all black.
    EXPECT_EQ(g.PaletteRecord().entries[0], 0x000000u);
    EXPECT_EQ(g.PaletteRecord().entries[1], 0xFFFFFFu);
}

// Rows are stored bottom-up: ScanLine(y) points at Bits() plus (height - 1 - y) row lengths. With
// a height of 2, row 0 is the second stored row and row 1 is the first.
TEST(TDibGraphic, ScanLineZeroIsLastRowInMemory) {
    TDibGraphic g;
    g.NewImage(4, 2, ifTrueColor, nullptr, 0, 0);
    EXPECT_EQ(g.ScanLine(0), g.Bits() + g.RowBytes());
    EXPECT_EQ(g.ScanLine(1), g.Bits());
}

TEST(TDibGraphic, ResolutionRoundTrip) {
    TDibGraphic g;
    // 300 dots per inch divided by 0.0254 metres per inch is about 11811.02, stored as 11811. The
    // reverse, 11811 times 0.0254, is about 299.999 and comes back as 300, not 299, so that
    // conversion rounds to the nearest whole number.
    g.NewImage(1, 1, ifTrueColor, nullptr, 300, 72);
    EXPECT_EQ(g.InfoHeader().biXPelsPerMeter, 11811);
    EXPECT_EQ(g.XDotsPerInch(), 300);
    EXPECT_EQ(g.YDotsPerInch(), 72);
    EXPECT_EQ(DpiToPelsPerMeter(300), 11811);
    EXPECT_EQ(PelsPerMeterToDpi(11811), 300);
}

TEST(TDibGraphic, SetPixelGetPixelOnPaletteAndTrueColor) {
    TDibGraphic t;
    t.NewImage(3, 3, ifTrueColor, nullptr, 0, 0);
    t.SetPixel(1, 2, 0x123456);
    EXPECT_EQ(t.GetPixel(1, 2), 0x123456u);
    // In 24-bit rows each pixel takes three bytes in blue, green, red order, so pixel 1 starts at
    // byte 3. Writing 0x123456 puts its blue byte 0x56 there and its red byte 0x12 at byte 5.
    EXPECT_EQ(t.ScanLine(2)[3], 0x56);
    EXPECT_EQ(t.ScanLine(2)[5], 0x12);

    TDibGraphic p;
    p.NewImage(3, 3, ifColor16, nullptr, 0, 0);
    p.SetPixel(2, 0, 0xFF5555); // entry 9: blue 85, green 85, red 255
    // SetPixel on a palette image stores the index of the nearest palette colour. Here the colour
    // exactly matches entry 9 of the default 16-colour table, so reading back gives the same
    // colour.
    EXPECT_EQ(p.GetPaletteIndex(2, 0), 9);
    EXPECT_EQ(p.GetPixel(2, 0), 0xFF5555u);
    // At 4 bits two pixels share a byte, with the even column in the high nibble, so column 2 is
    // the high half of byte 1.
    EXPECT_EQ(p.ScanLine(0)[1] >> 4, 9);
}

TEST(TDibGraphic, GetPaletteIndexOnTrueColorRaises) {
    TDibGraphic g;
    g.NewImage(1, 1, ifTrueColor, nullptr, 0, 0);
    // 24-bit images have no palette, so both index accessors throw instead of treating pixel bytes
    // as indices.
    EXPECT_EQ(messageOf<EZeradudaError>([&] { g.GetPaletteIndex(0, 0); }),
              "The image does not have a palette");
    EXPECT_EQ(messageOf<EZeradudaError>([&] { g.SetPaletteIndex(0, 0, 1); }),
              "The image does not have a palette");
}

TEST(TDibGraphic, AssignCopiesAndEmptyLeavesEmpty) {
    TDibGraphic a;
    // Assign copies the size, format, pixel bytes and both resolutions, and the copy is then read
    // on its own.
    a.NewImage(5, 3, ifColor256, nullptr, 200, 150);
    a.SetPaletteIndex(4, 2, 77);
    TDibGraphic b;
    b.Assign(a);
    EXPECT_EQ(b.GetWidth(), 5);
    EXPECT_EQ(b.ImageFormat(), ifColor256);
    EXPECT_EQ(b.GetPaletteIndex(4, 2), 77);
    EXPECT_EQ(b.XDotsPerInch(), 200);
    EXPECT_EQ(b.YDotsPerInch(), 150);

    TDibGraphic empty;
    // Assigning an empty image does not keep the old content: the target becomes empty with width
    // zero.
    b.Assign(empty);
    EXPECT_TRUE(b.GetEmpty());
    EXPECT_EQ(b.GetWidth(), 0);
}

TEST(TDibGraphic, PackedDibRoundTrip) {
    TDibGraphic a;
    a.NewImage(7, 3, ifColor16, nullptr, 0, 0);
    // The pattern (x + 3y) & 15 uses many index values and fills both nibbles of each byte,
    // including the half-used last byte of each 7-pixel row.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            a.SetPaletteIndex(x, y, (x + 3 * y) & 15);
    const PackedDib dib = a.CreatePackedDib();
    ASSERT_FALSE(dib.empty());
    TDibGraphic b;
    // AssignFromPackedDib parses the header, colour table and rows that CreatePackedDib produced,
    // and rebuilds an image with the same size and indices.
    b.AssignFromPackedDib(dib.data(), dib.size());
    ASSERT_EQ(b.GetWidth(), 7);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(b.GetPaletteIndex(x, y), (x + 3 * y) & 15);
}

TEST(TDibGraphic, BitmapRoundTrip) {
    TDibGraphic a;
    a.NewImage(5, 4, ifTrueColor, nullptr, 300, 300);
    a.SetPixel(0, 0, 0xABCDEF);
    Bitmap bmp;
    // A 24-bit image is handed to the Bitmap at depth 24. Assigning that Bitmap back restores both
    // the colour and the 300 dpi resolution.
    a.AssignTo(bmp);
    EXPECT_EQ(bmp.Depth(), 24);
    EXPECT_EQ(bmp.PixelColor(0, 0), 0xABCDEFu);
    TDibGraphic b;
    b.Assign(bmp);
    EXPECT_EQ(b.GetPixel(0, 0), 0xABCDEFu);
    EXPECT_EQ(b.XDotsPerInch(), 300);
}

TEST(TDibGraphic, BaseStreamBehaviour) {
    TDibGraphic g;
    TMemoryStream s;
    // The base class reports one image even for an empty stream, and appending a further image
    // throws with a message that names the class.
    EXPECT_EQ(g.GetImageCount(s), 1);
    EXPECT_EQ(messageOf<EZeradudaError>([&] { g.AppendToStream(s); }),
              "The TDibGraphic format does not support multiple images");
}

TEST(TDibGraphic, FormatTable) {
    // The format values 0 to 5 run black-and-white, 4-bit gray, 8-bit gray, 4-bit colour, 8-bit
    // colour and 24-bit colour. This table pins the display text and bits per pixel of each, and
    // checks that only the 24-bit format lacks a default palette.
    const char* texts[] = {"B/W",        "4bpp gray",  "8bpp gray",
                           "4bpp color", "8bpp color", "24bpp color"};
    const int bits[] = {1, 4, 8, 4, 8, 24};
    for (int f = 0; f <= 5; ++f) {
        EXPECT_STREQ(ImageFormatText(TImageFormat(f)), texts[f]);
        EXPECT_EQ(BitsPerPixelOf(TImageFormat(f)), bits[f]);
        EXPECT_EQ(DefaultPaletteOf(TImageFormat(f)) == nullptr, f == ifTrueColor);
    }
    // A bit count alone does not separate gray from colour, so it always maps to the colour
    // formats. Counts other than 1, 4, 8 and 24 throw.
    EXPECT_EQ(FormatForBitCount(1), ifBlackWhite);
    EXPECT_EQ(FormatForBitCount(4), ifColor16);
    EXPECT_EQ(FormatForBitCount(8), ifColor256);
    EXPECT_EQ(FormatForBitCount(24), ifTrueColor);
    for (int b : {0, 2, 16, 32, 48})
        EXPECT_EQ(messageOf<EZeradudaError>([&] { FormatForBitCount(b); }), "Unsupported bit count")
            << b;
}

TEST(TDibGraphic, DefaultPalettes) {
    // Entries as blue, green, red.
    const uint8_t vga[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    // The default 16-colour palette and the first 16 entries of the 256-colour palette are the
    // same table, and the 16-colour record carries version 0x300.
    const TPaletteRecord& c16 = *DefaultPaletteOf(ifColor16);
    const TPaletteRecord& c256 = *DefaultPaletteOf(ifColor256);
    ASSERT_EQ(c16.count, 16);
    ASSERT_EQ(c256.count, 256);
    EXPECT_EQ(c16.version, 0x300);
    for (int i = 0; i < 16; ++i) {
        const uint32_t expected = MakeColor(vga[i][2], vga[i][1], vga[i][0]);
        EXPECT_EQ(c16.entries[size_t(i)], expected) << i;
        EXPECT_EQ(c256.entries[size_t(i)], expected) << i;
    }
    // Entries 16 to 31 of the 256-colour palette follow this gray ramp, except entry 30. The loop
    // skips ramp index 14 for it, and entry 30 is checked on its own below.
    const int ramp[16] = {0, 20, 32, 44, 56, 69, 81, 97, 113, 130, 146, 162, 182, 203, 227, 255};
    for (int i = 0; i < 16; ++i) {
        if (i == 14) continue;
        EXPECT_EQ(c256.entries[size_t(16 + i)], MakeColor(ramp[i], ramp[i], ramp[i])) << i;
    }
    EXPECT_EQ(c256.entries[30], MakeColor(179, 179, 227)); // blue 227, green 179, red 179
    // The first ring: (0,0,255), (65,0,255), (125,0,255), (190,0,255), (255,0,255), (255,0,190).
    const uint8_t ring[6][3] = {{0, 0, 255},   {65, 0, 255},  {125, 0, 255},
                                {190, 0, 255}, {255, 0, 255}, {255, 0, 190}};
    // Entries 32 to 37 are the six colours of the ring listed above, each given as blue, green,
    // red and converted to a colour for comparison.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c256.entries[size_t(32 + i)], MakeColor(ring[i][2], ring[i][1], ring[i][0])) << i;
    // The last eight entries, 248 to 255, are all zero.
    for (int i = 248; i < 256; ++i)
        EXPECT_EQ(c256.entries[size_t(i)], 0u) << i;

    const TPaletteRecord& g16 = *DefaultPaletteOf(ifGray16);
    const TPaletteRecord& g256 = *DefaultPaletteOf(ifGray256);
    ASSERT_EQ(g16.count, 16);
    ASSERT_EQ(g256.count, 256);
    // The 16-level gray palette steps by 17, so index 15 reaches 255. The 256-level one maps index
    // i to gray level i.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g16.entries[size_t(i)], MakeColor(17 * i, 17 * i, 17 * i));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(g256.entries[size_t(i)], MakeColor(i, i, i));
    EXPECT_EQ(DefaultPaletteOf(ifBlackWhite)->count, 2);
}

TEST(TDibGraphic, NewImageErrorsLeaveImageEmpty) {
    TDibGraphic g;
    g.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
    // Format value 6 lies past the last valid format. The failed call also frees the 2 by 2 image
    // that was there before.
    EXPECT_EQ(messageOf<EZeradudaError>([&] { g.NewImage(2, 2, TImageFormat(6), nullptr, 0, 0); }),
              "Invalid image format");
    EXPECT_TRUE(g.GetEmpty());
    EXPECT_EQ(g.GetWidth(), 0);

    struct Size {
        int w, h;
        TImageFormat f;
    };
    // Zero or negative sizes, and sizes whose bytes do not fit 32 bits.
    for (Size s : {Size{0, 5, ifTrueColor}, Size{5, 0, ifBlackWhite}, Size{-3, 2, ifGray256},
                   Size{70000, 70000, ifTrueColor}, Size{0x7fffffff, 1, ifTrueColor},
                   Size{0x7fffffff, 0x7fffffff, ifBlackWhite}}) {
        // A valid image is made before each bad size, so the emptiness checks prove the failure
        // cleared it. 70000 by 70000 at 3 bytes per pixel is about 14.7 billion bytes. A 24-bit
        // row of 0x7fffffff pixels alone needs about 6.4 billion bytes. The 1-bit 0x7fffffff
        // square is far larger still, so every one of these exceeds 32 bits.
        g.NewImage(1, 1, ifColor16, nullptr, 0, 0);
        EXPECT_EQ(messageOf<EZeradudaError>([&] { g.NewImage(s.w, s.h, s.f, nullptr, 0, 0); }),
                  "CreateDibSection failed")
            << s.w << "x" << s.h;
        EXPECT_TRUE(g.GetEmpty());
        // After the failure neither pixel memory nor a nearest-colour converter remains.
        EXPECT_EQ(g.Bits(), nullptr);
        EXPECT_EQ(g.Converter(), nullptr);
    }
}

TEST(TDibGraphic, AllocationFailureLeavesImageEmpty) {
    TDibGraphic g;
    g.NewImage(4, 4, ifColor256, nullptr, 0, 0);
    // The test hook caps allocation at 1000 bytes, below the 30000 bytes a 100 by 100 24-bit image
    // needs, so creation fails as if memory ran out.
    Bitmap::SetAllocationLimitForTesting(1000);
    EXPECT_EQ(messageOf<EZeradudaError>([&] { g.NewImage(100, 100, ifTrueColor, nullptr, 0, 0); }),
              "CreateDibSection failed");
    EXPECT_TRUE(g.GetEmpty());
    EXPECT_EQ(g.GetWidth(), 0);
    // The row length also drops back to zero, so no later access can use a stale stride.
    EXPECT_EQ(g.RowBytes(), 0);
    // Copying a large image fails the same way and leaves the copy empty.
    Bitmap::SetAllocationLimitForTesting(0);
    TDibGraphic big;
    big.NewImage(100, 100, ifTrueColor, nullptr, 0, 0);
    Bitmap::SetAllocationLimitForTesting(1000);
    // The copy needs an allocation the size of the source, so under the cap Assign throws the same
    // error and the target ends empty.
    EXPECT_EQ(messageOf<EZeradudaError>([&] { g.Assign(big); }), "CreateDibSection failed");
    EXPECT_TRUE(g.GetEmpty());
    Bitmap::SetAllocationLimitForTesting(0);
    // After the cap is lifted the same size is created, so the earlier failure left the object
    // usable.
    g.NewImage(100, 100, ifTrueColor, nullptr, 0, 0);
    EXPECT_FALSE(g.GetEmpty());
}

TEST(TDibGraphic, SetWidthAndHeightRaise) {
    TDibGraphic g;
    g.NewImage(3, 4, ifGray16, nullptr, 0, 0);
    // Width and height cannot be set directly, even on an empty image; only NewImage changes the
    // size. The refused calls leave the 3 by 4 size as it was.
    EXPECT_EQ(messageOf<EZeradudaError>([&] { g.SetWidth(10); }),
              "Dimensions must be changed with NewImage");
    EXPECT_EQ(messageOf<EZeradudaError>([&] { g.SetHeight(10); }),
              "Dimensions must be changed with NewImage");
    EXPECT_EQ(g.GetWidth(), 3);
    EXPECT_EQ(g.GetHeight(), 4);
    TDibGraphic empty;
    EXPECT_EQ(messageOf<EZeradudaError>([&] { empty.SetWidth(10); }),
              "Dimensions must be changed with NewImage");
    EXPECT_TRUE(empty.GetEmpty());
}

TEST(TDibGraphic, FreeImageClearsEverything) {
    TDibGraphic g;
    g.NewImage(3, 4, ifColor256, nullptr, 300, 300);
    // FreeImage resets the header fields, the resolution, the palette count and the converter, as
    // well as releasing the pixels.
    g.FreeImage();
    EXPECT_TRUE(g.GetEmpty());
    EXPECT_EQ(g.GetWidth(), 0);
    EXPECT_EQ(g.GetHeight(), 0);
    EXPECT_EQ(g.InfoHeader().biBitCount, 0);
    EXPECT_EQ(g.InfoHeader().biXPelsPerMeter, 0);
    EXPECT_EQ(g.PaletteRecord().count, 0);
    EXPECT_EQ(g.Converter(), nullptr);
    // On an empty image, pixel reads give 0 and writes are ignored; neither throws.
    EXPECT_EQ(g.GetPixel(0, 0), 0u);
    g.SetPixel(0, 0, 0xFFFFFF); // nothing to write to
}

TEST(TDibGraphic, ExplicitPaletteAndOutOfRangeAccess) {
    // An explicit three-entry palette: its count decides how many entries the image takes, and
    // biClrUsed follows it.
    TPaletteRecord pal;
    pal.count = 3;
    pal.entries[0] = 0x102030;
    pal.entries[1] = 0x405060;
    pal.entries[2] = 0x708090;
    TDibGraphic g;
    g.NewImage(9, 2, ifColor256, &pal, 0, 0);
    EXPECT_EQ(g.PaletteRecord().count, 3);
    EXPECT_EQ(g.InfoHeader().biClrUsed, 3u);
    // 0x708091 is one step away from entry 2, its nearest, so index 2 is stored. Reading back
    // gives the palette colour 0x708090, not the value written.
    g.SetPixel(8, 1, 0x708091);
    EXPECT_EQ(g.GetPaletteIndex(8, 1), 2);
    EXPECT_EQ(g.GetPixel(8, 1), 0x708090u);
    // Coordinates outside the image read as 0, for both colour and index. Writes there are
    // dropped, which the loop over row 0 confirms because no pixel of that row changed.
    EXPECT_EQ(g.GetPixel(9, 1), 0u);
    EXPECT_EQ(g.GetPixel(-1, 0), 0u);
    EXPECT_EQ(g.GetPaletteIndex(0, 2), 0);
    g.SetPixel(9, 0, 0x708090);
    g.SetPaletteIndex(0, -1, 2);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(g.GetPaletteIndex(x, 0), 0);

    // A count above the 256 entries an 8-bit image can use is clamped to 256.
    pal.count = 1000; // more than a palette can hold
    g.NewImage(1, 1, ifColor256, &pal, 0, 0);
    EXPECT_EQ(g.PaletteRecord().count, 256);
}

// One palette format, an index to write in it, and the colour GetPixel returns for that index in
// the format's default palette.
struct PixelFormatCase {
    TImageFormat format;
    int index;       // written with SetPaletteIndex (palette formats)
    uint32_t colour; // what GetPixel gives then
};

class PixelAccessTest : public ::testing::TestWithParam<PixelFormatCase> {};

TEST_P(PixelAccessTest, IndexAndColourInEveryColumn) {
    const PixelFormatCase k = GetParam();
    TDibGraphic g;
    // An 11-pixel width makes columns cross byte boundaries at 1 and 4 bits, so the masking of
    // every bit or nibble position is checked. Rows 0 and 2 around row 1 show that a write touches
    // only its own row.
    g.NewImage(11, 3, k.format, nullptr, 0, 0);
    for (int x = 0; x < 11; ++x) {
        g.SetPaletteIndex(x, 1, k.index);
        EXPECT_EQ(g.GetPaletteIndex(x, 1), k.index);
        EXPECT_EQ(g.GetPixel(x, 1), k.colour);
        EXPECT_EQ(g.GetPaletteIndex(x, 0), 0);
        EXPECT_EQ(g.GetPaletteIndex(x, 2), 0);
        // SetPixel of the same colour maps back to the same index.
        g.SetPixel(x, 2, k.colour);
        EXPECT_EQ(g.GetPaletteIndex(x, 2), k.index);
    }
}

// Expected colours: gray16 index 5 is 5 × 17 = 85 = 0x55 per channel. color16 index 12 is the
// default entry with blue 255, green 85 and red 85. gray256 index 200 is 0xC8. color256 index 19
// is ramp entry 16 + 3, level 44 = 0x2C.
INSTANTIATE_TEST_SUITE_P(Formats, PixelAccessTest,
                         ::testing::Values(PixelFormatCase{ifBlackWhite, 1, 0xFFFFFF},
                                           PixelFormatCase{ifGray16, 5, 0x555555},
                                           PixelFormatCase{ifColor16, 12, 0x5555FF},
                                           PixelFormatCase{ifGray256, 200, 0xC8C8C8},
                                           PixelFormatCase{ifColor256, 19, 0x2C2C2C}));

TEST(TRgbToPaletteConverter, NearestIndexTiesAndCache) {
    TPaletteRecord pal;
    pal.count = 4;
    pal.entries[0] = 0x000000;
    pal.entries[1] = 0x808080;
    pal.entries[2] = 0x808080;
    pal.entries[3] = 0xFFFFFF;
    // The converter returns the index of the palette colour nearest to a given colour, and caches
    // results while counting hits and misses. A new colour misses and searches the palette; a
    // repeated colour hits.
    TRgbToPaletteConverter c(pal);
    // On ties the lowest index is kept, so of the two identical gray entries, index 1 wins.
    EXPECT_EQ(c.NearestIndex(0x808080), 1); // the lower of two identical entries
    EXPECT_EQ(c.CacheMisses(), 1u);
    EXPECT_EQ(c.CacheHits(), 0u);
    EXPECT_EQ(c.NearestIndex(0x808080), 1);
    EXPECT_EQ(c.CacheMisses(), 1u);
    EXPECT_EQ(c.CacheHits(), 1u);
    // Equal distance to entries 0 and 1 (0x40 each way squared): the first wins.
    EXPECT_EQ(c.NearestIndex(0x404040), 0);
    // 0x414141 is 65 per channel from black, giving 3 × 65² = 12675, and 63 per channel from
    // 0x808080, giving 3 × 63² = 11907, so entry 1 is nearer.
    EXPECT_EQ(c.NearestIndex(0x414141), 1);
    EXPECT_EQ(c.NearestIndex(0xF0F0F0), 3);
    // Black at key 0 is a real cache entry, not an empty slot.
    EXPECT_EQ(c.NearestIndex(0x000000), 0);
    const uint32_t hits = c.CacheHits();
    // The second lookup of black counts as a hit, so a stored key of 0 is told apart from an
    // unused slot.
    EXPECT_EQ(c.NearestIndex(0x000000), 0);
    EXPECT_EQ(c.CacheHits(), hits + 1);
}

TEST(TRgbToPaletteConverter, SlotsAreColourModulo1020LastWriterWins) {
    TPaletteRecord pal;
    pal.count = 2;
    pal.entries[0] = 0x000000;
    pal.entries[1] = 0xFFFFFF;
    TRgbToPaletteConverter c(pal);
    // The cache slot is the colour value modulo 1020, so 5 and 1025 share one. Each slot holds a
    // single colour: storing 1025 evicts 5, and a later lookup of 5 misses again.
    const uint32_t a = 5, b = 5 + 1020; // same slot
    EXPECT_EQ(c.NearestIndex(a), 0);
    EXPECT_EQ(c.NearestIndex(b), 0);
    EXPECT_EQ(c.CacheMisses(), 2u);
    EXPECT_EQ(c.NearestIndex(b), 0);
    EXPECT_EQ(c.CacheHits(), 1u);
    EXPECT_EQ(c.NearestIndex(a), 0); // replaced by b
    EXPECT_EQ(c.CacheMisses(), 3u);
}

TEST(TRgbToPaletteConverter, EmptyPaletteGivesZero) {
    TPaletteRecord pal;
    pal.count = 0;
    // With no entries there is nothing to search and the result is 0. The result is still cached,
    // so the repeat is a hit.
    TRgbToPaletteConverter c(pal);
    EXPECT_EQ(c.NearestIndex(0x123456), 0);
    EXPECT_EQ(c.NearestIndex(0x123456), 0);
    EXPECT_EQ(c.CacheHits(), 1u);
}

TEST(TRgbToPaletteConverter, SetPixelGoesThroughTheImageConverter) {
    TDibGraphic g;
    g.NewImage(2, 2, ifColor256, nullptr, 0, 0);
    // Palette images own a converter, and SetPixel goes through it: two writes of the same colour
    // cost one miss and one hit. 24-bit images have no converter.
    ASSERT_NE(g.Converter(), nullptr);
    g.SetPixel(0, 0, 0x123456);
    g.SetPixel(1, 0, 0x123456);
    EXPECT_EQ(g.Converter()->CacheMisses(), 1u);
    EXPECT_EQ(g.Converter()->CacheHits(), 1u);
    TDibGraphic t;
    t.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
    EXPECT_EQ(t.Converter(), nullptr);
}

// Runs a transform on g and returns the percentages it reported in order. Each event must name the
// transform itself as its sender.
std::vector<int> progressOf(TImageTransform& t, TDibGraphic& g) {
    std::vector<int> seen;
    t.OnProgress = [&](TImageTransform& sender, int percent) {
        EXPECT_EQ(&sender, &t);
        seen.push_back(percent);
    };
    t.Apply(g);
    return seen;
}

TEST(TNegativeTransform, BlackWhiteInvertsEveryRowByte) {
    TDibGraphic g;
    g.NewImage(3, 3, ifBlackWhite, nullptr, 0, 0);
    g.SetPaletteIndex(1, 1, 1);
    TNegativeTransform t;
    // A 3-row image reports 0, 50 and 100. A 1-bit image is negated by inverting whole row bytes,
    // so the one white pixel turns black, every other pixel turns white, and the palette is left
    // alone.
    EXPECT_EQ(progressOf(t, g), (std::vector<int>{0, 50, 100}));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(g.GetPixel(x, y), (x == 1 && y == 1) ? 0x000000u : 0xFFFFFFu)
                << x << "," << y;
    // Padding bytes are inverted too.
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(g.ScanLine(y)[3], 0xFF);
    EXPECT_EQ(g.PaletteRecord().entries[0], 0u);
}

TEST(TNegativeTransform, GrayInvertsIndices) {
    TDibGraphic g;
    g.NewImage(2, 1, ifGray256, nullptr, 0, 0);
    g.SetPaletteIndex(0, 0, 10);
    TNegativeTransform t;
    // 8-bit gray is negated by replacing each index i with 255 - i, so 10 becomes 245 and 0
    // becomes 255. A single row reports only 0 and 100.
    EXPECT_EQ(progressOf(t, g), (std::vector<int>{0, 100}));
    EXPECT_EQ(g.GetPaletteIndex(0, 0), 245);
    EXPECT_EQ(g.GetPaletteIndex(1, 0), 255);
}

TEST(TNegativeTransform, Color256ChangesOnlyThePalette) {
    TDibGraphic g;
    g.NewImage(5, 2, ifColor256, nullptr, 300, 150);
    g.SetPaletteIndex(0, 0, 9);
    g.SetPaletteIndex(4, 1, 200);
    const std::vector<uint8_t> before(g.Bits(), g.Bits() + g.InfoHeader().biSizeImage);
    // Writing a colour before the transform leaves entries in the converter's cache that were
    // matched against the old palette.
    g.SetPixel(1, 1, 0x00FF00); // fills the converter cache with the old colours
    TNegativeTransform t;
    // For 256-colour images only the palette is inverted; the indices, format and resolution all
    // stay.
    t.Apply(g);
    EXPECT_EQ(g.ImageFormat(), ifColor256);
    EXPECT_EQ(g.GetPaletteIndex(0, 0), 9);
    EXPECT_EQ(g.GetPaletteIndex(4, 1), 200);
    EXPECT_EQ(g.XDotsPerInch(), 300);
    EXPECT_EQ(g.YDotsPerInch(), 150);
    const TPaletteRecord& def = *DefaultPaletteOf(ifColor256);
    // Each entry becomes its complement within the low 24 bits.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(g.PaletteRecord().entries[size_t(i)], ~def.entries[size_t(i)] & 0xFFFFFF);
    // Nearest-colour lookups use the new colours.
    g.SetPixel(2, 0, 0xFF00FF); // the inverse of green
    // Reading back the exact colour shows that the lookup used the inverted palette, not matches
    // cached before the change.
    EXPECT_EQ(g.GetPixel(2, 0), 0xFF00FFu);
}

TEST(TNegativeTransform, TrueColourInvertsPixelsNotPadding) {
    TDibGraphic g;
    g.NewImage(1, 2, ifTrueColor, nullptr, 0, 0);
    g.SetPixel(0, 0, 0x102030);
    TNegativeTransform t;
    // 24-bit pixels are inverted channel by channel, so 0x102030 becomes 0xEFDFCF and black
    // becomes white. The padding byte after the single 3-byte pixel stays 0.
    t.Apply(g);
    EXPECT_EQ(g.GetPixel(0, 0), 0xEFDFCFu);
    EXPECT_EQ(g.GetPixel(0, 1), 0xFFFFFFu);
    EXPECT_EQ(g.ScanLine(0)[3], 0);
}

TEST(TNegativeTransform, ApplyOnDestLeavesSource) {
    TDibGraphic src, dst;
    src.NewImage(2, 2, ifGray16, nullptr, 0, 0);
    TNegativeTransform t;
    // ApplyOnDest writes the negated copy into dst and leaves src untouched. 4-bit gray index 0
    // becomes 15, which is white.
    t.ApplyOnDest(src, dst);
    EXPECT_EQ(src.GetPaletteIndex(0, 0), 0);
    EXPECT_EQ(dst.GetPaletteIndex(0, 0), 15);
    EXPECT_EQ(dst.GetPixel(1, 1), 0xFFFFFFu);
}

TEST(TImageTransform, BaseApplyOnDestRaises) {
    TImageTransform t;
    TDibGraphic g;
    g.NewImage(1, 1, ifTrueColor, nullptr, 0, 0);
    // The base class's Apply goes through ApplyOnDest, which it does not implement, so it throws
    // and g keeps its image.
    EXPECT_EQ(messageOf<EZeradudaError>([&] { t.Apply(g); }),
              "Method \"ApplyOnDest\" not implemented for TImageTransform class");
    EXPECT_FALSE(g.GetEmpty());
}

// A transform that only reports progress, to see the rule on its own.
class ProgressProbe : public TImageTransform {
  public:
    // Exposes the protected Progress so the rule for when an event fires can be tested directly.
    void Report(int current, int minimum, int maximum) { Progress(current, minimum, maximum); }
};

TEST(TImageTransform, ProgressReportsOnlyChanges) {
    ProgressProbe p;
    std::vector<int> seen;
    p.Report(5, 0, 10); // no event assigned: nothing happens
    p.OnProgress = [&](TImageTransform&, int percent) { seen.push_back(percent); };
    p.Report(5, 0, 10);
    p.Report(5, 0, 10);
    // The percentage is the position of current between minimum and maximum, clamped to 0 to 100:
    // 5 of 10 gives 50, 1 of 3 gives 33, -4 gives 0 and 40 gives 100. Repeats of the last value
    // are not reported, and the empty range 7..7 adds nothing after the 100.
    p.Report(1, 0, 3);
    p.Report(-4, 0, 10);
    p.Report(40, 0, 10);
    p.Report(7, 7, 7);
    EXPECT_EQ(seen, (std::vector<int>{50, 33, 0, 100}));
}

// One packed-bitmap case: the format written, its size, and the format expected when it is read
// back.
struct PackedCase {
    TImageFormat format;
    int width, height;
    TImageFormat readBack;
};

class PackedDibTest : public ::testing::TestWithParam<PackedCase> {};

TEST_P(PackedDibTest, RoundTrip) {
    const PackedCase k = GetParam();
    TDibGraphic a;
    a.NewImage(k.width, k.height, k.format, nullptr, 300, 200);
    for (int y = 0; y < k.height; ++y)
        for (int x = 0; x < k.width; ++x) {
            if (k.format == ifTrueColor)
                a.SetPixel(x, y, MakeColor(x * 20, y * 30, x + y));
            else
                a.SetPaletteIndex(x, y, (x * 7 + y * 3) % (1 << BitsPerPixelOf(k.format)));
        }
    const PackedDib dib = a.CreatePackedDib();
    // The colour table has 2^bits entries of 4 bytes, which is 4 << bits bytes, for example 64 at
    // 4 bits; 24-bit images have none. The buffer is the 40-byte header, then the table, then the
    // padded rows.
    const size_t table = k.format == ifTrueColor ? 0 : size_t(4 << BitsPerPixelOf(k.format));
    ASSERT_EQ(dib.size(), 40 + table + a.InfoHeader().biSizeImage);
    const BitmapInfoHeader h = BitmapInfoHeader::ReadFrom(dib.data());
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, k.width);
    EXPECT_EQ(h.biHeight, k.height);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, BitsPerPixelOf(k.format));
    EXPECT_EQ(h.biClrUsed, table / 4);
    EXPECT_EQ(h.biXPelsPerMeter, DpiToPelsPerMeter(300));
    // Colour table entries as blue, green, red, 0.
    if (table) {
        // Entry 1 follows entry 0 right after the 40-byte header, at bytes 44 to 47, in blue,
        // green, red, zero order.
        const uint32_t e1 = a.PaletteRecord().entries[1];
        EXPECT_EQ(dib[44], BlueOf(e1));
        EXPECT_EQ(dib[45], GreenOf(e1));
        EXPECT_EQ(dib[46], RedOf(e1));
        EXPECT_EQ(dib[47], 0);
    }

    TDibGraphic b;
    b.AssignFromPackedDib(dib.data(), dib.size());
    // The format read back is chosen from the bit count, so the gray formats return as the colour
    // format of the same depth. The pixels still match because the stored table is copied.
    EXPECT_EQ(b.ImageFormat(), k.readBack);
    EXPECT_EQ(b.GetWidth(), k.width);
    EXPECT_EQ(b.GetHeight(), k.height);
    EXPECT_EQ(b.XDotsPerInch(), 300);
    EXPECT_EQ(b.YDotsPerInch(), 200);
    for (int y = 0; y < k.height; ++y)
        for (int x = 0; x < k.width; ++x) {
            EXPECT_EQ(b.GetPixel(x, y), a.GetPixel(x, y)) << x << "," << y;
            if (k.format != ifTrueColor) {
                EXPECT_EQ(b.GetPaletteIndex(x, y), a.GetPaletteIndex(x, y));
            }
        }
}

// Widths of 13, 5, 7, 3 and 6 leave partly used bytes at the end of 1- and 4-bit rows, and padding
// in the 8- and 24-bit rows.
INSTANTIATE_TEST_SUITE_P(Formats, PackedDibTest,
                         ::testing::Values(PackedCase{ifBlackWhite, 13, 3, ifBlackWhite},
                                           PackedCase{ifGray16, 5, 4, ifColor16},
                                           PackedCase{ifGray256, 3, 2, ifColor256},
                                           PackedCase{ifColor16, 7, 3, ifColor16},
                                           PackedCase{ifColor256, 6, 5, ifColor256},
                                           PackedCase{ifTrueColor, 5, 3, ifTrueColor}));

TEST(TDibGraphic, PackedDibOfEmptyImageIsEmpty) {
    TDibGraphic g;
    // An empty image yields an empty buffer, not a header describing zero pixels.
    EXPECT_TRUE(g.CreatePackedDib().empty());
}

// Builds a packed bitmap of the size implied by the header written at its start. Rows are padded
// to 4 bytes, and a negative height means top-down, with only its magnitude sizing the data.
// Depths of 8 bits or less get a colour table of clrUsed entries, or of 2^bits entries when
// clrUsed is 0. No bit-field masks are added, even when compression is set.
PackedDib makeDib(int width, int height, int bits, uint32_t clrUsed = 0, uint32_t compression = 0) {
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = uint16_t(bits);
    h.biClrUsed = clrUsed;
    h.biCompression = compression;
    const int abs = height < 0 ? -height : height;
    // For example, 3 pixels at 8 bits give (24 + 31) / 32 × 4 = 4 bytes per row.
    const size_t row = size_t((int64_t(width) * bits + 31) / 32 * 4);
    const size_t table = bits <= 8 ? 4 * size_t(clrUsed ? clrUsed : (1u << bits)) : 0;
    PackedDib d(40 + table + row * size_t(abs));
    h.WriteTo(d.data());
    return d;
}

TEST(TDibGraphic, PackedDibTopDownAndDeeperPixels) {
    // Top-down 24-bit: the first stored row is the top.
    PackedDib d = makeDib(1, -2, 24);
    // With height -2 each row takes 4 bytes, 3 of them used, so the top row is bytes 40 to 42 and
    // the bottom row is bytes 44 to 46.
    d[40] = 1;
    d[41] = 2;
    d[42] = 3; // top: blue 1, green 2, red 3
    d[44] = 9;
    d[45] = 8;
    d[46] = 7;
    TDibGraphic g;
    g.AssignFromPackedDib(d.data(), d.size());
    EXPECT_EQ(g.GetHeight(), 2);
    EXPECT_EQ(g.GetPixel(0, 0), 0x030201u);
    EXPECT_EQ(g.GetPixel(0, 1), 0x070809u);

    PackedDib d32 = makeDib(2, 1, 32);
    // A 32-bit pixel stores blue, green, red and a fourth byte, so 10, 20, 30 read as 0x1E140A.
    // The fourth byte, 255 in one pixel and 0 in the other, does not change the colour.
    const uint8_t px[8] = {10, 20, 30, 255, 40, 50, 60, 0};
    std::memcpy(d32.data() + 40, px, 8);
    g.AssignFromPackedDib(d32.data(), d32.size());
    EXPECT_EQ(g.ImageFormat(), ifTrueColor);
    EXPECT_EQ(g.GetPixel(0, 0), 0x1E140Au);
    EXPECT_EQ(g.GetPixel(1, 0), 0x3C3228u);

    PackedDib d16 = makeDib(1, 1, 16);
    d16[40] = 0x1F; // blue 31
    d16[41] = 0x7C; // red 31
    g.AssignFromPackedDib(d16.data(), d16.size());
    // Without bit-field compression, 16-bit pixels read as 5 bits each of red, green and blue. The
    // little-endian word 0x7C1F has red 31, green 0 and blue 31, and 31 scales to 255.
    EXPECT_EQ(g.GetPixel(0, 0), 0xFF00FFu);

    // No resolution stored: the screen's.
    SetScreenDotsPerInch(120, 110);
    // A header that stores no resolution takes the screen's dots per inch at load time.
    g.AssignFromPackedDib(d16.data(), d16.size());
    EXPECT_EQ(g.XDotsPerInch(), 120);
    EXPECT_EQ(g.YDotsPerInch(), 110);
    SetScreenDotsPerInch(96, 96);

    // A short colour table (colours used 2 at 8 bits).
    PackedDib d8 = makeDib(1, 1, 8, 2);
    d8[44] = 0x33;
    d8[45] = 0x22;
    d8[46] = 0x11;
    // With two table entries the table ends at byte 48, where the single pixel holds index 1. That
    // entry, at bytes 44 to 46, reads as 0x112233, and the image's palette count follows clrUsed.
    d8[48] = 1;
    g.AssignFromPackedDib(d8.data(), d8.size());
    EXPECT_EQ(g.PaletteRecord().count, 2);
    EXPECT_EQ(g.GetPixel(0, 0), 0x112233u);
}

TEST(TDibGraphic, PackedDibWithBitFields) {
    // 16-bit 5-6-5 with the masks after a 40-byte header.
    BitmapInfoHeader h;
    h.biWidth = 2;
    h.biHeight = 1;
    h.biBitCount = 16;
    h.biCompression = 3;
    // The buffer is the 40-byte header, 12 bytes of red, green and blue masks, then one 4-byte row
    // of two 16-bit pixels starting at byte 52.
    PackedDib d(40 + 12 + 4);
    h.WriteTo(d.data());
    const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(d.data() + 40, masks, 12);
    d[52] = 0xE0; // pixel 0: 0x07E0, green all ones
    d[53] = 0x07;
    d[54] = 0x1F; // pixel 1: blue 31, red 16 -> 0x801F
    d[55] = 0x80;
    TDibGraphic g;
    g.AssignFromPackedDib(d.data(), d.size());
    EXPECT_EQ(g.GetPixel(0, 0), 0x00FF00u);
    // 0x801F shifted right by 11 gives red 16, and 16 × 255 / 31 is about 131.6, which becomes
    // 132.
    EXPECT_EQ(g.GetPixel(1, 0), MakeColor(132, 0, 255)); // 16 of 31 rounds to 132

    // 32-bit with a larger header holding the masks (red and blue swapped).
    BitmapInfoHeader v5;
    // With a 124-byte header the masks sit inside the header at bytes 40 to 51, and the pixels
    // begin after it at byte 124. The red mask here selects the lowest byte, so 0x11 becomes red.
    v5.biSize = 124;
    v5.biWidth = 1;
    v5.biHeight = 1;
    v5.biBitCount = 32;
    v5.biCompression = 3;
    PackedDib e(124 + 4);
    v5.WriteTo(e.data());
    const uint32_t swapped[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
    std::memcpy(e.data() + 40, swapped, 12);
    e[124] = 0x11;
    e[125] = 0x22;
    e[126] = 0x33;
    g.AssignFromPackedDib(e.data(), e.size());
    EXPECT_EQ(g.GetPixel(0, 0), 0x112233u);

    // Masks missing from a short buffer, and bit fields on 24 bits.
    PackedDib shortOne(d.begin(), d.begin() + 44);
    // Keeping 44 bytes leaves only 4 of the 12 mask bytes, so the buffer is rejected as invalid.
    EXPECT_EQ(messageOf<EInvalidGraphic>(
                  [&] { g.AssignFromPackedDib(shortOne.data(), shortOne.size()); }),
              "Invalid bitmap");
    // Bit-field compression on 24-bit pixels is rejected as unsupported, not as invalid.
    PackedDib d24 = makeDib(1, 1, 24, 0, 3);
    EXPECT_EQ(messageOf<EZeradudaError>([&] { g.AssignFromPackedDib(d24.data(), d24.size()); }),
              "Unsupported compression");
}

TEST(TDibGraphic, MalformedPackedDibs) {
    TDibGraphic g;
    // A loadable 3 by 2 8-bit buffer of 40 + 1024 + 8 bytes. Each variant below changes one thing
    // from it and must be rejected as an invalid bitmap.
    const PackedDib ok = makeDib(3, 2, 8);
    g.AssignFromPackedDib(ok.data(), ok.size());
    EXPECT_FALSE(g.GetEmpty());

    auto invalid = [&](PackedDib d, const char* what) {
        EXPECT_EQ(messageOf<EInvalidGraphic>([&] { g.AssignFromPackedDib(d.data(), d.size()); }),
                  "Invalid bitmap")
            << what;
    };
    invalid(PackedDib(39), "shorter than a header");
    invalid(PackedDib(ok.begin(), ok.end() - 1), "truncated pixels");
    // 40 + 1000 bytes cut the 1024-byte colour table short.
    invalid(PackedDib(ok.begin(), ok.begin() + 40 + 1000), "truncated table");
    PackedDib d = ok;
    // Byte 0 is the low byte of biSize. 12 is the size of the older core header, which is refused.
    d[0] = 12;
    invalid(d, "core header");
    d = ok;
    d[0] = 0xFF;
    d[1] = 0xFF;
    // A biSize of 65535 claims a header longer than the whole buffer.
    invalid(d, "header larger than the data");
    invalid(makeDib(0, 2, 8), "no width");
    invalid(makeDib(-3, 2, 8), "negative width");
    invalid(makeDib(3, 0, 8), "no height");
    d = ok;
    // Byte 12 is the plane count, which must be 1.
    d[12] = 2;
    invalid(d, "two planes");
    d = ok;
    d[32] = 0x2C;
    // Bytes 32 and 33 hold biClrUsed, here 300, which is more than an 8-bit table can have.
    d[33] = 0x01; // 300 colours
    invalid(d, "too many colours");
    d = PackedDib(ok.begin(), ok.begin() + 64);
    // A header claiming 0x7fffffff by 0x7fffffff 24-bit pixels over a 64-byte buffer must still be
    // rejected as invalid.
    BitmapInfoHeader huge;
    huge.biWidth = 0x7fffffff;
    huge.biHeight = -0x7fffffff;
    huge.biBitCount = 24;
    huge.WriteTo(d.data());
    invalid(d, "huge dimensions, little data");
    // A null pointer is rejected the same way, even with a non-zero length.
    EXPECT_EQ(messageOf<EInvalidGraphic>([&] { g.AssignFromPackedDib(nullptr, 100); }),
              "Invalid bitmap");

    // A 2-bit image and compression value 1 are well-formed but unsupported, so they throw their
    // own messages instead of "Invalid bitmap".
    const PackedDib two = makeDib(3, 2, 2);
    EXPECT_EQ(messageOf<EZeradudaError>([&] { g.AssignFromPackedDib(two.data(), two.size()); }),
              "Unsupported bit count");
    const PackedDib rle = makeDib(3, 2, 8, 0, 1);
    EXPECT_EQ(messageOf<EZeradudaError>([&] { g.AssignFromPackedDib(rle.data(), rle.size()); }),
              "Unsupported compression");
}

TEST(TDibGraphic, AssignFromBitmapKeepsDepthPaletteAndResolution) {
    // A Bitmap with three palette colours keeps its 8-bit depth and short palette. Its x
    // resolution of 11811 becomes 300 dpi, and its zero y resolution falls back to the screen's
    // 144.
    Bitmap bmp(5, 3, 8);
    bmp.palette = {0x112233, 0x445566, 0x778899};
    bmp.SetPixelIndex(4, 0, 2);
    bmp.xPelsPerMeter = 11811;
    bmp.yPelsPerMeter = 0;
    SetScreenDotsPerInch(96, 144);
    TDibGraphic g;
    g.Assign(bmp);
    EXPECT_EQ(g.ImageFormat(), ifColor256);
    EXPECT_EQ(g.PaletteRecord().count, 3);
    EXPECT_EQ(g.GetPixel(4, 0), 0x778899u);
    EXPECT_EQ(g.GetPaletteIndex(4, 0), 2);
    EXPECT_EQ(g.XDotsPerInch(), 300);
    EXPECT_EQ(g.YDotsPerInch(), 144);
    SetScreenDotsPerInch(96, 96);

    Bitmap back;
    g.AssignTo(back);
    // AssignTo gives back the same pixels and the stored x resolution.
    EXPECT_TRUE(back.SamePixels(bmp));
    EXPECT_EQ(back.xPelsPerMeter, 11811);

    Bitmap mono(9, 2, 1);
    mono.SetPixelIndex(8, 1, 1);
    // A 1-bit Bitmap becomes a black-and-white image with index 1 as white.
    g.Assign(mono);
    EXPECT_EQ(g.ImageFormat(), ifBlackWhite);
    EXPECT_EQ(g.GetPixel(8, 1), 0xFFFFFFu);

    // A palette depth without a palette takes the default one.
    Bitmap bare(2, 2, 4);
    bare.palette.clear();
    g.Assign(bare);
    EXPECT_EQ(g.PaletteRecord().count, 16);

    Bitmap empty;
    g.Assign(empty);
    EXPECT_TRUE(g.GetEmpty());
    // An empty image assigns an empty Bitmap.
    g.AssignTo(back);
    EXPECT_TRUE(back.Empty());
}

TEST(TDibGraphic, AssignToBitmapOfGrayImage) {
    TDibGraphic g;
    g.NewImage(3, 2, ifGray16, nullptr, 0, 0);
    g.SetPaletteIndex(2, 1, 7);
    Bitmap b;
    // 4-bit gray becomes a 4-bit Bitmap with the 16 gray entries, and index 7 is 7 × 17 = 119 =
    // 0x77 per channel.
    g.AssignTo(b);
    EXPECT_EQ(b.Depth(), 4);
    EXPECT_EQ(b.palette.size(), 16u);
    EXPECT_EQ(b.PixelColor(2, 1), 0x777777u);
}

TEST(TDibGraphic, AssignSelfKeepsImage) {
    TDibGraphic g;
    g.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
    g.SetPixel(1, 1, 0x010203);
    // Assigning an image to itself keeps its pixels.
    g.Assign(g);
    EXPECT_EQ(g.GetPixel(1, 1), 0x010203u);
}

// A codec in miniature: stores the packed bitmap as the file.
class PackedFileGraphic : public TDibGraphic {
  public:
    // This name appears in the AppendToStream error message.
    const char* ClassName() const override { return "PackedFileGraphic"; }
    // Writes the packed bitmap as the whole file. A non-negative failAfter writes only that many
    // bytes and then throws, imitating a write that fails partway.
    void SaveToStream(TStream& stream) override {
        const PackedDib d = CreatePackedDib();
        if (failAfter >= 0) {
            stream.WriteBuffer(d.data(), size_t(failAfter));
            throw EZeradudaError("disk full");
        }
        stream.WriteBuffer(d.data(), d.size());
    }
    // Loading asks for image index 1. The whole stream is read and parsed as one packed bitmap.
    void ReadImage(TStream& stream, int index) override {
        EXPECT_EQ(index, 1);
        std::vector<uint8_t> d(size_t(stream.Size()));
        stream.ReadBuffer(d.data(), d.size());
        AssignFromPackedDib(d.data(), d.size());
    }
    // A value of -1 means the save completes normally.
    int failAfter = -1;
};

// Makes an empty directory named from the random seed and the current test's name, first removing
// any leftover with the same name.
std::string tempDir() {
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("lumara-model-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

TEST(TDibGraphic, SaveAndLoadFile) {
    const std::string dir = tempDir();
    const std::string path = dir + "/a.dib";
    PackedFileGraphic a;
    a.NewImage(4, 3, ifColor16, nullptr, 0, 0);
    a.SetPaletteIndex(3, 2, 11);
    // A 4 by 3 4-bit image saves as 40 header bytes, a 64-byte table and 3 rows of 4 bytes each (4
    // pixels × 4 bits = 16 bits, padded to 32).
    a.SaveToFile(path);
    PackedFileGraphic b;
    b.LoadFromFile(path);
    EXPECT_EQ(b.GetPaletteIndex(3, 2), 11);
    EXPECT_EQ(std::filesystem::file_size(path), 40 + 64 + 12u);

    // A failed save leaves the old file as it was and no temporary behind.
    a.failAfter = 10;
    // The save throws after 10 bytes, yet the file keeps its old size and the directory still
    // holds only that one file. So the partial data never replaced the file and left nothing else
    // behind.
    EXPECT_THROW(a.SaveToFile(path), EZeradudaError);
    EXPECT_EQ(std::filesystem::file_size(path), 40 + 64 + 12u);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        (void)e, ++files;
    EXPECT_EQ(files, 1);

    // No folder to write into.
    a.failAfter = -1;
    // Saving into a folder that does not exist throws a stream error. Opening a missing file, or a
    // directory, for reading throws an open error.
    EXPECT_THROW(a.SaveToFile(dir + "/missing/a.dib"), EStreamError);
    EXPECT_THROW(b.LoadFromFile(dir + "/missing.dib"), EFOpenError);
    EXPECT_THROW(b.LoadFromFile(dir), EFOpenError);
    std::filesystem::remove_all(dir);
}

TEST(TDibGraphic, BaseSaveWritesNothing) {
    const std::string dir = tempDir();
    TDibGraphic g;
    g.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
    // The base class's SaveToStream writes no bytes, so the file exists with size 0.
    g.SaveToFile(dir + "/x");
    EXPECT_EQ(std::filesystem::file_size(dir + "/x"), 0u);
    g.LoadFromFile(dir + "/x"); // the base reads nothing and keeps its image
    EXPECT_FALSE(g.GetEmpty());
    std::filesystem::remove_all(dir);
}

TEST(TDibGraphic, AppendToStreamNamesTheClass) {
    PackedFileGraphic g;
    TMemoryStream s;
    // The message uses the overridden ClassName, not the base class name.
    EXPECT_EQ(messageOf<EZeradudaError>([&] { g.AppendToStream(s); }),
              "The PackedFileGraphic format does not support multiple images");
}

// Painting text needs a GUI application object for fonts; the offscreen
// platform needs no display. It lives for the whole run and is torn down
// properly so that nothing is left allocated.
class GuiEnvironment : public ::testing::Environment {
  public:
    // The platform has to be chosen before the application object is built. argc_ and argv_ are
    // members because Qt requires them to stay valid for as long as the application exists.
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    // Ten characters plus the terminating zero.
    char name_[11] = "model_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

// Registering during static initialisation puts the environment in place before the tests run;
// gtest takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const gGui =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

class DrawTest : public ::testing::TestWithParam<TImageFormat> {};

TEST_P(DrawTest, OneToOneAtAnOffset) {
    const TImageFormat format = GetParam();
    TDibGraphic g;
    g.NewImage(7, 5, format, nullptr, 0, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            if (format == ifTrueColor)
                g.SetPixel(x, y, MakeColor(x * 30, y * 50, 255 - x * 20));
            else
                g.SetPaletteIndex(x, y, (x + 2 * y) % (1 << BitsPerPixelOf(format)));
        }
    QImage target(12, 9, QImage::Format_RGB32);
    target.fill(qRgb(1, 2, 3));
    {
        QPainter p(&target);
        // TRect{3, 2, 10, 7} covers columns 3 to 9 and rows 2 to 6, exactly the 7 by 5 image, so
        // each pixel lands one-to-one. The fill colour 0x010203 must survive everywhere outside
        // it.
        g.Draw(p, TRect{3, 2, 10, 7});
    }
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 3 && x < 10 && y >= 2 && y < 7;
            const uint32_t expected = inside ? g.GetPixel(x - 3, y - 2) : 0x010203u;
            // The alpha byte is masked off so only the colour is compared.
            EXPECT_EQ(target.pixel(x, y) & 0xFFFFFF, expected) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Formats, DrawTest,
                         ::testing::Values(ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256,
                                           ifTrueColor));

TEST(TDibGraphic, DrawStretchesTrueColourByNearestPixel) {
    TDibGraphic g;
    g.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
    g.SetPixel(0, 0, 0xFF0000);
    g.SetPixel(1, 0, 0x00FF00);
    g.SetPixel(0, 1, 0x0000FF);
    g.SetPixel(1, 1, 0xFFFFFF);
    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        QPainter p(&target);
        // Doubling a 2 by 2 24-bit image to 4 by 4 must repeat each source pixel as a 2 by 2
        // block, which means nearest-pixel scaling with no blending.
        g.Draw(p, TRect{0, 0, 4, 4});
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target.pixel(x, y) & 0xFFFFFF, g.GetPixel(x / 2, y / 2)) << x << "," << y;
    TDibGraphic empty;
    QPainter p(&target);
    // Drawing an empty image paints nothing and does not throw.
    empty.Draw(p, TRect{0, 0, 4, 4}); // nothing to draw
}

TEST(TDibGraphic, DrawSmoothsStretchedPaletteImages) {
    TDibGraphic g;
    g.NewImage(2, 1, ifBlackWhite, nullptr, 0, 0);
    g.SetPaletteIndex(1, 0, 1);
    QImage target(16, 1, QImage::Format_RGB32);
    {
        QPainter p(&target);
        // A 2-pixel black-and-white image stretched over 16 pixels is expected to blend. The ends
        // stay pure black and white, and at least one pixel between them has a red value strictly
        // between 0 and 255.
        g.Draw(p, TRect{0, 0, 16, 1});
    }
    EXPECT_EQ(target.pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(target.pixel(15, 0) & 0xFFFFFF, 0xFFFFFFu);
    int between = 0;
    for (int x = 0; x < 16; ++x) {
        const int v = qRed(target.pixel(x, 0));
        between += v > 0 && v < 255;
    }
    EXPECT_GT(between, 0);
}

TEST(TDibGraphic, ClipboardFormats) {
    TDibGraphic g;
    QImage img(2, 2, QImage::Format_RGB32);
    img.fill(qRgb(9, 8, 7));
    // Only the bitmap clipboard format is accepted. Another format id is refused, and so is the
    // bitmap format with a null image, each with the number in the message.
    EXPECT_EQ(messageOf<EInvalidGraphic>([&] { g.LoadFromClipboardFormat(1, img); }),
              "Unknown clipboard format, 1");
    EXPECT_EQ(messageOf<EInvalidGraphic>(
                  [&] { g.LoadFromClipboardFormat(TDibGraphic::kClipboardBitmap, QImage()); }),
              "Unknown clipboard format, 2");
    g.LoadFromClipboardFormat(TDibGraphic::kClipboardBitmap, img);
    EXPECT_EQ(g.GetPixel(1, 1), 0x090807u);

    unsigned format = 0;
    QImage out;
    // Saving reports the bitmap format and yields an image with the same colours.
    g.SaveToClipboardFormat(format, out);
    EXPECT_EQ(format, TDibGraphic::kClipboardBitmap);
    EXPECT_EQ(out.pixel(1, 1) & 0xFFFFFF, 0x090807u);

    TDibGraphic mono;
    mono.NewImage(10, 2, ifBlackWhite, nullptr, 300, 300);
    mono.SetPaletteIndex(9, 0, 1);
    // A 1-bit image is exported as a mono QImage that keeps its pixel values and its 300 dpi, as
    // 11811 dots per metre.
    mono.SaveToClipboardFormat(format, out);
    EXPECT_EQ(out.format(), QImage::Format_Mono);
    EXPECT_EQ(out.pixel(9, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(out.pixel(9, 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(out.dotsPerMeterX(), 11811);

    TDibGraphic pal;
    pal.NewImage(3, 1, ifColor16, nullptr, 0, 0);
    pal.SetPaletteIndex(2, 0, 9);
    pal.SaveToClipboardFormat(format, out);
    // A palette image is exported with the colours its indices point to, so index 9 comes out as
    // 0xFF5555.
    EXPECT_EQ(out.pixel(2, 0) & 0xFFFFFF, 0xFF5555u);

    TDibGraphic empty;
    // An empty image has nothing to copy, so the export throws.
    EXPECT_EQ(messageOf<EZeradudaError>([&] { empty.SaveToClipboardFormat(format, out); }),
              "CopyBitmap: CreateBitmap failed");
}

TEST(TDibGraphic, AssignFromQImage) {
    QImage img(3, 2, QImage::Format_ARGB32);
    img.fill(qRgba(200, 100, 50, 255));
    img.setPixel(2, 1, qRgba(200, 100, 50, 0)); // transparent: black
    img.setPixel(0, 1, qRgba(10, 20, 30, 255));
    img.setDotsPerMeterX(11811);
    img.setDotsPerMeterY(3780);
    TDibGraphic g;
    // A 32-bit image with alpha becomes 24-bit, and a fully transparent pixel becomes black. 11811
    // and 3780 dots per metre become 300 and 96 dpi, since 3780 × 0.0254 is about 96.01.
    g.Assign(img);
    EXPECT_EQ(g.ImageFormat(), ifTrueColor);
    EXPECT_EQ(g.GetWidth(), 3);
    EXPECT_EQ(g.GetPixel(0, 0), 0xC86432u);
    EXPECT_EQ(g.GetPixel(0, 1), 0x0A141Eu);
    EXPECT_EQ(g.GetPixel(2, 1), 0u);
    EXPECT_EQ(g.XDotsPerInch(), 300);
    EXPECT_EQ(g.YDotsPerInch(), 96);

    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6)});
    indexed.setPixel(0, 0, 1);
    indexed.setPixel(1, 0, 0);
    // An indexed QImage is read through its colour table, so index 1 gives 0x040506.
    g.Assign(indexed);
    EXPECT_EQ(g.GetPixel(0, 0), 0x040506u);
    EXPECT_EQ(g.GetPixel(1, 0), 0x010203u);

    // A null QImage leaves the image empty.
    g.Assign(QImage());
    EXPECT_TRUE(g.GetEmpty());
}

TEST(TDibGraphicCanvas, TrueColourDrawsInPlaceTopDown) {
    TDibGraphic g;
    g.NewImage(4, 3, ifTrueColor, nullptr, 0, 0);
    {
        // The canvas's Painter draws on the image, and the results are checked after the canvas is
        // destroyed at the end of the block.
        auto canvas = g.OpenCanvas();
        canvas->Painter().fillRect(0, 0, 1, 1, QColor(255, 0, 0));
        canvas->Painter().fillRect(3, 2, 1, 1, QColor(0, 0, 255));
    }
    EXPECT_EQ(g.GetPixel(0, 0), 0xFF0000u);
    EXPECT_EQ(g.GetPixel(3, 2), 0x0000FFu);
    EXPECT_EQ(g.GetPixel(1, 1), 0u);
    // Drawn into the memory itself: the top row is the last in memory.
    EXPECT_EQ(g.Bits()[2 * g.RowBytes() + 2], 0xFF);
}

TEST(TDibGraphicCanvas, TextMatchesAnOrdinaryImage) {
    // Text rendering needs the application object that the global environment creates.
    ASSERT_NE(QGuiApplication::instance(), nullptr);
    const int w = 40, h = 20;
    QImage reference(w, h, QImage::Format_BGR888);
    reference.fill(Qt::black);
    auto draw = [](QPainter& p) {
        p.setPen(QColor(250, 200, 100));
        p.drawText(QRect(0, 0, 40, 20), Qt::AlignLeft | Qt::AlignTop, "Lg");
        p.drawLine(0, 19, 39, 0);
    };
    {
        QPainter p(&reference);
        draw(p);
    }
    TDibGraphic g;
    g.NewImage(w, h, ifTrueColor, nullptr, 0, 0);
    {
        auto canvas = g.OpenCanvas();
        // The same drawing is repeated on the image so the two results can be compared.
        draw(canvas->Painter());
    }
    // The painter flips rows, so glyph edges are rasterised a little
    // differently; the picture must still match the upright drawing far better
    // than its mirror image.
    auto channelDiff = [](uint32_t a, uint32_t b) {
        return std::abs(RedOf(a) - RedOf(b)) + std::abs(GreenOf(a) - GreenOf(b)) +
               std::abs(BlueOf(a) - BlueOf(b));
    };
    // Sums of per-channel differences against the reference, once reading the image upright and
    // once flipped. lit counts non-black pixels, so an image left blank cannot pass.
    long upright = 0, mirrored = 0;
    int lit = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t expected = reference.pixel(x, y) & 0xFFFFFF;
            upright += channelDiff(g.GetPixel(x, y), expected);
            mirrored += channelDiff(g.GetPixel(x, h - 1 - y), expected);
            lit += g.GetPixel(x, y) != 0;
        }
    EXPECT_GT(lit, 20);
    // The upright difference must be less than a quarter of the mirrored one.
    EXPECT_LT(upright * 4, mirrored);
}

TEST(TDibGraphicCanvas, PaletteImageMapsChangedPixelsOnly) {
    TPaletteRecord pal;
    pal.count = 4;
    pal.entries[0] = 0x000000;
    pal.entries[1] = 0x000000; // a duplicate that must keep its pixels
    pal.entries[2] = 0xFF0000;
    pal.entries[3] = 0x00FF00;
    TDibGraphic g;
    g.NewImage(4, 2, ifColor16, &pal, 0, 0);
    g.SetPaletteIndex(3, 1, 1);
    {
        auto canvas = g.OpenCanvas();
        // Painted pixels are mapped to their nearest entry: (250, 10, 0) to entry 2 and (0, 200,
        // 0) to entry 3. Unpainted pixels keep their indices, so the pixel at index 1 stays 1,
        // even though a nearest-colour search for its black would pick 0.
        canvas->Painter().fillRect(0, 0, 2, 1, QColor(250, 10, 0));
        canvas->Painter().fillRect(0, 1, 1, 1, QColor(0, 200, 0));
    }
    EXPECT_EQ(g.GetPaletteIndex(0, 0), 2);
    EXPECT_EQ(g.GetPaletteIndex(1, 0), 2);
    EXPECT_EQ(g.GetPaletteIndex(0, 1), 3);
    EXPECT_EQ(g.GetPaletteIndex(2, 0), 0);
    EXPECT_EQ(g.GetPaletteIndex(3, 1), 1);
}

TEST(TDibGraphicCanvas, BlackWhiteAndEmpty) {
    TDibGraphic g;
    g.NewImage(10, 2, ifBlackWhite, nullptr, 0, 0);
    {
        auto canvas = g.OpenCanvas();
        // Column 9 lies in the second byte of each 10-pixel row. Painting it white sets that bit
        // in both rows and leaves column 8 black.
        canvas->Painter().fillRect(9, 0, 1, 2, Qt::white);
    }
    EXPECT_EQ(g.GetPixel(9, 0), 0xFFFFFFu);
    EXPECT_EQ(g.GetPixel(9, 1), 0xFFFFFFu);
    EXPECT_EQ(g.GetPixel(8, 0), 0u);
    TDibGraphic empty;
    // Opening a canvas on an image with no pixels throws instead of returning a canvas.
    EXPECT_EQ(messageOf<EZeradudaError>([&] { empty.OpenCanvas(); }),
              "Cannot draw on an empty image");
}

} // namespace
} // namespace lumara
