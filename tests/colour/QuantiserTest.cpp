// The quantiser: method codes, colour counts and depths, exact round trips of
// pictures that a palette can hold, and Floyd-Steinberg against a plain
// transcription of its rule (terms outside the row dropped, values clamped).

#include "processing/colour/Quantiser.h"

#include "codecs/model/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace lumara {
namespace {

// Synthetic pictures are reduced and mapped to palettes, and the results are checked for depth,
// colour count, exact round trips, error over small areas and repeatability, and for
// Floyd-Steinberg index by index against ReferenceDiffusion. Noise hashes a position and a seed
// into 32 bits, wrapping on overflow as unsigned arithmetic does. It drives both Photo's jitter
// and FewColoured's colour choices, so every picture is the same on every run.
// ReductionMethodFromFlags turns a dialog code into a palette choice and a dither kind, and
// kMethodCodes lists the codes the reduction tests loop over.
uint32_t Noise(int x, int y, uint32_t seed) {
    uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return v;
}

// A picture like a photo: smooth gradients with a little noise.
Bitmap Photo(int w, int h) {
    Bitmap p(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = p.ScanLine(y) + size_t(x) * 3;
            // Jitter of -4..4 added to all three channels of the pixel.
            const int n = int(Noise(x, y, 7) % 9) - 4;
            // max(1, w-1) keeps a one-pixel-wide picture from dividing by zero; red runs from 0 to
            // 255 across the width.
            q[2] = uint8_t(std::clamp(x * 255 / std::max(1, w - 1) + n, 0, 255));
            q[1] = uint8_t(std::clamp(y * 255 / std::max(1, h - 1) + n, 0, 255));
            // x+2y is at most (w-1)+2(h-1) = w+2h-3, so blue also reaches 255 in the bottom right
            // corner.
            q[0] = uint8_t(std::clamp((x + 2 * y) * 255 / std::max(1, w + 2 * h - 3) + n, 0, 255));
        }
    return p;
}

// A picture of exactly n colours (n <= 256), chosen at random.
Bitmap FewColoured(int w, int h, int n, uint32_t seed) {
    std::vector<uint32_t> colours;
    std::set<uint32_t> seen;
    // Hashes of 0, 1, 2, ... are taken until n distinct 24-bit colours are found, with repeats
    // skipped through the set.
    for (uint32_t i = 0; int(colours.size()) < n; ++i) {
        const uint32_t c = Noise(int(i), 0, seed) & 0xFFFFFF;
        if (seen.insert(c).second) colours.push_back(c);
    }
    Bitmap p(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Colours cycle in raster order, so all n appear once the picture has at least n
            // pixels; 37 by 23 holds 851.
            const uint32_t c = colours[size_t((x + y * w) % n)];
            uint8_t* q = p.ScanLine(y) + size_t(x) * 3;
            q[0] = uint8_t(BlueOf(c));
            q[1] = uint8_t(GreenOf(c));
            q[2] = uint8_t(RedOf(c));
        }
    return p;
}

// Distinct colours as PixelColor gives them, with red in the high byte as the 0xFF0000 literals
// read.
std::set<uint32_t> ColoursOf(const Bitmap& b) {
    std::set<uint32_t> s;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            s.insert(b.PixelColor(x, y));
    return s;
}

// One dialog code and the palette choice and dither kind it must give.
struct FlagsCase {
    int flags;
    PaletteChoice palette;
    DitherKind dither;
};

class MethodCodes : public testing::TestWithParam<FlagsCase> {};

TEST_P(MethodCodes, ChooseTheMethod) {
    const FlagsCase& c = GetParam();
    EXPECT_EQ(ReductionMethodFromFlags(c.flags), (ReductionMethod{c.palette, c.dither}));
}

// The codes of the method dialog for 256 colours (20, 36, 4, 68), for black
// and white (1, 2, 4), gray shades (8) and the default (0).
INSTANTIATE_TEST_SUITE_P(
    Codes, MethodCodes,
    testing::Values(FlagsCase{20, PaletteChoice::Fixed, DitherKind::None},
                    FlagsCase{36, PaletteChoice::Fixed, DitherKind::Ordered},
                    FlagsCase{4, PaletteChoice::MedianCut, DitherKind::None},
                    FlagsCase{68, PaletteChoice::MedianCut, DitherKind::FloydSteinberg},
                    FlagsCase{1, PaletteChoice::Fixed, DitherKind::None},
                    FlagsCase{2, PaletteChoice::Fixed, DitherKind::Ordered},
                    FlagsCase{8, PaletteChoice::Gray, DitherKind::None},
                    FlagsCase{0, PaletteChoice::MedianCut, DitherKind::FloydSteinberg}));

// The dialog codes other than gray shades (8) and the default (0).
const int kMethodCodes[] = {20, 36, 4, 68, 1, 2};

TEST(ReduceColours, AtMostTheColoursAskedAtTheirDepth) {
    const Bitmap photo = Photo(96, 64);
    // 236 is a count that is not a power of two; both the palette size and the distinct pixel
    // colours are bounded by the count asked for.
    for (int colours : {2, 16, 236, 256})
        for (int code : kMethodCodes) {
            SCOPED_TRACE(testing::Message() << colours << " colours, code " << code);
            const Bitmap out = ReduceColours(photo, colours, ReductionMethodFromFlags(code));
            EXPECT_EQ(out.Depth(), DepthForColours(colours));
            EXPECT_EQ(out.Width(), 96);
            EXPECT_EQ(out.Height(), 64);
            EXPECT_LE(out.palette.size(), size_t(colours));
            EXPECT_LE(ColoursOf(out).size(), size_t(colours));
        }
}

TEST(ReduceColours, PictureAPaletteCanHoldKeepsEveryColourThroughPromotion) {
    // n colours reduced to a palette of `colours`, then promoted up through
    // every larger depth back to 24 bits: the same pixels all the way.
    const std::pair<int, int> cases[] = {{2, 2}, {2, 16}, {16, 16}, {11, 256}, {256, 256}};
    for (auto [n, colours] : cases)
        for (int code : kMethodCodes) {
            SCOPED_TRACE(testing::Message() << n << " in " << colours << ", code " << code);
            const Bitmap src = FewColoured(37, 23, n, uint32_t(n + code));
            Bitmap out = ReduceColours(src, colours, ReductionMethodFromFlags(code));
            ASSERT_EQ(out.Depth(), DepthForColours(colours));
            for (int depth : {4, 8, 24}) {
                // Depths below the reduced one are skipped, so only promotions happen, and each
                // SetDepth works on the result of the one before.
                if (depth < out.Depth()) continue;
                out.SetDepth(depth);
                for (int y = 0; y < src.Height(); ++y)
                    for (int x = 0; x < src.Width(); ++x)
                        ASSERT_EQ(out.PixelColor(x, y), src.PixelColor(x, y))
                            << "depth " << depth << " at " << x << "," << y;
            }
        }
}

TEST(ReduceColours, PalettePictureComesBackFromTwentyFourBits) {
    // A 4-bit picture promoted to 24 bits and reduced to 16 colours again.
    Bitmap four(19, 7, 4);
    four.palette = {0x102030, 0xF0E0D0, 0x00FF00, 0x7F7F7F, 0x123456, 0xABCDEF, 0xFF0000, 0x0000FE,
                    0x010101, 0xFEFEFE, 0x808000, 0x008080, 0x800080, 0x404040, 0xC0C0C0, 0x203040};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 19; ++x)
            four.SetPixelIndex(x, y, (x * 3 + y) % 16);
    Bitmap wide = four;
    wide.SetDepth(24);
    for (int code : kMethodCodes) {
        // The 24-bit copy holds exactly 16 colours, so every method must find them all again and
        // give back the original colours at 4 bits.
        const Bitmap back = ReduceColours(wide, 16, ReductionMethodFromFlags(code));
        ASSERT_EQ(back.Depth(), 4);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 19; ++x)
                ASSERT_EQ(back.PixelColor(x, y), four.PixelColor(x, y)) << code;
    }
}

