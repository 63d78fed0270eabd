// TTiffGraphic: pages read in every layout it handles, single pages written
// with each compression, the combination rule, the probe, bad input.

#include "TiffTestUtil.h"
#include "codecs/model/Exceptions.h"
#include "codecs/model/Palettes.h"
#include "codecs/tiff/TTiffGraphic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace lumara;
using tifftest::Layout;
using tifftest::makePage;

namespace {

// ReadImage takes a 1-based page number, as MissingPageIsRefused shows with pages 0 and 2.
void load(TTiffGraphic& tiff, const std::vector<uint8_t>& data, int page = 1) {
    TMemoryStream s(data.data(), data.size());
    tiff.ReadImage(s, page);
}

std::vector<uint8_t> save(TTiffGraphic& tiff) {
    TMemoryStream s;
    tiff.SaveToStream(s);
    return s.Data();
}

// Returns the message of the lumara::Exception the load raised, or empty when the page loaded.
std::string errorOf(const std::vector<uint8_t>& data, int page = 1) {
    TTiffGraphic tiff;
    try {
        load(tiff, data, page);
    } catch (const lumara::Exception& e) {
        return e.what();
    }
    return "";
}

// Palette formats get indices spread over the whole palette, true colour a varied RGB pattern.
// With 16 levels, pixel (7, 0) gets (35 + 0 + 1) % 16 = 4.
void fillPattern(TDibGraphic& img) {
    const int levels = img.ImageFormat() == ifTrueColor ? 0 : int(img.PaletteRecord().count);
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            if (levels)
                img.SetPaletteIndex(x, y, (x * 5 + y * 3 + x / 7) % levels);
            else
                img.SetPixel(x, y, MakeColor(x * 19 + y, y * 23 + x * 5, (x ^ y) * 11));
        }
}

// Red is 255 - i, so every entry differs from the others. Entry 0 has blue 255.
TPaletteRecord customPalette(int count) {
    TPaletteRecord p;
    p.count = uint16_t(count);
    for (int i = 0; i < count; ++i)
        p.entries[size_t(i)] = MakeColor(255 - i, (i * 53) & 255, i == 0 ? 255 : i * 7 % 256);
    return p;
}

// Byte i of row y is i*29 + y*7 + seed, truncated to 8 bits. Row 1, byte 2, seed 1 gives 58 + 7 +
// 1 = 66.
std::vector<std::vector<uint8_t>> rowsOf(uint32_t h, size_t bytes, uint8_t seed = 1) {
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(bytes));
    for (uint32_t y = 0; y < h; ++y)
        for (size_t i = 0; i < bytes; ++i)
            rows[y][i] = uint8_t(i * 29 + y * 7 + seed);
    return rows;
}

// Changes the value of one tag in the first directory of a little-endian file.
void patchTag(std::vector<uint8_t>& d, uint16_t tag, uint16_t type, uint32_t value) {
    auto u16 = [&](size_t p) { return uint16_t(d[p] | (d[p + 1] << 8)); };
    auto u32 = [&](size_t p) {
        return uint32_t(d[p] | (d[p + 1] << 8) | (d[p + 2] << 16) | (uint32_t(d[p + 3]) << 24));
    };
    const size_t ifd = u32(4);
    const int n = u16(ifd);
    for (int i = 0; i < n; ++i) {
        const size_t e = ifd + 2 + size_t(i) * 12;
        if (u16(e) != tag) continue;
        // The type is written as one low byte with a zero high byte, little-endian.
        d[e + 2] = uint8_t(type);
        d[e + 3] = 0;
        std::memcpy(&d[e + 8], &value, 4);
        return;
    }
    FAIL() << "tag " << tag << " not found";
}

} // namespace

// ---- written and read back

struct WriteCase {
    TImageFormat format;
    int paletteCount; // 0: the format's default palette
    // The code given to SetCompression. compressionTag is the TIFF compression tag the save must
    // produce.
    int code;
    uint16_t photometric;
    uint16_t compressionTag;
    // The expected RowsPerStrip: the three fax codes give 256, every other code 16.
    uint32_t rowsPerStrip;
};

class TiffRoundTrip : public testing::TestWithParam<WriteCase> {};

TEST_P(TiffRoundTrip, PixelsPaletteAndResolutionSurvive) {
    const WriteCase& c = GetParam();
    TTiffGraphic src;
    const TPaletteRecord pal = customPalette(c.paletteCount);
    // A 37x300 picture with 200 and 96 dots per inch, so the two resolutions are told apart on
    // read.
    src.NewImage(37, 300, c.format, c.paletteCount ? &pal : nullptr, 200, 96);
    fillPattern(src);
    src.SetCompression(c.code);
    const auto data = save(src);

    // The written tags are checked before reading back: photometric, compression, strip height,
    // the software text, and a DateTime of 19 characters.
    const auto tags = tifftest::readTags(data);
    EXPECT_EQ(tags.photometric, c.photometric);
    EXPECT_EQ(tags.compression, c.compressionTag);
    EXPECT_EQ(tags.rowsPerStrip, c.rowsPerStrip);
    EXPECT_EQ(tags.software, "Roruzoda Vaziv Ezodeva");
    EXPECT_EQ(tags.dateTime.size(), 19u);
    // Group 3 2D must set bit 0 of Group3Options.
    if (c.code == tcFaxGroup3_2D) {
        EXPECT_EQ(tags.group3Options, 1u);
    }

    TTiffGraphic back;
    load(back, data);
    ASSERT_EQ(back.ImageFormat(), c.format);
    // Adobe deflate reads back as tcZLib, so only that code differs after the round trip.
    EXPECT_EQ(back.TiffCompression(), c.code == tcZLibAdobe ? tcZLib : c.code);
    EXPECT_EQ(back.XDotsPerInch(), 200);
    EXPECT_EQ(back.YDotsPerInch(), 96);
    for (int y = 0; y < src.GetHeight(); ++y)
        for (int x = 0; x < src.GetWidth(); ++x)
            ASSERT_EQ(back.GetPixel(x, y), src.GetPixel(x, y)) << x << "," << y;
    if (c.format != ifTrueColor) {
        // The palette read back may have more entries than the one written. Only the written
        // entries are compared, and then the indices, so equal colours at different indices are
        // not accepted.
        ASSERT_GE(back.PaletteRecord().count, src.PaletteRecord().count);
        for (int i = 0; i < src.PaletteRecord().count; ++i)
            EXPECT_EQ(back.PaletteRecord().entries[size_t(i)],
                      src.PaletteRecord().entries[size_t(i)]);
        for (int y = 0; y < src.GetHeight(); ++y)
            for (int x = 0; x < src.GetWidth(); ++x)
                ASSERT_EQ(back.GetPaletteIndex(x, y), src.GetPaletteIndex(x, y));
    }
}

