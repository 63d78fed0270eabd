/*
 * Checks the geometry functions directly, without the batch interpreter: orientation changes, fine
 * rotation, resizing and box fitting, the pixel limit, trimming and cropping, the mosaic tile,
 * borders and text marks. Source pictures come from PatternPicture, whose pixels all look
 * different, or from Filled, a single colour. Raw and PaddingBitsClear let one check run at depths
 * 1, 4, 8 and 24. The pixel limit is global state: the PixelLimit fixture sets it before each of
 * its tests and puts 0 back afterwards so that later tests do not inherit it.
 */
#include "GeometryPictures.h"

#include "codecs/imglib/ImgLib.h"
#include "processing/geometry/Border.h"
#include "processing/geometry/FineRotation.h"
#include "processing/geometry/GeometryLimits.h"
#include "processing/geometry/Mosaic.h"
#include "processing/geometry/Orientation.h"
#include "processing/geometry/Resize.h"
#include "processing/geometry/TextMark.h"
#include "processing/geometry/Trim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

namespace lumara {
namespace {

using test::Filled;
using test::PatternPicture;

// The raw value of a pixel: the index at palette depths, the colour at 24.
uint32_t Raw(const Bitmap& b, int x, int y) {
    // Palette depths compare stored indexes, not colours looked up through the palette, so a pixel
    // moved to the wrong place cannot pass just because two entries share a colour.
    return b.Depth() == 24 ? b.PixelColor(x, y) : uint32_t(b.PixelIndex(x, y));
}

// Bits of the last byte of each row past the width stay zero.
bool PaddingBitsClear(const Bitmap& b) {
    // Bits in one row, held in 64 bits. For example, width 13 at depth 1 gives 13 bits, so byte 13
    // / 8 = 1 is checked with mask 0xFF >> 5 = 0x07, its three low bits past the 13th pixel.
    const int64_t bits = int64_t(b.Width()) * b.Depth();
    // A row that ends on a byte boundary has no spare bits, so depths 8 and 24 always pass here.
    if (bits % 8 == 0) return true;
    for (int y = 0; y < b.Height(); ++y)
        if (b.ScanLine(y)[bits / 8] & (0xFF >> (bits % 8))) return false;
    return true;
}

// How each orientation moves pixels: destination (x, y) of a W x H source
// comes from source position from(x, y, W, H); swapped says the sides trade.
struct Permutation {
    const char* name;
    std::function<Bitmap(const Bitmap&)> run;
    bool swapped;
    // Takes destination x and y and the source's width and height, and returns the source x and y
    // that the destination pixel must equal.
    std::function<std::pair<int, int>(int, int, int, int)> from;
};

// The RotatePicture rows use exact multiples of 9000 hundredths. They must match the quarter-turn
// mappings pixel for pixel, so the red background must not appear anywhere.
const Permutation kPermutations[] = {
    {"mirror vertical",
     [](const Bitmap& b) {
         Bitmap c = b;
         MirrorVertical(c);
         return c;
     },
     false,
     [](int x, int y, int, int h) {
         // Rows trade top for bottom: destination row 0 reads source row h - 1.
         return std::pair{x, h - 1 - y};
     }},
    {"mirror horizontal",
     [](const Bitmap& b) {
         Bitmap c = b;
         MirrorHorizontal(c);
         return c;
     },
     false,
     [](int x, int y, int w, int) {
         return std::pair{w - 1 - x, y};
     }},
    {"quarter turn clockwise", [](const Bitmap& b) { return RotateQuarterTurns(b, 1); }, true,
     [](int x, int y, int, int h) {
         // On a 7x5 source the result is 5x7, and destination (0, 0) reads source (0, 4), the
         // bottom-left pixel, as a clockwise turn does.
         return std::pair{y, h - 1 - x};
     }},
    {"half turn", [](const Bitmap& b) { return RotateQuarterTurns(b, 2); }, false,
     [](int x, int y, int w, int h) {
         return std::pair{w - 1 - x, h - 1 - y};
     }},
    {"quarter turn counter-clockwise", [](const Bitmap& b) { return RotateQuarterTurns(b, 3); },
     true,
     [](int x, int y, int w, int) {
         // Destination (0, 0) reads source (w - 1, 0), the top-right pixel.
         return std::pair{w - 1 - y, x};
     }},
    {"rotate 90", [](const Bitmap& b) { return RotatePicture(b, 9000, 0xFF0000); }, true,
     [](int x, int y, int, int h) {
         return std::pair{y, h - 1 - x};
     }},
    {"rotate 180", [](const Bitmap& b) { return RotatePicture(b, 18000, 0xFF0000); }, false,
     [](int x, int y, int w, int h) {
         return std::pair{w - 1 - x, h - 1 - y};
     }},
    {"rotate 270", [](const Bitmap& b) { return RotatePicture(b, 27000, 0xFF0000); }, true,
     [](int x, int y, int w, int) {
         return std::pair{w - 1 - y, x};
     }},
};

// Odd sides, single rows and columns, and one larger than a transpose tile.
constexpr std::pair<int, int> kSizes[] = {{1, 1}, {7, 5}, {1, 9}, {13, 1}, {33, 17}, {67, 35}};

// Covers every mapping at every depth and every size: 8 x 4 x 6 = 192 cases. The seed depends on
// the sides, so each size gets a different pattern.
TEST(Orientation, ExactPermutationsAtEveryDepth) {
    for (const Permutation& p : kPermutations)
        for (int depth : {1, 4, 8, 24})
            for (auto [w, h] : kSizes) {
                SCOPED_TRACE(std::string(p.name) + " depth " + std::to_string(depth) + " " +
                             std::to_string(w) + "x" + std::to_string(h));
                Bitmap src = PatternPicture(w, h, depth, uint32_t(w * 31 + h));
                // Unequal resolutions show whether they are swapped: after a turn that swaps the
                // sides, xPelsPerMeter must read 2000.
                src.xPelsPerMeter = 1000;
                src.yPelsPerMeter = 2000;
                const Bitmap out = p.run(src);
                ASSERT_EQ(out.Width(), p.swapped ? h : w);
                ASSERT_EQ(out.Height(), p.swapped ? w : h);
                EXPECT_EQ(out.Depth(), depth);
                EXPECT_EQ(out.palette, src.palette);
                EXPECT_EQ(out.xPelsPerMeter, p.swapped ? 2000 : 1000);
                EXPECT_TRUE(PaddingBitsClear(out));
                // Mismatches are counted, so a broken case gives one failure rather than one per
                // pixel.
                int wrong = 0;
                for (int y = 0; y < out.Height(); ++y)
                    for (int x = 0; x < out.Width(); ++x) {
                        const auto [sx, sy] = p.from(x, y, w, h);
                        wrong += Raw(out, x, y) != Raw(src, sx, sy);
                    }
                EXPECT_EQ(wrong, 0);
            }
}

// 37x23 has odd sides at every depth, so a one-pixel slip in any of the four turns or two mirrors
// would not cancel out.
TEST(Orientation, FourQuarterTurnsAndTwoMirrorsGiveTheSameBytes) {
    for (int depth : {1, 4, 8, 24}) {
        const Bitmap src = PatternPicture(37, 23, depth, 5);
        Bitmap b = src;
        for (int i = 0; i < 4; ++i)
            b = RotateQuarterTurns(b, 1);
        EXPECT_TRUE(b.SamePixels(src)) << depth;
        MirrorHorizontal(b);
        MirrorHorizontal(b);
        EXPECT_TRUE(b.SamePixels(src)) << depth;
    }
}

// The expected sides agree with rounding |w cos a| + |h sin a| up. For 100x100 at 45 degrees,
// 141.42 becomes 142. For 6000x4000 at 33.5 degrees the width is 5003.3 + 2207.7 = 7211.06, which
// becomes 7212. Exact quarter turns only swap the sides: 100x50 becomes 50x100.
TEST(FineRotation, CanvasHoldsTheTurnedPicture) {
    struct Case {
        int w, h, hundredths;
        int64_t cw, ch;
    };
    const Case cases[] = {
        {100, 100, 4500, 142, 142}, {100, 50, 9000, 50, 100}, {6000, 4000, 3350, 7212, 6648},
        {10, 10, 100, 11, 11},      {3, 1, 18000, 3, 1},      {100, 100, 35999, 101, 101},
    };
    for (const Case& c : cases) {
        const RotatedSize s = RotatedCanvas(c.w, c.h, c.hundredths);
        EXPECT_EQ(s.width, c.cw) << c.hundredths;
        EXPECT_EQ(s.height, c.ch) << c.hundredths;
    }
}

// A blue picture turned onto red: the centre must stay blue, and at the angles checked below the
// corners of the larger canvas must be red.
TEST(FineRotation, CornersTakeTheBackgroundAndTheCentreStays) {
    const uint32_t red = 0xFF0000, blue = 0x0000FF;
    for (int a : {3350, 4500, 100, 35950, 12345}) {
        const Bitmap out = RotatePicture(Filled(41, 29, blue), a, red);
        EXPECT_EQ(out.Depth(), 24);
        EXPECT_EQ(out.PixelColor(out.Width() / 2, out.Height() / 2), blue) << a;
        // Near a whole turn the corner pixels are the picture's own blended
        // edge; further round they lie wholly outside it.
        if (a % 36000 < 1000 || a % 36000 > 35000) continue;
        // Reached only for 3350, 4500 and 12345; 100 and 35950 are skipped by the line above.
        EXPECT_EQ(out.PixelColor(0, 0), red) << a;
        EXPECT_EQ(out.PixelColor(out.Width() - 1, out.Height() - 1), red) << a;
    }
    // With the background of the picture's own colour nothing else appears.
    const Bitmap same = RotatePicture(Filled(31, 17, 0x336699), 3350, 0x336699);
    // Blending the picture with a background of the same colour can only produce that colour, so
    // exactly one colour is expected.
    std::set<uint32_t> colours;
    for (int y = 0; y < same.Height(); ++y)
        for (int x = 0; x < same.Width(); ++x)
            colours.insert(same.PixelColor(x, y));
    EXPECT_EQ(colours, std::set<uint32_t>{0x336699});
}

// Rotating an 8-bit palette picture gives a 24-bit result with no palette.
TEST(FineRotation, PalettePicturesTurnInColour) {
    const Bitmap src = PatternPicture(20, 10, 8, 3);
    const Bitmap out = RotatePicture(src, 1000, 0);
    EXPECT_EQ(out.Depth(), 24);
    EXPECT_TRUE(out.palette.empty());
}

// Sizes on both sides of 97x61, including 1x1 and very uneven shapes such as 17x900. Every output
// pixel must equal the constant exactly, so rounding must not drift a channel by even one step.
TEST(Resize, ConstantPictureStaysConstant) {
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 7}, {50, 50}, {99, 13}, {401, 211}, {17, 900}};
    for (uint32_t colour : {0x000000u, 0xFFFFFFu, 0x7F3A01u, 0x01FE80u})
        for (auto [w, h] : sizes) {
            const Bitmap out = ResizePicture(Filled(97, 61, colour), w, h);
            ASSERT_EQ(out.Width(), w);
            ASSERT_EQ(out.Height(), h);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    wrong += out.PixelColor(x, y) != colour;
            EXPECT_EQ(wrong, 0) << std::hex << colour << std::dec << " " << w << "x" << h;
        }
}