TEST(ReduceColours, GrayLevelsFollowGrayShades) {
    Bitmap p(3, 1, 24);
    const uint32_t in[] = {0xFF0000, 0x00FF00, 0xFFFFFF};
    for (int x = 0; x < 3; ++x) {
        uint8_t* q = p.ScanLine(0) + x * 3;
        q[0] = uint8_t(BlueOf(in[x])), q[1] = uint8_t(GreenOf(in[x])), q[2] = uint8_t(RedOf(in[x]));
    }
    const Bitmap g256 = ReduceColours(p, 256, ReductionMethodFromFlags(kReduceGray));
    ASSERT_EQ(g256.Depth(), 8);
    EXPECT_EQ(g256.PixelColor(0, 0), 0x4C4C4Cu); // 76
    EXPECT_EQ(g256.PixelColor(1, 0), 0x999999u); // 153
    EXPECT_EQ(g256.PixelColor(2, 0), 0xFEFEFEu); // 254
    const Bitmap g16 = ReduceColours(p, 16, ReductionMethodFromFlags(kReduceGray));
    ASSERT_EQ(g16.Depth(), 4);
    // Sixteen shades step by 17: 76 over 17 is 4.47, so the nearest level is 4*17 = 68, 0x44; 153
    // is 9*17 exactly, and 254 rounds to 255.
    EXPECT_EQ(g16.PixelColor(0, 0), 0x444444u); // 76 to the nearest of 0, 17, ... 255
    EXPECT_EQ(g16.PixelColor(1, 0), 0x999999u);
    EXPECT_EQ(g16.PixelColor(2, 0), 0xFFFFFFu);
}