// Fax codes write min-is-white, and every other B/W code min-is-black. A palette count of 0 takes
// the format's default palette, while 9 and 12 are shorter than the format allows.
INSTANTIATE_TEST_SUITE_P(
    AllWritable, TiffRoundTrip,
    testing::Values(
        WriteCase{ifBlackWhite, 0, tcNone, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 16},
        WriteCase{ifBlackWhite, 0, tcPackbits, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 16},
        WriteCase{ifBlackWhite, 0, tcFaxGroup3_1D, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3,
                  256},
        WriteCase{ifBlackWhite, 0, tcFaxGroup3_2D, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3,
                  256},
        WriteCase{ifBlackWhite, 0, tcFaxGroup4, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 256},
        WriteCase{ifBlackWhite, 0, tcZLib, PHOTOMETRIC_MINISBLACK, COMPRESSION_DEFLATE, 16},
        WriteCase{ifBlackWhite, 0, tcZLibAdobe, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE,
                  16},
        WriteCase{ifGray16, 0, tcNone, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 16},
        WriteCase{ifGray16, 0, tcPackbits, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 16},
        WriteCase{ifGray16, 0, tcZLib, PHOTOMETRIC_MINISBLACK, COMPRESSION_DEFLATE, 16},
        WriteCase{ifGray256, 0, tcNone, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 16},
        WriteCase{ifGray256, 0, tcZLibAdobe, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 16},
        WriteCase{ifColor16, 0, tcNone, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, 16},
        WriteCase{ifColor16, 9, tcPackbits, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS, 16},
        WriteCase{ifColor16, 16, tcZLib, PHOTOMETRIC_PALETTE, COMPRESSION_DEFLATE, 16},
        WriteCase{ifColor256, 0, tcPackbits, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS, 16},
        WriteCase{ifColor256, 256, tcZLibAdobe, PHOTOMETRIC_PALETTE, COMPRESSION_ADOBE_DEFLATE, 16},
        WriteCase{ifColor256, 12, tcNone, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, 16},
        WriteCase{ifTrueColor, 0, tcNone, PHOTOMETRIC_RGB, COMPRESSION_NONE, 16},
        WriteCase{ifTrueColor, 0, tcPackbits, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS, 16},
        WriteCase{ifTrueColor, 0, tcZLib, PHOTOMETRIC_RGB, COMPRESSION_DEFLATE, 16},
        WriteCase{ifTrueColor, 0, tcZLibAdobe, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 16}));

// Each 8-bit component is multiplied by 257 for the 16-bit map, so 255 gives 65535 and 128 gives
// 32896. Index 3 lies beyond the three colours given and is 0.
TEST(TiffCodec, ColourMapIsWrittenWithFullSixteenBitRange) {
    TTiffGraphic src;
    TPaletteRecord pal = customPalette(3);
    pal.entries[0] = MakeColor(255, 0, 128);
    src.NewImage(4, 2, ifColor256, &pal, 0, 0);
    const auto tags = tifftest::readTags(save(src));
    ASSERT_EQ(tags.red.size(), 256u);
    EXPECT_EQ(tags.red[0], 65535);
    EXPECT_EQ(tags.green[0], 0);
    EXPECT_EQ(tags.blue[0], 128 * 257);
    EXPECT_EQ(tags.red[3], 0);
    // A 16-colour palette takes the 4-bit map of 16 entries.
    TTiffGraphic small;
    small.NewImage(4, 2, ifColor16, nullptr, 0, 0);
    // The map's length follows the format: 256 entries for ifColor256, 16 for ifColor16.
    EXPECT_EQ(tifftest::readTags(save(small)).red.size(), 16u);
}

// ---- the combination rule

struct ComboCase {
    TImageFormat format;
    int code;
    const char* message; // "" when accepted
};

class TiffCompressionRule : public testing::TestWithParam<ComboCase> {};