TEST(Resize, ReductionAveragesAreas) {
    // Two columns of black and white become one grey pixel per pair.
    Bitmap stripes(8, 2, 24);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 2; ++y) {
            uint8_t* p = stripes.ScanLine(y) + x * 3;
            p[0] = p[1] = p[2] = x % 2 ? 255 : 0;
        }
    // Each output pixel covers one black and one white column: (0 + 255) / 2 = 127.5. The
    // tolerance of 1 around 128 accepts either way of rounding.
    const Bitmap out = ResizePicture(stripes, 4, 1);
    for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(int(out.PixelColor(x, 0) & 255), 128, 1) << x;
}

// PreserveBlack keeps a 1-bit picture at depth 1 with its palette, whereas Normal gives 24 bits.
// At other depths a preserving mode behaves like Normal.
TEST(Resize, PreservingCopiesKeepBilevelPictures) {
    const Bitmap src = PatternPicture(40, 40, 1, 9);
    const Bitmap black = ResizePicture(src, 13, 11, ResizeCopy::PreserveBlack);
    EXPECT_EQ(black.Depth(), 1);
    EXPECT_EQ(black.palette, src.palette);
    EXPECT_EQ(ResizePicture(src, 13, 11, ResizeCopy::Normal).Depth(), 24);
    // Other depths scale as Normal.
    EXPECT_EQ(ResizePicture(PatternPicture(9, 9, 8), 5, 5, ResizeCopy::PreserveWhite).Depth(), 24);
    // An unchanged size keeps everything.
    EXPECT_TRUE(ResizePicture(src, 40, 40).SamePixels(src));
}