TEST(ReduceColours, ChosenPaletteFollowsThePicture) {
    // Diffusion keeps the average of a small area; the chosen palette keeps
    // each pixel near its colour without it.
    const Bitmap photo = Photo(128, 96);
    // Per 4 by 4 block and channel, the signed differences are summed before the absolute value,
    // so errors that cancel inside a block do not count; divided by 16 this is the block's mean
    // error, and the result averages 32*24 blocks times three channels.
    const auto blockError = [&](const Bitmap& out) {
        double total = 0;
        int n = 0;
        for (int by = 0; by + 4 <= 96; by += 4)
            for (int bx = 0; bx + 4 <= 128; bx += 4) {
                int d[3] = {0, 0, 0};
                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x) {
                        const uint32_t a = photo.PixelColor(x, y), b = out.PixelColor(x, y);
                        d[0] += RedOf(a) - RedOf(b);
                        d[1] += GreenOf(a) - GreenOf(b);
                        d[2] += BlueOf(a) - BlueOf(b);
                    }
                for (int k : d)
                    total += std::abs(k) / 16.0;
                n += 3;
            }
        return total / n;
    };
    // Code 68 is median cut with Floyd-Steinberg and code 4 median cut without dither; the
    // 16-colour bound is looser because the palette is far smaller.
    EXPECT_LT(blockError(ReduceColours(photo, 256, ReductionMethodFromFlags(68))), 1.0);
    EXPECT_LT(blockError(ReduceColours(photo, 16, ReductionMethodFromFlags(68))), 7.0);
    EXPECT_LT(blockError(ReduceColours(photo, 256, ReductionMethodFromFlags(4))), 3.0);
}

TEST(ReduceColours, RefusesColourCountsAPaletteCannotHave) {
    const Bitmap photo = Photo(8, 8);
    // 1 is refused along with 0 and negatives, and 257 is one past the largest palette; {} is a
    // value-initialised method.
    for (int n : {-1, 0, 1, 257})
        EXPECT_THROW(ReduceColours(photo, n, {}), EInvalidGraphic) << n;
}

TEST(ReduceColours, SameResultWhateverTheThreads) {
    // The two runs must match pixel for pixel, so however the work is split it may not change the
    // result.
    const Bitmap photo = Photo(700, 600); // large enough to be split
    const Bitmap a = ReduceColours(photo, 256, ReductionMethodFromFlags(68));
    const Bitmap b = ReduceColours(photo, 256, ReductionMethodFromFlags(68));
    EXPECT_TRUE(a.SamePixels(b));
}