// A refused combination throws EZeradudaError with the expected message and leaves the previous
// code in place.
TEST_P(TiffCompressionRule, AcceptsOrRefusesKeepingTheOldCode) {
    const ComboCase& c = GetParam();
    TTiffGraphic tiff;
    tiff.NewImage(2, 2, c.format, nullptr, 0, 0);
    const uint8_t before = tiff.TiffCompression();
    // An empty message marks an accepted combination.
    if (!*c.message) {
        tiff.SetCompression(c.code);
        EXPECT_EQ(tiff.TiffCompression(), c.code);
        return;
    }
    try {
        tiff.SetCompression(c.code);
        FAIL() << "accepted";
    } catch (const EZeradudaError& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(tiff.TiffCompression(), before);
}

// JPEG is refused for both B/W and 24-bit images. The fax codes are refused for the gray and
// colour formats tried here. Packbits and both deflate codes are accepted.
INSTANTIATE_TEST_SUITE_P(
    Combinations, TiffCompressionRule,
    testing::Values(
        ComboCase{ifBlackWhite, tcFaxGroup3_2D, ""}, ComboCase{ifBlackWhite, tcZLibAdobe, ""},
        ComboCase{ifBlackWhite, tcJPEG, "JPEG compression not supported with B/W images"},
        ComboCase{ifColor256, tcFaxGroup4,
                  "Fax Group 4 compression not supported with 8bpp color images"},
        ComboCase{ifGray16, tcFaxGroup3_1D,
                  "Fax Group 3, 1D compression not supported with 4bpp gray images"},
        ComboCase{ifTrueColor, tcJPEG, "JPEG compression not supported with 24bpp color images"},
        ComboCase{ifGray256, tcZLib, ""}, ComboCase{ifColor16, tcPackbits, ""}));

// NewImage and Assign both reset the code from the format: Group 4 for B/W, packbits for every
// other format. This holds whether the source is a 1- or 24-bit Bitmap or another TTiffGraphic.
TEST(TiffCodec, DefaultCompressionFollowsTheFormat) {
    TTiffGraphic tiff;
    tiff.NewImage(2, 2, ifBlackWhite, nullptr, 0, 0);
    EXPECT_EQ(tiff.TiffCompression(), tcFaxGroup4);
    for (TImageFormat f : {ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor}) {
        tiff.NewImage(2, 2, f, nullptr, 0, 0);
        EXPECT_EQ(tiff.TiffCompression(), tcPackbits);
    }
    Bitmap bw(5, 5, 1);
    tiff.Assign(bw);
    EXPECT_EQ(tiff.TiffCompression(), tcFaxGroup4);
    Bitmap rgb(5, 5, 24);
    tiff.Assign(rgb);
    EXPECT_EQ(tiff.TiffCompression(), tcPackbits);
    TTiffGraphic other;
    other.NewImage(3, 3, ifBlackWhite, nullptr, 0, 0);
    tiff.Assign(other);
    EXPECT_EQ(tiff.TiffCompression(), tcFaxGroup4);
}

// ---- reading layouts made by libtiff

struct ReadCase {
    const char* name;
    Layout layout;
    TImageFormat format;
    // expected colour of pixel x of row y for the rows rowsOf() makes
    std::function<uint32_t(const std::vector<std::vector<uint8_t>>&, int x, int y)> expected;
};

class TiffRead : public testing::TestWithParam<ReadCase> {};

// libtiff writes each layout from the rowsOf bytes, and the file is then loaded. Nothing may
// appear on stderr, and every pixel must equal the expected colour.
TEST_P(TiffRead, FormatAndPixels) {
    const ReadCase& c = GetParam();
    const Layout& l = c.layout;
    // Bytes in one stored row: contiguous samples pack spp samples per pixel, separate planes one.
    // 21 pixels of 3x8 bits give 63 bytes, and 21 pixels of 1 bit give (21 + 7) / 8 = 3.
    const size_t rowBytes =
        (size_t(l.width) * l.bps * (l.planar == PLANARCONFIG_CONTIG ? l.spp : 1) + 7) / 8;
    const auto rows = rowsOf(l.height, rowBytes);
    const auto data = makePage(l, rows);
    TTiffGraphic tiff;
    testing::internal::CaptureStderr();
    load(tiff, data);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(tiff.ImageFormat(), c.format);
    ASSERT_EQ(tiff.GetWidth(), int(l.width));
    for (int y = 0; y < int(l.height); ++y)
        for (int x = 0; x < int(l.width); ++x)
            ASSERT_EQ(tiff.GetPixel(x, y), c.expected(rows, x, y)) << std::hex << x << "," << y;
}

namespace {

// A 21x19 picture, so 1- and 4-bit rows end mid-byte and 16-pixel tiles are partly filled.
Layout layout(uint16_t bps, uint16_t spp, uint16_t photometric,
              uint16_t compression = COMPRESSION_NONE) {
    Layout l;
    l.width = 21;
    l.height = 19;
    l.bps = bps;
    l.spp = spp;
    l.photometric = photometric;
    l.compression = compression;
    return l;
}

Layout tiled(Layout l) {
    l.tile = 16;
    return l;
}

// Red rises with the index, green falls, and blue cycles through 0, 100 and 200. The 16-bit form
// multiplies by 257 and adds 200 to blue, which must still read back as mapColor's value. The
// eightBit form stores plain 0..255 values, which must also read back unscaled.
Layout withColormap(Layout l, bool eightBit) {
    const size_t n = size_t(1) << l.bps;
    l.colormap.resize(3 * n);
    for (size_t i = 0; i < n; ++i) {
        // v runs from 0 to 255 across the n entries. For n = 16, i = 1 gives 17.
        const uint16_t v = uint16_t(i * 255 / (n - 1));
        l.colormap[i] = eightBit ? v : uint16_t(v * 257);
        l.colormap[n + i] = eightBit ? uint16_t(255 - v) : uint16_t((255 - v) * 257);
        l.colormap[2 * n + i] =
            eightBit ? uint16_t(i % 3 * 100) : uint16_t(i % 3 * 100 * 257 + 200);
    }
    return l;
}

// Bits are taken most significant first: x = 9 is bit 6 of byte 1.
int bit(const std::vector<uint8_t>& row, int x) {
    return (row[size_t(x) >> 3] >> (7 - (x & 7))) & 1;
}
// The high nibble for even x, the low nibble for odd x.
int nibble(const std::vector<uint8_t>& row, int x) {
    return (row[size_t(x) >> 1] >> (x & 1 ? 0 : 4)) & 15;
}
uint32_t gray(int v) {
    return MakeColor(v, v, v);
}
// A little-endian 16-bit sample scaled to 0..255 with rounding: 0x8080 = 32896 gives 128.
int to8(uint8_t lo, uint8_t hi) {
    return ((lo | (hi << 8)) * 255 + 32767) / 65535;
}
// The colour of index i in a map of n entries, as withColormap builds it.
uint32_t mapColor(int i, int n) {
    return MakeColor(i * 255 / (n - 1), 255 - i * 255 / (n - 1), i % 3 * 100);
}

} // namespace

// Nibbles scale by 17, so 15 gives 255. Min-is-white layouts read inverted. 16-bit samples are
// scaled down with rounding. An alpha sample is dropped.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffRead,
    testing::Values(
        ReadCase{"bw_minisblack", layout(1, 1, PHOTOMETRIC_MINISBLACK), ifBlackWhite,
                 [](auto& r, int x, int y) { return bit(r[y], x) ? 0xFFFFFFu : 0u; }},
        ReadCase{"bw_miniswhite", layout(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS),
                 ifBlackWhite, [](auto& r, int x, int y) { return bit(r[y], x) ? 0u : 0xFFFFFFu; }},
        ReadCase{"gray4", layout(4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_DEFLATE), ifGray16,
                 [](auto& r, int x, int y) { return gray(nibble(r[y], x) * 17); }},
        ReadCase{"gray4_miniswhite", layout(4, 1, PHOTOMETRIC_MINISWHITE), ifGray16,
                 [](auto& r, int x, int y) { return gray((15 - nibble(r[y], x)) * 17); }},
        ReadCase{"gray8", layout(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE),
                 ifGray256, [](auto& r, int x, int y) { return gray(r[y][size_t(x)]); }},
        ReadCase{"gray8_miniswhite", layout(8, 1, PHOTOMETRIC_MINISWHITE), ifGray256,
                 [](auto& r, int x, int y) { return gray(255 - r[y][size_t(x)]); }},
        ReadCase{"palette1", withColormap(layout(1, 1, PHOTOMETRIC_PALETTE), false), ifColor16,
                 [](auto& r, int x, int y) { return mapColor(bit(r[y], x), 2); }},
        ReadCase{"palette4_8bit_map", withColormap(layout(4, 1, PHOTOMETRIC_PALETTE), true),
                 ifColor16, [](auto& r, int x, int y) { return mapColor(nibble(r[y], x), 16); }},
        ReadCase{"palette8",
                 withColormap(layout(8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS), false),
                 ifColor256, [](auto& r, int x, int y) { return mapColor(r[y][size_t(x)], 256); }},
        ReadCase{"rgb8", layout(8, 3, PHOTOMETRIC_RGB), ifTrueColor,
                 [](auto& r, int x, int y) {
                     const uint8_t* p = &r[y][size_t(x) * 3];
                     return MakeColor(p[0], p[1], p[2]);
                 }},
        ReadCase{"rgba8_alpha_ignored", layout(8, 4, PHOTOMETRIC_RGB, COMPRESSION_DEFLATE),
                 ifTrueColor,
                 [](auto& r, int x, int y) {
                     const uint8_t* p = &r[y][size_t(x) * 4];
                     return MakeColor(p[0], p[1], p[2]);
                 }},
        ReadCase{"rgb16_through_rgba", layout(16, 3, PHOTOMETRIC_RGB), ifTrueColor,
                 [](auto& r, int x, int y) {
                     // little-endian samples, scaled to 8 bits with rounding
                     const uint8_t* p = &r[y][size_t(x) * 6];
                     return MakeColor(to8(p[0], p[1]), to8(p[2], p[3]), to8(p[4], p[5]));
                 }},
        ReadCase{"gray16_scaled_to_gray", layout(16, 1, PHOTOMETRIC_MINISBLACK), ifGray256,
                 [](auto& r, int x, int y) {
                     // scaled to 8 bits with rounding, as every wide sample
                     const uint8_t* p = &r[y][size_t(x) * 2];
                     return gray(to8(p[0], p[1]));
                 }},
        ReadCase{"rgb8_tiled", tiled(layout(8, 3, PHOTOMETRIC_RGB, COMPRESSION_DEFLATE)),
                 ifTrueColor,
                 [](auto& r, int x, int y) {
                     const uint8_t* p = &r[y][size_t(x) * 3];
                     return MakeColor(p[0], p[1], p[2]);
                 }},
        ReadCase{"gray8_miniswhite_tiled", tiled(layout(8, 1, PHOTOMETRIC_MINISWHITE)), ifGray256,
                 [](auto& r, int x, int y) { return gray(255 - r[y][size_t(x)]); }},
        ReadCase{"cmyk", layout(8, 4, PHOTOMETRIC_SEPARATED), ifTrueColor,
                 [](auto& r, int x, int y) {
                     const uint8_t* p = &r[y][size_t(x) * 4];
                     // k is 255 minus the K sample, so full black ink (255) makes every channel 0.
                     // Otherwise each channel is (255 - C) * k / 255.
                     const int k = 255 - p[3];
                     return MakeColor((255 - p[0]) * k / 255, (255 - p[1]) * k / 255,
                                      (255 - p[2]) * k / 255);
                 }}),
    [](const testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

// Tiles store whole bytes per row, so a 16x16 bilevel tile has 2 bytes a row, and bit 7 of byte 6
// is pixel (0, 3). In min-is-white that set bit is black. It must come out black, with the tile
// path not inverting it back to white.
TEST(TiffCodec, TiledBilevelMinIsWhiteIsNotInvertedTwice) {
    Layout l = layout(1, 1, PHOTOMETRIC_MINISWHITE);
    l.width = 16;
    l.tile = 16;
    l.height = 16;
    // Tiles of 1-bit samples hold whole bytes per row: 2 bytes a row.
    std::vector<std::vector<uint8_t>> rows(16, std::vector<uint8_t>(2, 0));
    rows[3][0] = 0x80; // one black pixel at (0, 3)
    const auto data = tifftest::makeTiff([&](TIFF* t) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        std::vector<uint8_t> tile(size_t(TIFFTileSize(t)), 0);
        // Row 3 starts at byte 3 * 2 of the tile.
        tile[3 * 2] = 0x80;
        TIFFWriteTile(t, tile.data(), 0, 0, 0, 0);
    });
    TTiffGraphic tiff;
    load(tiff, data);
    EXPECT_EQ(tiff.ImageFormat(), ifBlackWhite);
    EXPECT_EQ(tiff.GetPixel(0, 3), 0u);
    EXPECT_EQ(tiff.GetPixel(1, 3), 0xFFFFFFu);
    EXPECT_EQ(tiff.GetPixel(0, 0), 0xFFFFFFu);
}

// A Group 4 min-is-white page stays inverted in memory, so 0 is black. It saves back with its
// original bits under the same photometric. Saved uncompressed, it is written min-is-black with
// the memory bits unchanged.
TEST(TiffCodec, Group4MinIsWhiteLoadsBlackOnWhiteAndSavesBack) {
    Layout l = layout(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
    l.width = 40;
    l.height = 12;
    l.rowsPerStrip = 12;
    std::vector<std::vector<uint8_t>> rows(12, std::vector<uint8_t>(5, 0));
    for (int y = 0; y < 12; ++y)
        rows[size_t(y)][size_t(y % 5)] = 0xF0; // black runs on white
    const auto data = makePage(l, rows);
    TTiffGraphic tiff;
    load(tiff, data);
    EXPECT_EQ(tiff.TiffCompression(), tcFaxGroup4);
    EXPECT_EQ(tiff.GetPixel(0, 1), 0xFFFFFFu);      // white paper
    EXPECT_EQ(tiff.GetPixel(8, 1), 0u);             // black ink
    EXPECT_EQ(tiff.ScanLine(1)[1], uint8_t(~0xF0)); // stored inverted: 0 black

    const auto tags = tifftest::readTags(save(tiff));
    EXPECT_EQ(tags.photometric, PHOTOMETRIC_MINISWHITE);
    ASSERT_EQ(tags.scanlines.size(), 12u);
    for (int y = 0; y < 12; ++y)
        EXPECT_EQ(tags.scanlines[size_t(y)], rows[size_t(y)]);

    // Saved without compression it is min-is-black with the bits as stored.
    tiff.SetCompression(tcNone);
    const auto plain = tifftest::readTags(save(tiff));
    EXPECT_EQ(plain.photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(plain.scanlines[1][1], uint8_t(~0xF0));
}

// With 2D encoding set in Group3Options, the load reports tcFaxGroup3_2D rather than 1D.
TEST(TiffCodec, Group3TwoDimensionalIsReadAsSuch) {
    Layout l = layout(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3);
    l.group3Options = GROUP3OPT_2DENCODING;
    l.rowsPerStrip = 19;
    const auto data = makePage(l, rowsOf(l.height, 3));
    TTiffGraphic tiff;
    load(tiff, data);
    EXPECT_EQ(tiff.TiffCompression(), tcFaxGroup3_2D);
}

struct ResolutionCase {
    float value;
    uint16_t unit; // 0: none given
    int dpi;       // 0: the screen's
};

class TiffResolution : public testing::TestWithParam<ResolutionCase> {};

TEST_P(TiffResolution, DotsPerInch) {
    const auto& c = GetParam();
    Layout l = layout(8, 1, PHOTOMETRIC_MINISBLACK);
    l.xres = l.yres = c.value;
    l.resUnit = c.unit;
    TTiffGraphic tiff;
    load(tiff, makePage(l, rowsOf(l.height, l.width)));
    // A case with dpi 0 expects the screen's resolution.
    EXPECT_EQ(tiff.XDotsPerInch(), c.dpi ? c.dpi : ScreenDotsPerInchX());
    EXPECT_EQ(tiff.YDotsPerInch(), c.dpi ? c.dpi : ScreenDotsPerInchY());
}

// 118.11 per centimetre times 2.54 is 299.9994, which gives 300, and 299.6 per inch also gives
// 300. With no unit the value is taken as dots per inch. A value of 0, or an implausible 1e9,
// falls back to the screen's resolution.
INSTANTIATE_TEST_SUITE_P(Units, TiffResolution,
                         testing::Values(ResolutionCase{118.11f, RESUNIT_CENTIMETER, 300},
                                         ResolutionCase{299.6f, RESUNIT_INCH, 300},
                                         ResolutionCase{72, 0, 72}, ResolutionCase{0, 0, 0},
                                         ResolutionCase{1e9f, RESUNIT_INCH, 0}));

// JPEG pages in YCbCr and RGB both decode to within 12 levels per channel of the gradient written.
// JPEG cannot be written, so the page takes packbits as its compression.
TEST(TiffCodec, JpegPagesAreReadCloselyAndKeepAWritableCompression) {
    for (uint16_t photometric : {PHOTOMETRIC_YCBCR, PHOTOMETRIC_RGB}) {
        Layout l = layout(8, 3, photometric, COMPRESSION_JPEG);
        l.width = 32;
        l.height = 32;
        l.rowsPerStrip = 16;
        std::vector<std::vector<uint8_t>> rows(32, std::vector<uint8_t>(96));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                rows[size_t(y)][size_t(x) * 3] = uint8_t(x * 8);
                rows[size_t(y)][size_t(x) * 3 + 1] = uint8_t(y * 8);
                rows[size_t(y)][size_t(x) * 3 + 2] = 128;
            }
        TTiffGraphic tiff;
        load(tiff, makePage(l, rows));
        EXPECT_EQ(tiff.ImageFormat(), ifTrueColor);
        EXPECT_EQ(tiff.TiffCompression(), tcPackbits);
        int worst = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint32_t c = tiff.GetPixel(x, y);
                worst = std::max({worst, std::abs(RedOf(c) - x * 8), std::abs(GreenOf(c) - y * 8),
                                  std::abs(BlueOf(c) - 128)});
            }
        EXPECT_LE(worst, 12) << "photometric " << photometric;
    }
}

// ---- refusals

TEST(TiffCodec, LzwIsRefusedAndTheProbeStillStoresTheHeader) {
    const auto data = makePage(layout(8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW), rowsOf(19, 63));
    EXPECT_EQ(errorOf(data), "LZW not supported");
    // Even when the probe refuses LZW, it first records the width, height, 24 bits and the file's
    // raw compression tag.
    TTiffGraphic tiff;
    try {
        tiff.ReadHeader(data.data(), data.size(), -1);
        FAIL() << "probe accepted LZW";
    } catch (const EZeradudaError& e) {
        EXPECT_STREQ(e.what(), "LZW not supported");
    }
    EXPECT_EQ(tiff.HeaderWidth(), 21);
    EXPECT_EQ(tiff.HeaderHeight(), 19);
    EXPECT_EQ(tiff.HeaderBitsPerPixel(), 24);
    EXPECT_EQ(tiff.FileCompression(), uint32_t(COMPRESSION_LZW));
}

struct ProbeCase {
    Layout layout;
    int bits;
    int code;
};

class TiffProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(TiffProbe, SizeBitsAndCompression) {
    const auto& c = GetParam();
    const size_t rowBytes = (size_t(c.layout.width) * c.layout.bps * c.layout.spp + 7) / 8;
    const auto data = makePage(c.layout, rowsOf(c.layout.height, rowBytes));
    const std::string path = tifftest::tempPath("probe.tif");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    TTiffGraphic tiff;
    // ReadFileHeader only probes, so the image stays empty. The bit count covers the colour
    // channels only: RGBA and 16-bit RGB both report 24.
    tiff.ReadFileHeader(path, -1);
    std::filesystem::remove(path);
    EXPECT_EQ(tiff.HeaderWidth(), int(c.layout.width));
    EXPECT_EQ(tiff.HeaderHeight(), int(c.layout.height));
    EXPECT_EQ(tiff.HeaderBitsPerPixel(), c.bits);
    EXPECT_EQ(tiff.FileCompression(), c.layout.compression);
    EXPECT_EQ(tiff.TiffCompression(), c.code);
    EXPECT_TRUE(tiff.GetEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Headers, TiffProbe,
    testing::Values(
        ProbeCase{layout(8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE), 24, tcZLibAdobe},
        ProbeCase{layout(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_DEFLATE), 8, tcZLib},
        ProbeCase{layout(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4), 1, tcFaxGroup4},
        ProbeCase{layout(8, 4, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS), 24, tcPackbits},
        ProbeCase{layout(16, 3, PHOTOMETRIC_RGB), 24, tcNone}));

// A file that is not TIFF gives zero width and height rather than an exception.
TEST(TiffCodec, ProbeOfSomethingElseGivesZeroSize) {
    TTiffGraphic tiff;
    const std::vector<uint8_t> junk = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3, 4};
    tiff.ReadHeader(junk.data(), junk.size(), -1);
    EXPECT_EQ(tiff.HeaderWidth(), 0);
    EXPECT_EQ(tiff.HeaderHeight(), 0);
}

struct RefusalCase {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    const char* message;
};

class TiffRefusal : public testing::TestWithParam<RefusalCase> {};

// The message must match, and libtiff's own error output must not reach stderr.
TEST_P(TiffRefusal, Message) {
    const auto data = GetParam().make();
    testing::internal::CaptureStderr();
    EXPECT_EQ(errorOf(data), GetParam().message);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// 2-bit samples, and 8-bit gray with alpha (2 samples, 16 bits), are refused by bit count.
// 100000x100000 is refused as too large. 20000x20000 is refused because its data is missing, not
// because of its size.
INSTANTIATE_TEST_SUITE_P(
    BadFiles, TiffRefusal,
    testing::Values(
        RefusalCase{"not_tiff",
                    [] { return std::vector<uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}; },
                    "ETiffError TIFFOpen"},
        RefusalCase{"empty", [] { return std::vector<uint8_t>{}; }, "ETiffError TIFFOpen"},
        RefusalCase{"rgb2", [] { return makePage(layout(2, 3, PHOTOMETRIC_RGB), rowsOf(19, 16)); },
                    "ETiffError Unsupported bit count: 2"},
        RefusalCase{"gray2",
                    [] { return makePage(layout(2, 1, PHOTOMETRIC_MINISBLACK), rowsOf(19, 6)); },
                    "ETiffError Unsupported bit count: 2"},
        RefusalCase{"gray_alpha",
                    [] { return makePage(layout(8, 2, PHOTOMETRIC_MINISBLACK), rowsOf(19, 42)); },
                    "ETiffError Unsupported bit count: 16"},
        RefusalCase{"unknown_compression",
                    [] {
                        // The patch changes only the tag's value, so the rest of the file still
                        // parses.
                        auto d = makePage(layout(8, 1, PHOTOMETRIC_MINISBLACK), rowsOf(19, 21));
                        // a number no libtiff codec claims
                        patchTag(d, TIFFTAG_COMPRESSION, TIFF_SHORT, 40001);
                        return d;
                    },
                    "Unsupported compression tag, 40001"},
        RefusalCase{"huge",
                    [] {
                        auto d = makePage(layout(8, 1, PHOTOMETRIC_MINISBLACK), rowsOf(19, 21));
                        patchTag(d, TIFFTAG_IMAGEWIDTH, TIFF_LONG, 100000);
                        patchTag(d, TIFFTAG_IMAGELENGTH, TIFF_LONG, 100000);
                        return d;
                    },
                    "ETiffError Image too large: 100000 x 100000"},
        RefusalCase{"more_than_the_file_holds",
                    [] {
                        auto d = makePage(layout(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_DEFLATE),
                                          rowsOf(19, 21));
                        patchTag(d, TIFFTAG_IMAGEWIDTH, TIFF_LONG, 20000);
                        patchTag(d, TIFFTAG_IMAGELENGTH, TIFF_LONG, 20000);
                        patchTag(d, TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 20000);
                        return d;
                    },
                    "ETiffError Not enough image data"}),
    [](const testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

// Pages are numbered from 1. Both page 0 and a page past the last fail to select a directory.
TEST(TiffCodec, MissingPageIsRefused) {
    const auto data = makePage(layout(8, 1, PHOTOMETRIC_MINISBLACK), rowsOf(19, 21));
    EXPECT_EQ(errorOf(data, 2), "ETiffError TIFFSetDirectory");
    EXPECT_EQ(errorOf(data, 0), "ETiffError TIFFSetDirectory");
}

// Every shorter prefix of a deflate-compressed 30x40 file is loaded. Each refusal must carry a
// non-empty message.
TEST(TiffCodec, EveryTruncationIsRefusedOrReadSafely) {
    TTiffGraphic src;
    src.NewImage(30, 40, ifTrueColor, nullptr, 0, 0);
    fillPattern(src);
    src.SetCompression(tcZLib);
    const auto data = save(src);
    // A cut that only loses the tail of the directory's values may still
    // read; then every pixel must be there.
    int refused = 0;
    for (size_t n = 0; n < data.size(); ++n) {
        const std::vector<uint8_t> cut(data.begin(), data.begin() + long(n));
        TTiffGraphic tiff;
        try {
            load(tiff, cut);
        } catch (const lumara::Exception& e) {
            EXPECT_STRNE(e.what(), "");
            ++refused;
            continue;
        }
        ASSERT_EQ(tiff.GetWidth(), 30);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(tiff.GetPixel(x, y), src.GetPixel(x, y)) << n;
    }
    // At most 99 prefixes may load, and each of those must have every pixel right.
    EXPECT_GT(refused, int(data.size()) - 100);
}

TEST(TiffCodec, CorruptStripIsReported) {
    TTiffGraphic src;
    src.NewImage(64, 64, ifGray256, nullptr, 0, 0);
    fillPattern(src);
    src.SetCompression(tcZLib);
    auto data = save(src);
    // XOR with 0x5A scrambles bytes 8 to 299.
    for (size_t i = 8; i < 300; ++i)
        data[i] ^= 0x5A; // scramble the first strips
    EXPECT_EQ(errorOf(data), "ETiffError TIFFReadEncodedStrip");
}

// SetMaxImagePixels is static, so its limit holds for every TTiffGraphic. One below 21 * 19 = 399
// refuses this page. 0 lets the same page load again, which also leaves later tests unaffected.
TEST(TiffCodec, PixelLimitCanBeLowered) {
    const auto data = makePage(layout(8, 1, PHOTOMETRIC_MINISBLACK), rowsOf(19, 21));
    TTiffGraphic::SetMaxImagePixels(21 * 19 - 1);
    EXPECT_EQ(errorOf(data), "ETiffError Image too large: 21 x 19");
    TTiffGraphic::SetMaxImagePixels(0);
    EXPECT_EQ(errorOf(data), "");
}

// ---- pages, streams

TEST(TiffCodec, AppendAddsPagesAndCountCountsThem) {
    // Each AppendToStream adds a page after those already in the stream. The stream is rewound
    // before each count.
    TMemoryStream file;
    TTiffGraphic a;
    a.NewImage(5, 4, ifGray256, nullptr, 0, 0);
    fillPattern(a);
    a.AppendToStream(file);
    file.SetPosition(0);
    EXPECT_EQ(a.GetImageCount(file), 1);
    TTiffGraphic b;
    b.NewImage(7, 3, ifTrueColor, nullptr, 0, 0);
    fillPattern(b);
    b.AppendToStream(file);
    TTiffGraphic c;
    c.NewImage(9, 9, ifBlackWhite, nullptr, 0, 0);
    fillPattern(c);
    c.AppendToStream(file);
    file.SetPosition(0);
    EXPECT_EQ(a.GetImageCount(file), 3);

    TTiffGraphic page;
    // Pages are picked from the same bytes, 1-based, and a page of another format loads correctly
    // from the middle of the file.
    load(page, file.Data(), 2);
    ASSERT_EQ(page.GetWidth(), 7);
    EXPECT_EQ(page.GetPixel(6, 2), b.GetPixel(6, 2));
    load(page, file.Data(), 3);
    EXPECT_EQ(page.ImageFormat(), ifBlackWhite);
    EXPECT_EQ(page.GetPixel(3, 3), c.GetPixel(3, 3));
}

// The TIFF is written after a 6-byte prefix and read from position 6. Saving and reading both work
// from the stream's position, not from 0.
TEST(TiffCodec, ReadsAndWritesAtTheStreamPosition) {
    TTiffGraphic src;
    src.NewImage(6, 6, ifColor256, nullptr, 0, 0);
    fillPattern(src);
    TMemoryStream s;
    s.WriteBuffer("prefix", 6);
    src.SaveToStream(s);
    s.SetPosition(6);
    TTiffGraphic back;
    back.ReadImage(s, 1);
    EXPECT_EQ(back.GetPixel(5, 4), src.GetPixel(5, 4));
}

namespace {

// Accepts the first limit bytes, then refuses every write.
class ShortStream : public TMemoryStream {
  public:
    explicit ShortStream(size_t limit) : limit_(limit) {}
    // A write that would end past the limit writes nothing and returns 0, so every short write
    // fails whole.
    size_t Write(const void* buffer, size_t count) override {
        if (Position() + int64_t(count) > int64_t(limit_)) return 0;
        return TMemoryStream::Write(buffer, count);
    }

  private:
    size_t limit_;
};

} // namespace

// An uncompressed 300x300 true-colour page holds 270000 bytes of pixels, so every limit cuts the
// save short. The cut may come at open, in a scan line or at the final flush. Each case must raise
// ETiffError with one of those three messages.
TEST(TiffCodec, WriteFailuresRaise) {
    TTiffGraphic src;
    src.NewImage(300, 300, ifTrueColor, nullptr, 0, 0);
    fillPattern(src);
    src.SetCompression(tcNone);
    for (size_t limit : {size_t(0), size_t(100), size_t(50000), size_t(270000)}) {
        ShortStream out(limit);
        try {
            src.SaveToStream(out);
            ADD_FAILURE() << "saved into " << limit << " bytes";
        } catch (const ETiffError& e) {
            const std::string m = e.what();
            EXPECT_TRUE(m == "ETiffError TIFFOpen" || m == "ETiffError TIFFWriteScanLine" ||
                        m == "ETiffError TIFFFlush")
                << m;
        }
    }
}

// A B/W image whose two palette colours are not black and white is saved as a palette image and
// read back as ifColor16 with the same colours.
TEST(TiffCodec, ColouredTwoColourPictureKeepsItsColours) {
    TTiffGraphic src;
    TPaletteRecord pal = customPalette(2);
    src.NewImage(12, 5, ifBlackWhite, &pal, 0, 0);
    fillPattern(src);
    src.SetCompression(tcPackbits);
    const auto data = save(src);
    EXPECT_EQ(tifftest::readTags(data).photometric, PHOTOMETRIC_PALETTE);
    TTiffGraphic back;
    load(back, data);
    EXPECT_EQ(back.ImageFormat(), ifColor16);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(back.GetPixel(x, y), src.GetPixel(x, y));
    // As a fax page it can only be black and white.
    src.SetCompression(tcFaxGroup4);
    EXPECT_EQ(tifftest::readTags(save(src)).photometric, PHOTOMETRIC_MINISWHITE);
}

TEST(TiffCodec, SixteenBitColourMapsAreScaledDown) {
    // Maps written as component x 255 (65025 for 255) read as 253.
    Layout l = layout(8, 1, PHOTOMETRIC_PALETTE);
    l.colormap.assign(3 * 256, 0);
    l.colormap[1] = 65025;
    l.colormap[256 + 1] = 255 * 257;
    l.colormap[512 + 1] = 1000;
    std::vector<std::vector<uint8_t>> rows(l.height, std::vector<uint8_t>(l.width, 1));
    TTiffGraphic tiff;
    load(tiff, makePage(l, rows));
    // 65025 reads as 253, 255 * 257 as 255, and 1000 as 3.
    EXPECT_EQ(tiff.GetPixel(0, 0), MakeColor(253, 255, 3));
}

// The file path functions write and read the same format: an Adobe-deflate save loads back with
// equal pixels.
TEST(TiffCodec, SavesAndLoadsThroughFiles) {
    TTiffGraphic src;
    src.NewImage(17, 11, ifTrueColor, nullptr, 0, 0);
    fillPattern(src);
    src.SetCompression(tcZLibAdobe);
    const std::string path = tifftest::tempPath("file.tif");
    src.SaveToFile(path);
    TTiffGraphic back;
    back.LoadFromFile(path);
    std::filesystem::remove(path);
    EXPECT_EQ(back.GetPixel(16, 10), src.GetPixel(16, 10));
    EXPECT_EQ(back.GetPixel(3, 4), src.GetPixel(3, 4));
}