// 6000x4000 in 1500x1500 scales by 0.25 to 1500x1000. 10x5 is enlarged to 100x50, so small
// pictures grow to fill the box. In the extreme cases, such as 1x16384 in 16384x1, the short side
// would round to 0 and is kept at 1.
TEST(Resize, FitIntoBoxAndAspectSides) {
    struct Case {
        int w, h, bw, bh, fw, fh;
    };
    const Case cases[] = {
        {6000, 4000, 1500, 1500, 1500, 1000}, {4000, 6000, 1500, 1500, 1000, 1500},
        {10, 5, 100, 100, 100, 50},           {1, 16384, 16384, 1, 1, 1},
        {16384, 1, 1, 16384, 1, 1},           {3, 3, 16384, 2, 2, 2},
    };
    for (const Case& c : cases) {
        const FittedSize f = FitIntoBox(c.w, c.h, c.bw, c.bh);
        EXPECT_EQ(f.width, c.fw) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
        EXPECT_EQ(f.height, c.fh) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
    }
    // The expected values follow third x first / second: 300 x 200 / 400 = 150. The last case
    // multiplies to about 3.76e9, which is past the 32-bit range.
    EXPECT_EQ(AspectSide(200, 400, 300), 150);
    EXPECT_EQ(AspectSide(1, 16384, 1), 1);                       // never 0
    EXPECT_EQ(AspectSide(16384 * 14, 16384, 16384), 16384 * 14); // no 32-bit overflow
}