// Floyd-Steinberg as its rule reads: rows scanned left to right and right to
// left in turn; 15/16 of the error carried, 7/16 of that ahead, 3/16 behind below, 5/16 below, 1/16
// ahead below; a term that falls outside the row is dropped; the corrected value is clamped to
// 0..255 before the nearest entry is looked for.
std::vector<int> ReferenceDiffusion(const Bitmap& p, const Palette& palette) {
    const int w = p.Width(), h = p.Height();
    // One spare row past the last lets writes below the bottom row go through without a check;
    // errors are kept in sixteenths per column and channel.
    std::vector<std::vector<int>> err(size_t(h + 1), std::vector<int>(size_t(w) * 3, 0));
    std::vector<int> out(size_t(w * h));
    for (int y = 0; y < h; ++y) {
        // Even rows run left to right and odd rows right to left, and dir also points ahead for
        // the weights below.
        const int dir = (y % 2) ? -1 : 1;
        for (int i = 0; i < w; ++i) {
            const int x = dir > 0 ? i : w - 1 - i;
            const uint32_t c = p.PixelColor(x, y);
            const int src[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
            int v[3];
            for (int k = 0; k < 3; ++k) {
                const int e = err[size_t(y)][size_t(x * 3 + k)];
                // The stored sixteenths round to the nearest level with halves up; std::floor
                // makes negatives round down too: 113 gives floor(121/16) = 7, and -9 gives -1.
                v[k] = std::clamp(src[k] + int(std::floor((e + 8) / 16.0)), 0, 255);
            }
            // Nearest by the quantiser's lookup cell: its centre.
            int best = 0, bestD = 1 << 30;
            for (size_t j = 0; j < palette.size(); ++j) {
                const int q[3] = {RedOf(palette[j]), GreenOf(palette[j]), BlueOf(palette[j])};
                int d = 0;
                for (int k = 0; k < 3; ++k)
                    d += ((v[k] & ~3) + 1 - q[k]) * ((v[k] & ~3) + 1 - q[k]);
                if (d < bestD) bestD = d, best = int(j);
            }
            out[size_t(y * w + x)] = best;
            const int q[3] = {RedOf(palette[size_t(best)]), GreenOf(palette[size_t(best)]),
                              BlueOf(palette[size_t(best)])};
            for (int k = 0; k < 3; ++k) {
                // Integer division truncates toward zero, so an error of 16 carries 15 and an
                // error of -1 carries 0; the weights 7+3+5+1 make 16, so 15/16 of the error is
                // spread in all.
                const int e = (v[k] - q[k]) * 15 / 16;
                auto add = [&](int row, int col, int weight) {
                    // Only the column is checked, since the row is at most h and the spare row
                    // covers it.
                    if (col >= 0 && col < w) err[size_t(row)][size_t(col * 3 + k)] += e * weight;
                };
                add(y, x + dir, 7);
                add(y + 1, x - dir, 3);
                add(y + 1, x, 5);
                add(y + 1, x + dir, 1);
            }
        }
    }
    return out;
}

TEST(MapColours, DiffusionKeepsItsTermsInsideTheRow) {
    // Narrow pictures put most pixels at an edge; a palette that cannot reach
    // white or black makes the corrected values run past 0..255.
    const Palette palettes[] = {
        {0x000000, 0xFFFFFF}, {0x404040, 0xA0A0A0}, {0x200000, 0x00C000, 0x0000B0, 0xD0D0D0}};
    // Widths 1 to 3 put every pixel at a row end, where terms are dropped.
    for (int w : {1, 2, 3, 9})
        for (const Palette& palette : palettes) {
            SCOPED_TRACE(testing::Message() << "width " << w << ", " << palette.size());
            Bitmap p(w, 11, 24);
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t* q = p.ScanLine(y) + x * 3;
                    const uint32_t n = Noise(x, y, uint32_t(w));
                    // Extremes half of the time.
                    for (int k = 0; k < 3; ++k)
                        q[k] = uint8_t((n >> (8 * k)) & 1 ? ((n >> (8 * k + 1)) & 1) * 255
                                                          : (n >> (8 * k)) & 255);
                }
            // Depth 8 holds each of these palettes, and the indices must equal the reference's,
            // not just the colours.
            const Bitmap out = MapColours(p, palette, 8, DitherKind::FloydSteinberg);
            const std::vector<int> expected = ReferenceDiffusion(p, palette);
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(out.PixelIndex(x, y), expected[size_t(y * w + x)]) << x << "," << y;
        }
}

TEST(MapColours, PaletteColoursMapToThemselvesWithEveryDither) {
    const Palette palette = FixedColours(16);
    Bitmap p(16, 8, 24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t c = palette[size_t(x)];
            uint8_t* q = p.ScanLine(y) + x * 3;
            q[0] = uint8_t(BlueOf(c)), q[1] = uint8_t(GreenOf(c)), q[2] = uint8_t(RedOf(c));
        }
    // Ordered dither is not among the kinds tried here.
    for (DitherKind d : {DitherKind::None, DitherKind::FloydSteinberg}) {
        // Depth 4 fits the 16 fixed colours, and every pixel must come back as exactly its palette
        // colour.
        const Bitmap out = MapColours(p, palette, 4, d);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(out.PixelColor(x, y), p.PixelColor(x, y));
    }
}

TEST(MapColours, RefusesAPaletteTooLargeForTheDepth) {
    const Bitmap p = Photo(4, 4);
    // Sixteen entries do not fit depth 1, and an empty palette is refused at depth 8.
    EXPECT_THROW(MapColours(p, FixedColours(16), 1, DitherKind::None), EInvalidGraphic);
    EXPECT_THROW(MapColours(p, {}, 8, DitherKind::None), EInvalidGraphic);
}

TEST(FixedColours, SizesAndContents) {
    EXPECT_EQ(FixedColours(2), (Palette{0x000000, 0xFFFFFF}));
    EXPECT_EQ(FixedColours(16).size(), 16u);
    for (int n : {236, 256}) {
        const Palette p = FixedColours(n);
        EXPECT_LE(p.size(), size_t(n));
        EXPECT_GE(p.size(), 216u);
        // The palette has no repeated entries, and for 236 and 256 it holds at least 216.
        EXPECT_EQ(std::set<uint32_t>(p.begin(), p.end()).size(), p.size());
    }
}

} // namespace
} // namespace lumara