class PixelLimit : public ::testing::Test {
  protected:
    // Lets at most 10000 pixels through; TearDown puts 0 back.
    void SetUp() override { ImgSetMaxImagePixels(10000); }
    void TearDown() override { ImgSetMaxImagePixels(0); }
};

// 101x100 = 10100 is refused but 100x100 = 10000 is not, so a size equal to the limit passes. Zero
// and negative sides are refused as well.
TEST_F(PixelLimit, SizesAboveTheLimitAreRefused) {
    const Bitmap src = PatternPicture(50, 40, 24);
    EXPECT_THROW(ResizePicture(src, 101, 100), EGeometryError);
    EXPECT_NO_THROW(ResizePicture(src, 100, 100));
    EXPECT_THROW(ResizePicture(src, 0, 10), EGeometryError);
    EXPECT_THROW(ResizePicture(src, 10, -3), EGeometryError);
    // 90x90 fits; turned by 45 degrees its canvas (128x128) does not.
    const Bitmap square = PatternPicture(90, 90, 24);
    // 90x90 = 8100 pixels, but at 45 degrees 90 x 1.414 = 127.3 rounds up to a 128x128 canvas of
    // 16384 pixels.
    EXPECT_THROW(RotatePicture(square, 4500, 0), EGeometryError);
    EXPECT_NO_THROW(RotatePicture(square, 9000, 0));
    try {
        ResizePicture(src, 1000, 1000);
        ADD_FAILURE() << "no refusal";
    } catch (const EGeometryError& e) {
        // The refusal message must carry the requested size.
        EXPECT_NE(std::string(e.what()).find("1000x1000"), std::string::npos) << e.what();
    }
}

TEST(Trim, CropsToTheExactContent) {
    struct Case {
        const char* name;
        TRect area;
        std::vector<std::pair<int, int>> marks; // pixels that differ from the background
        std::optional<TRect> box;
    };
    // TRect right and bottom are exclusive: one mark at (4, 3) gives {4, 3, 5, 4}. The cases show
    // the area is clipped to the picture and its corners are put in order. An area with no marks,
    // or with no width, gives nullopt.
    const Case cases[] = {
        {"one pixel", {0, 0, 10, 8}, {{4, 3}}, TRect{4, 3, 5, 4}},
        {"content touching every edge",
         {0, 0, 10, 8},
         {{0, 2}, {9, 7}, {3, 0}},
         TRect{0, 0, 10, 8}},
        {"one background row below", {0, 0, 10, 8}, {{2, 2}, {5, 6}}, TRect{2, 2, 6, 7}},
        {"area past the picture", {-5, -5, 40, 40}, {{1, 1}, {8, 6}}, TRect{1, 1, 9, 7}},
        {"corners in any order", {10, 8, 0, 0}, {{3, 3}}, TRect{3, 3, 4, 4}},
        {"content outside the area", {0, 0, 4, 4}, {{6, 6}}, std::nullopt},
        {"area outside the picture", {20, 20, 30, 30}, {{1, 1}}, std::nullopt},
        {"empty area", {3, 3, 3, 6}, {{3, 3}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // White background; each mark is a black pixel.
        Bitmap picture = Filled(10, 8, 0xFFFFFF);
        for (auto [x, y] : c.marks) {
            uint8_t* p = picture.ScanLine(y) + x * 3;
            p[0] = p[1] = p[2] = 0;
        }
        EXPECT_EQ(ContentBounds(picture, c.area), c.box);
        const Bitmap before = picture;
        // TrimPicture must find the same box as ContentBounds. When it finds none, the picture
        // must be left untouched.
        const std::optional<TRect> kept = TrimPicture(picture, c.area);
        EXPECT_EQ(kept, c.box);
        if (!c.box) {
            EXPECT_TRUE(picture.SamePixels(before));
            continue;
        }
        ASSERT_EQ(picture.Width(), c.box->Width());
        ASSERT_EQ(picture.Height(), c.box->Height());
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x)
                EXPECT_EQ(picture.PixelColor(x, y),
                          before.PixelColor(c.box->Left + x, c.box->Top + y));
    }
}

TEST(Trim, CropKeepsDepthAndPaletteAtEveryDepth) {
    for (int depth : {1, 4, 8, 24})
        for (int left : {0, 1, 3, 5, 8}) {
            const Bitmap src = PatternPicture(29, 11, depth, uint32_t(left));
            // 13 wide (left to left + 13) and 7 high (rows 2 to 8).
            const TRect r{left, 2, left + 13, 9};
            const Bitmap out = CropPicture(src, r);
            ASSERT_EQ(out.Width(), 13);
            ASSERT_EQ(out.Height(), 7);
            EXPECT_EQ(out.Depth(), depth);
            EXPECT_EQ(out.palette, src.palette);
            EXPECT_TRUE(PaddingBitsClear(out)) << depth;
            int wrong = 0;
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 13; ++x)
                    wrong += Raw(out, x, y) != Raw(src, left + x, 2 + y);
            EXPECT_EQ(wrong, 0) << "depth " << depth << " left " << left;
        }
    // A rectangle wholly outside a 5x5 picture throws.
    EXPECT_THROW(CropPicture(PatternPicture(5, 5, 24), {7, 7, 9, 9}), EGeometryError);
}

// A 10-pixel-wide picture whose pixel (x, y) has blue x * 10 + y.
Bitmap Ramp(int width, int height) {
    // Only the first byte of each three-byte pixel is written; the width is the caller's.
    Bitmap b(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.ScanLine(y)[x * 3] = uint8_t(x * 10 + y);
    return b;
}

TEST(Mosaic, BlocksTakeTheAverageOfTheirSecondRow) {
    Bitmap b = Ramp(10, 9);
    const Bitmap before = b;
    // Blocks of 4 on a 10x9 picture. Only the whole blocks, columns 0 to 7 and rows 0 to 7, are
    // averaged.
    Tile(b, 4);
    // Block rows start at 0 and 4; row 8 (the last) is left alone.
    for (int blockRow : {0, 4})
        for (int y = blockRow; y < blockRow + 4; ++y) {
            // Blocks over pixels 0..3 and 4..7 average the row below the
            // block's first: (x * 10 + blockRow + 1) over x in the block.
            for (int x = 0; x < 8; ++x) {
                const int first = x / 4 * 4;
                // This is the mean of x * 10 + blockRow + 1 over the block's four columns. For
                // example, first = 4 and blockRow = 0 give (10 x 22 + 4) / 4 = 56, the mean of 41,
                // 51, 61 and 71.
                const int expected = (10 * (4 * first + 6) + 4 * (blockRow + 1)) / 4;
                EXPECT_EQ(b.ScanLine(y)[x * 3], expected) << x << "," << y;
            }
            // The two rightmost pixels keep the block's first row.
            for (int x = 8; x < 10; ++x)
                EXPECT_EQ(b.ScanLine(y)[x * 3], before.ScanLine(blockRow)[x * 3]) << x << "," << y;
        }
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(b.ScanLine(8)[x * 3], before.ScanLine(8)[x * 3]);
}

// Widths below the block size and widths that do not divide evenly must keep the width unchanged.
TEST(Mosaic, NarrowPicturesStayInsideTheRow) {
    for (int w : {1, 2, 3, 5, 9, 31})
        for (int n : {2, 7, 16}) {
            Bitmap b = Ramp(w, 20);
            Tile(b, n);
            EXPECT_EQ(b.Width(), w);
            // A block of one row's values: every row of a block is the same.
            if (w >= 3) {
                EXPECT_EQ(0, std::memcmp(b.ScanLine(0), b.ScanLine(1), size_t(w) * 3))
                    << w << " " << n;
            }
        }
    // Width 3, n = 4: the block reaches past the row and reads back into it.
    Bitmap b = Ramp(3, 2);
    // Expected (1 + 11 + 21 + 1) / 4 = 34 / 4 = 8 by integer division.
    Tile(b, 4);
    // Positions 0, 1, 2 and the mirrored one (0 - 3 * 3 -> clamped to 0).
    EXPECT_EQ(b.ScanLine(0)[0], (1 + 11 + 21 + 1) / 4);
}

TEST(Border, PaintsTheBandsClippedToThePicture) {
    struct Case {
        int side, topBottom;
        int w, h;
    };
    // The cases include a side band of 0, a top band of 0, and bands of 20 on a 5x4 picture, which
    // must simply colour every pixel.
    const Case cases[] = {{0, 10, 30, 30}, {3, 2, 12, 9}, {20, 20, 5, 4}, {1, 0, 4, 4}};
    const uint32_t colour = 0x10A0F0;
    for (const Case& c : cases) {
        Bitmap b = Filled(c.w, c.h, 0);
        MergeBorder(b, colour, c.side, c.topBottom);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool band =
                    y < c.topBottom || y >= c.h - c.topBottom || x < c.side || x >= c.w - c.side;
                EXPECT_EQ(b.PixelColor(x, y), band ? colour : 0u)
                    << x << "," << y << " side " << c.side << " top " << c.topBottom;
            }
    }
    Bitmap tb = Filled(6, 10, 0);
    // The top band is 2 rows and the bottom band 3, so on a 10-row picture rows 0 to 1 and 7 to 9
    // take the colour.
    MergeBorder_TopBot(tb, colour, 2, 3);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(tb.PixelColor(4, y), y < 2 || y >= 7 ? colour : 0u) << y;
}

TEST(Border, PalettePicturesTakeTheNearestEntry) {
    Bitmap b(8, 8, 4);
    b.palette = Palette(16, 0);
    b.palette[5] = 0xFF0000;
    b.palette[9] = 0x00FF00;
    // 0xF00010 is nearer to entry 5 (red) than to green or the black entries, so the band takes
    // index 5, the inside keeps index 0, and the depth stays 4.
    MergeBorder(b, 0xF00010, 1, 1);
    EXPECT_EQ(b.PixelIndex(0, 0), 5);
    EXPECT_EQ(b.PixelIndex(3, 3), 0);
    EXPECT_EQ(b.Depth(), 4);
}

TEST(TextMark, DrawsIntoItsCornerBandOnly) {
    struct Case {
        int corner;
        int rowsFrom, rowsTo; // inclusive
        bool leftHalf;
    };
    // On a 60-row picture the top bands cover rows 0 to 16 and the bottom bands rows 45 to 59.
    // Whether a mark lies on the left is decided by where most of its changed pixels fall.
    const Case cases[] = {
        {TopLeft, 0, 16, true},
        {TopRight, 0, 16, false},
        {BottomLeft, 45, 59, true},
        {BottomRight, 45, 59, false},
    };
    for (const Case& c : cases) {
        Bitmap b = Filled(200, 60, 0);
        TextMark(b, "(c) 2000 My Studio", c.corner);
        std::set<uint32_t> colours;
        int changed = 0, left = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x) {
                const uint32_t v = b.PixelColor(x, y);
                if (v == 0) continue;
                ++changed;
                left += x < 100;
                colours.insert(v);
                EXPECT_TRUE(y >= c.rowsFrom && y <= c.rowsTo)
                    << "corner " << c.corner << " y " << y;
            }
        EXPECT_GT(changed, 50) << c.corner;
        EXPECT_EQ(left > changed / 2, c.leftHalf) << c.corner;
        // The mark must use exactly the two colours grey 0x808080 and white.
        EXPECT_EQ(colours, (std::set<uint32_t>{0x808080, 0xFFFFFF})) << c.corner;
    }
    // Bottom corner of a picture 20 high: rows 5..19.
    Bitmap small = Filled(120, 20, 0);
    // On a picture 20 high the bottom band starts at row 5, so rows 0 to 4 must stay black.
    TextMark(small, "Mark", BottomLeft);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(small.PixelColor(x, y), 0u) << x << "," << y;
}

TEST(TextMark, TinyAndPalettePictures) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{9, 40}}) {
        Bitmap b = Filled(w, h, 0);
        // Text wider than the picture is cut off rather than enlarging the picture.
        TextMark(b, "Wide text that does not fit", BottomRight);
        EXPECT_EQ(b.Width(), w);
    }
    Bitmap pal(100, 20, 8);
    pal.palette = Palette(256, 0);
    pal.palette[1] = 0xFFFFFF;
    pal.palette[2] = 0x7F7F7F;
    TextMark(pal, "Palette", TopLeft);
    EXPECT_EQ(pal.Depth(), 8);
    std::set<int> used;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            used.insert(pal.PixelIndex(x, y));
    // Only indexes 0, 1 and 2 may appear: white maps to entry 1, and the grey maps to entry 2,
    // which is 0x7F7F7F.
    EXPECT_EQ(used, (std::set<int>{0, 1, 2}));
}

} // namespace
} // namespace lumara
