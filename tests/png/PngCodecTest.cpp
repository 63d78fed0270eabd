// TPngGraphic: formats read and written, transparency, gamma, resolution,
// bad input.

#include "PngTestUtil.h"
#include "codecs/model/Exceptions.h"
#include "codecs/model/Palettes.h"
#include "codecs/png/TPngGraphic.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace lumara;
using pngtest::EncodePng;
using pngtest::PngSpec;
using pngtest::ReadFacts;

namespace {

// Wraps the bytes in a TMemoryStream and decodes them into png; anything LoadFromStream throws
// reaches the caller.
void load(TPngGraphic& png, const std::vector<uint8_t>& data) {
    TMemoryStream s(data.data(), data.size());
    png.LoadFromStream(s);
}

// Encodes into an empty memory stream and returns everything it holds, so the result is the whole
// written file.
std::vector<uint8_t> save(TPngGraphic& png) {
    TMemoryStream s;
    png.SaveToStream(s);
    return s.Data();
}

// Only EPNGError is caught. Its message comes back, and a load that succeeds gives an empty
// string, which the tests read as "accepted". Any other exception type escapes and fails the test.
std::string errorOf(const std::vector<uint8_t>& data) {
    TPngGraphic png;
    try {
        load(png, data);
    } catch (const EPNGError& e) {
        return e.what();
    }
    return "";
}

// A picture with every pixel different from its neighbours, in any format.
void fillPattern(TDibGraphic& img) {
    // levels is 0 for true colour, which selects SetPixel; otherwise the palette size bounds each
    // index. With a 16-entry palette, pixel (2,1) gets (14 + 3) % 16 = 1.
    const int levels = img.ImageFormat() == ifTrueColor ? 0 : int(img.PaletteRecord().count);
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            if (levels)
                img.SetPaletteIndex(x, y, (x * 7 + y * 3) % levels);
            else
                img.SetPixel(x, y, MakeColor(x * 19 + y, y * 23 + x * 5, (x ^ y) * 11));
        }
}

// Builds a palette of count entries with colours that follow a fixed pattern. A count of 0 gives
// an empty record, which the round-trip test replaces with a null pointer so NewImage uses the
// format's default palette.
TPaletteRecord customPalette(int count) {
    TPaletteRecord p;
    p.count = uint16_t(count);
    for (int i = 0; i < count; ++i)
        p.entries[size_t(i)] = MakeColor(i * 37 + 3, 255 - i * 11, (i * 91) & 255);
    return p;
}

// Frames one PNG chunk. It writes the body length big-endian, then the four type bytes, the body
// and a CRC-32 taken over type and body together. The length excludes type and CRC, so an empty
// body gives a 12-byte chunk.
std::vector<uint8_t> chunk(const char* type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    const uint32_t n = uint32_t(body.size());
    out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    const uint32_t crc = uint32_t(crc32(0, typed.data(), uInt(typed.size())));
    out.insert(out.end(),
               {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    return out;
}

// A hand-made PNG: signature, IHDR of the given size, a little IDAT, IEND.
std::vector<uint8_t> claimedSize(uint32_t w, uint32_t h, int depth, int colorType) {
    std::vector<uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
    // The 13 IHDR bytes are big-endian width and height, bit depth, colour type, then compression,
    // filter and interlace, all 0.
    std::vector<uint8_t> ihdr = {uint8_t(w >> 24),
                                 uint8_t(w >> 16),
                                 uint8_t(w >> 8),
                                 uint8_t(w),
                                 uint8_t(h >> 24),
                                 uint8_t(h >> 16),
                                 uint8_t(h >> 8),
                                 uint8_t(h),
                                 uint8_t(depth),
                                 uint8_t(colorType),
                                 0,
                                 0,
                                 0};
    auto c = chunk("IHDR", ihdr);
    out.insert(out.end(), c.begin(), c.end());
    // Only 64 zero bytes of image data follow, far less than the claimed sizes need, so the
    // reader's checks on the header decide each case.
    const std::vector<uint8_t> raw(64, 0);
    // 128 bytes of room hold the deflated zeros. compress sets zn to the real length and resize
    // trims the rest.
    std::vector<uint8_t> z(128);
    uLongf zn = uLongf(z.size());
    compress(z.data(), &zn, raw.data(), uLong(raw.size()));
    z.resize(zn);
    c = chunk("IDAT", z);
    out.insert(out.end(), c.begin(), c.end());
    c = chunk("IEND", {});
    out.insert(out.end(), c.begin(), c.end());
    return out;
}

PngSpec rgbaSpec() {
    // Two pixels: opaque red, fully transparent green; then half-transparent blue.
    PngSpec s;
    s.width = 3;
    s.height = 1;
    s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    // Four bytes a pixel, R G B A, with alpha 255, 0 and 128. Over kBg the half-transparent blue
    // gives red 0x80*127/255 ≈ 0x40, green ≈ 0x20 and blue 128 + 0x20*127/255 ≈ 0x90, which is
    // what the read case expects.
    s.rows = {{255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128}};
    return s;
}

} // namespace

// ---- every format written and read back

struct RoundTripCase {
    TImageFormat format;
    int paletteCount; // 0: the format's default palette
    // pngDepth and pngColorType are what the IHDR of the written file must state for this format.
    int pngDepth;
    int pngColorType;
};

// Parameters are the format case, whether to interlace, and the CompressionLevel byte. Combine
// runs 9 cases × 2 × 4 levels, which is 72 tests.
class PngRoundTrip : public testing::TestWithParam<std::tuple<RoundTripCase, bool, int>> {};

TEST_P(PngRoundTrip, PixelsPaletteAndResolutionSurvive) {
    const auto [c, interlaced, level] = GetParam();
    TPngGraphic src;
    const TPaletteRecord pal = customPalette(c.paletteCount);
    // Neither 23 nor 9 is a multiple of 8, so 1- and 4-bit rows end in a partly used byte (23 × 4
    // bits = 11.5 bytes). The resolution passed as 150, 300 is checked as X and Y dots per inch
    // after reading.
    src.NewImage(23, 9, c.format, c.paletteCount ? &pal : nullptr, 150, 300);
    fillPattern(src);
    src.Interlaced = interlaced;
    src.CompressionLevel = uint8_t(level);
    const auto data = save(src);

    // ReadFacts reports the header fields of the written bytes, so the chosen PNG encoding is
    // tested and not only the round trip.
    const auto facts = ReadFacts(data);
    EXPECT_EQ(facts.bitDepth, c.pngDepth);
    EXPECT_EQ(facts.colorType, c.pngColorType);
    EXPECT_EQ(facts.interlace, interlaced ? 1 : 0);
    // The palette length is compared only for palette files, since gray files carry none.
    if (c.pngColorType == PNG_COLOR_TYPE_PALETTE) {
        EXPECT_EQ(facts.paletteCount, src.PaletteRecord().count);
    }

    TPngGraphic back;
    load(back, data);
    // The format is an ASSERT so that pixels are never compared across different formats.
    ASSERT_EQ(back.ImageFormat(), c.format);
    // A pHYs chunk stores dots per metre (72 dpi is written as 2835, see the resolution test), so
    // 150 and 300 must convert there and back to the same integers.
    EXPECT_EQ(back.XDotsPerInch(), 150);
    EXPECT_EQ(back.YDotsPerInch(), 300);
    for (int y = 0; y < src.GetHeight(); ++y)
        for (int x = 0; x < src.GetWidth(); ++x)
            ASSERT_EQ(back.GetPixel(x, y), src.GetPixel(x, y)) << x << "," << y;
    // Indices are compared as well as colours: two palette entries of equal colour would let
    // GetPixel agree while the stored indices differ.
    if (c.format != ifTrueColor) {
        EXPECT_EQ(back.PaletteRecord().count, src.PaletteRecord().count);
        for (int y = 0; y < src.GetHeight(); ++y)
            for (int x = 0; x < src.GetWidth(); ++x)
                ASSERT_EQ(back.GetPaletteIndex(x, y), src.GetPaletteIndex(x, y));
    }
}

// ifBlackWhite with the default palette becomes a 1-bit gray file, but with two custom entries it
// becomes a 1-bit palette file. True colour is written as 8-bit RGB without alpha.
INSTANTIATE_TEST_SUITE_P(
    AllFormats, PngRoundTrip,
    testing::Combine(testing::Values(RoundTripCase{ifBlackWhite, 0, 1, PNG_COLOR_TYPE_GRAY},
                                     RoundTripCase{ifGray16, 0, 4, PNG_COLOR_TYPE_GRAY},
                                     RoundTripCase{ifGray256, 0, 8, PNG_COLOR_TYPE_GRAY},
                                     RoundTripCase{ifColor16, 0, 4, PNG_COLOR_TYPE_PALETTE},
                                     RoundTripCase{ifColor16, 5, 4, PNG_COLOR_TYPE_PALETTE},
                                     RoundTripCase{ifColor256, 0, 8, PNG_COLOR_TYPE_PALETTE},
                                     RoundTripCase{ifColor256, 200, 8, PNG_COLOR_TYPE_PALETTE},
                                     RoundTripCase{ifBlackWhite, 2, 1, PNG_COLOR_TYPE_PALETTE},
                                     RoundTripCase{ifTrueColor, 0, 8, PNG_COLOR_TYPE_RGB}),
                     testing::Bool(), testing::Values(0, 1, 2, 7)));

// ---- reading the colour types and depths

struct ReadCase {
    const char* name;
    // Describes the file that EncodePng builds for this case.
    PngSpec spec;
    TImageFormat format;
    std::vector<uint32_t> colors; // expected colour of each pixel of row 0
};

class PngRead : public testing::TestWithParam<ReadCase> {};

TEST_P(PngRead, FormatAndColours) {
    const ReadCase& c = GetParam();
    TPngGraphic png;
    png.BackgroundColor = 0x00204080; // r 0x80, g 0x40, b 0x20
    load(png, EncodePng(c.spec));
    EXPECT_EQ(png.ImageFormat(), c.format);
    // The width must equal the length of the expected list so that every pixel of row 0 is
    // compared.
    ASSERT_EQ(png.GetWidth(), int(c.colors.size()));
    for (size_t x = 0; x < c.colors.size(); ++x)
        EXPECT_EQ(png.GetPixel(int(x), 0), c.colors[x])
            << "pixel " << x << std::hex << " got " << png.GetPixel(int(x), 0);
}

namespace {

// Builds a one-row PngSpec of width w. row holds packed samples (gray1 0b10100000 is the pixels
// 1,0,1,0), and plte holds R,G,B triples, empty for non-palette types.
PngSpec spec(uint32_t w, int depth, int ct, std::vector<uint8_t> row,
             std::vector<uint8_t> plte = {}) {
    PngSpec s;
    s.width = w;
    s.height = 1;
    s.bitDepth = depth;
    s.colorType = ct;
    s.rows = {std::move(row)};
    s.plte = std::move(plte);
    return s;
}

// The transparent gray is given in sample units, so a 4-bit file uses 0..15.
PngSpec withTrnsGray(PngSpec s, uint16_t g) {
    s.trnsGray = g;
    return s;
}

// One alpha value for each palette entry, in palette order.
PngSpec withTrnsAlpha(PngSpec s, std::vector<uint8_t> a) {
    s.trnsAlpha = std::move(a);
    return s;
}

// Gives the file a bKGD colour as three 16-bit sample values.
PngSpec withBkgdRgb(PngSpec s, uint16_t r, uint16_t g, uint16_t b) {
    s.bkgdRgb = std::vector<uint16_t>{r, g, b};
    return s;
}

// MakeColor takes red, green, blue, so this equals the BackgroundColor 0x00204080 that PngRead
// sets.
const uint32_t kBg = MakeColor(0x80, 0x40, 0x20);
const uint32_t kBgGray = MakeColor(79, 79, 79); // luminance of kBg

} // namespace

// Gray below 8 bits is scaled to the full range: 2-bit 1 reads 0x55 and 4-bit 7 reads 0x77. 16-bit
// samples keep their high byte, so 0x1234 reads 0x12. palette2's byte 0b10010000 holds indices 2,
// 1, 0. Alpha is composited over the file's bKGD if it has one, else over BackgroundColor, and
// gray images use that colour's gray. With 16 levels the gray 79 lies nearest level 5, so it reads
// 0x55.
INSTANTIATE_TEST_SUITE_P(
    ColourTypes, PngRead,
    testing::Values(
        ReadCase{"gray1", spec(4, 1, 0, {0b10100000}), ifBlackWhite, {0xFFFFFF, 0, 0xFFFFFF, 0}},
        ReadCase{"gray2", spec(4, 2, 0, {0b00011011}), ifGray16, {0, 0x555555, 0xAAAAAA, 0xFFFFFF}},
        ReadCase{"gray4", spec(3, 4, 0, {0x0F, 0x70}), ifGray16, {0, 0xFFFFFF, 0x777777}},
        ReadCase{"gray8", spec(3, 8, 0, {0, 128, 255}), ifGray256, {0, 0x808080, 0xFFFFFF}},
        ReadCase{
            "gray16", spec(2, 16, 0, {0x12, 0x34, 0xFF, 0xFF}), ifGray256, {0x121212, 0xFFFFFF}},
        ReadCase{"palette1",
                 spec(2, 1, 3, {0b01000000}, {255, 0, 0, 0, 0, 255}),
                 ifBlackWhite,
                 {0xFF0000, 0x0000FF}},
        ReadCase{"palette2",
                 spec(3, 2, 3, {0b10010000}, {1, 2, 3, 4, 5, 6, 7, 8, 9}),
                 ifColor16,
                 {0x070809, 0x040506, 0x010203}},
        ReadCase{"palette4",
                 spec(2, 4, 3, {0x10}, {10, 20, 30, 40, 50, 60}),
                 ifColor16,
                 {0x28323C, 0x0A141E}},
        ReadCase{"palette8",
                 spec(2, 8, 3, {1, 0}, {10, 20, 30, 40, 50, 60}),
                 ifColor256,
                 {0x28323C, 0x0A141E}},
        ReadCase{
            "rgb8", spec(2, 8, 2, {1, 2, 3, 250, 251, 252}), ifTrueColor, {0x010203, 0xFAFBFC}},
        ReadCase{
            "rgb16", spec(1, 16, 2, {0xAB, 0xFF, 0x01, 0x00, 0x80, 0x80}), ifTrueColor, {0xAB0180}},
        ReadCase{"rgba without bKGD over BackgroundColor",
                 rgbaSpec(),
                 ifTrueColor,
                 {0xFF0000, kBg, MakeColor(0x40, 0x20, 0x90)}},
        ReadCase{"rgba with bKGD over the file's",
                 withBkgdRgb(rgbaSpec(), 0, 0, 255),
                 ifTrueColor,
                 {0xFF0000, 0x0000FF, 0x0000FF}},
        ReadCase{"rgba16 over BackgroundColor",
                 spec(2, 16, 6, {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 255}),
                 ifTrueColor,
                 {kBg, 0xFF0000}},
        ReadCase{"gray alpha16 over the background's gray",
                 spec(1, 16, 4, {0, 0, 0, 0}),
                 ifGray256,
                 {kBgGray}},
        ReadCase{"gray16 tRNS",
                 withTrnsGray(spec(2, 16, 0, {1, 0, 2, 0}), 0x0200),
                 ifGray256,
                 {0x010101, kBgGray}},
        ReadCase{"gray alpha over the background's gray",
                 spec(2, 8, 4, {200, 255, 200, 0}),
                 ifGray256,
                 {0xC8C8C8, kBgGray}},
        ReadCase{
            "gray tRNS", withTrnsGray(spec(2, 8, 0, {9, 10}), 10), ifGray256, {0x090909, kBgGray}},
        ReadCase{"gray4 tRNS at sample depth",
                 withTrnsGray(spec(2, 4, 0, {0x3F}), 15),
                 ifGray16,
                 {0x333333, 0x555555}},
        ReadCase{"palette tRNS",
                 withTrnsAlpha(spec(2, 8, 3, {0, 1}, {1, 2, 3, 4, 5, 6}), {255, 0}),
                 ifColor256,
                 {0x010203, kBg}}),
    [](const testing::TestParamInfo<ReadCase>& i) {
        // Test names may hold only letters, digits and underscores, so "rgba with bKGD over the
        // file's" becomes rgba_with_bKGD_over_the_file_s.
        std::string n;
        for (const char* p = i.param.name; *p; ++p)
            n += std::isalnum(uint8_t(*p)) ? *p : '_';
        return n;
    });

// With UseBackground set, BackgroundColor wins over the file's bKGD: the fully transparent pixel 1
// shows green, not the file's blue.
TEST(PngCodec, UseBackgroundOverridesTheFileBackground) {
    TPngGraphic png;
    png.BackgroundColor = 0x0000FF00; // green
    png.UseBackground = true;
    load(png, EncodePng(withBkgdRgb(rgbaSpec(), 0, 0, 255)));
    EXPECT_EQ(png.GetPixel(1, 0), 0x00FF00u);
}

// ---- gamma

struct GammaCase {
    const char* name;
    // The gAMA value to write; empty means no gAMA chunk.
    std::optional<double> gamma;
    // The sRGB rendering intent to write; empty means no sRGB chunk.
    std::optional<int> srgb;
    uint8_t expected128; // what a stored 128 reads as
    // What FileGamma must report; 0 when the file states no gamma, as in the sRGB-only case.
    double fileGamma;
};

class PngGamma : public testing::TestWithParam<GammaCase> {};

// Only the linear file changes mid-gray: shown at screen gamma 1/2.2, 128 becomes 255 ×
// (128/255)^(1/2.2) ≈ 186. Ends 0 and 255 are fixed under any power curve. Gamma itself must stay
// the screen's 1/2.2 whatever the file says.
TEST_P(PngGamma, CorrectedOnlyWhenTheFileStatesIt) {
    const GammaCase& c = GetParam();
    PngSpec s = spec(3, 8, 0, {0, 128, 255});
    s.gamma = c.gamma;
    s.srgbIntent = c.srgb;
    TPngGraphic png;
    load(png, EncodePng(s));
    EXPECT_EQ(png.GetPixel(0, 0), 0u);
    EXPECT_EQ(RedOf(png.GetPixel(1, 0)), c.expected128);
    EXPECT_EQ(png.GetPixel(2, 0), 0xFFFFFFu);
    EXPECT_NEAR(png.FileGamma, c.fileGamma, 1e-5);
    EXPECT_NEAR(png.Gamma, 1 / 2.2, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Files, PngGamma,
                         testing::Values(GammaCase{"none", std::nullopt, std::nullopt, 128, 0.0},
                                         GammaCase{"screen", 0.45455, std::nullopt, 128, 0.45455},
                                         GammaCase{"linear", 1.0, std::nullopt, 186, 1.0},
                                         GammaCase{"sRGB", std::nullopt, 0, 128, 0.0}));

// A file without gAMA reads unchanged. The saved copy states gamma 0.45455, equal to the screen
// Gamma, so reading it again corrects nothing and all 256 levels return exactly.
TEST(PngCodec, WriterStatesGammaOfTheScreenAndOpenSaveOpenIsIdentical) {
    PngSpec s;
    s.width = 256;
    s.height = 1;
    s.rows.assign(1, std::vector<uint8_t>(256));
    for (int i = 0; i < 256; ++i)
        s.rows[0][size_t(i)] = uint8_t(i);
    TPngGraphic a;
    load(a, EncodePng(s));
    const auto saved = save(a);
    const auto facts = ReadFacts(saved);
    ASSERT_TRUE(facts.hasGamma);
    EXPECT_NEAR(facts.gamma, 0.45455, 1e-6);
    TPngGraphic b;
    load(b, saved);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(b.GetPixel(i, 0), MakeColor(i, i, i));

    // A file with its own gamma is corrected once; the copy saved from it is
    // read back as it was shown.
    s.gamma = 1.0;
    // Here the reading corrects the linear file. Its saved copy states the screen gamma, so d must
    // match c pixel for pixel.
    TPngGraphic c;
    load(c, EncodePng(s));
    TPngGraphic d;
    load(d, save(c));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(d.GetPixel(i, 0), c.GetPixel(i, 0));
}

// ---- resolution

TEST(PngCodec, ResolutionFromPhysAndToPhys) {
    // Without pHYs the resolution falls back to the screen's.
    PngSpec s = spec(1, 8, 0, {7});
    TPngGraphic none;
    load(none, EncodePng(s));
    EXPECT_EQ(none.XDotsPerInch(), ScreenDotsPerInchX());
    EXPECT_EQ(none.YDotsPerInch(), ScreenDotsPerInchY());

    // 2835 × 0.0254 = 72.009 and 11811 × 0.0254 = 299.999, which give 72 and 300 dpi.
    s.physMetre = std::make_pair(2835u, 11811u);
    TPngGraphic with;
    load(with, EncodePng(s));
    EXPECT_EQ(with.XDotsPerInch(), 72);
    EXPECT_EQ(with.YDotsPerInch(), 300);

    // Writing goes the other way: 72 / 0.0254 = 2834.6, stored as 2835 per metre for both axes.
    TPngGraphic out;
    out.NewImage(2, 2, ifGray256, nullptr, 72, 72);
    const auto facts = ReadFacts(save(out));
    ASSERT_TRUE(facts.hasPhys);
    EXPECT_EQ(facts.physX, 2835u);
    EXPECT_EQ(facts.physY, 2835u);
    EXPECT_EQ(facts.physUnit, PNG_RESOLUTION_METER);
}

// ---- the header probe

TEST(PngCodec, ProbeReportsTheHeader) {
    // bits counts colour channels times depth but not alpha: 16-bit RGB gives 48, 8-bit RGBA 24,
    // 16-bit gray-alpha 16.
    struct Case {
        PngSpec spec;
        int bits;
        TImageFormat format;
    };
    const Case cases[] = {
        {spec(1, 16, 2, {1, 2, 3, 4, 5, 6}), 48, ifTrueColor},
        {spec(1, 8, 6, {1, 2, 3, 4}), 24, ifTrueColor},
        {spec(1, 16, 4, {1, 2, 3, 4}), 16, ifGray256},
        {spec(1, 4, 3, {0}, {1, 2, 3}), 4, ifColor16},
    };
    // The process id keeps test runs that happen at the same time from sharing one temporary file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("lumara_png_probe_" + std::to_string(::getpid()) + ".png");
    for (const Case& c : cases) {
        auto s = c.spec;
        // Interlacing is forced so that HeaderInterlace can be checked as 1 in every case.
        s.interlaced = true;
        const auto data = EncodePng(s);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        TPngGraphic png;
        // After the call with true, the Header fields hold the IHDR values while the image stays
        // empty. The call with false then gives the image its format and width.
        png.ReadFileHeader(path.string(), true);
        EXPECT_EQ(png.HeaderWidth, 1);
        EXPECT_EQ(png.HeaderHeight, 1);
        EXPECT_EQ(png.HeaderBitsPerPixel, c.bits);
        EXPECT_EQ(png.HeaderColorType, s.colorType);
        EXPECT_EQ(png.HeaderInterlace, 1);
        EXPECT_TRUE(png.GetEmpty());
        png.ReadFileHeader(path.string(), false);
        EXPECT_EQ(png.ImageFormat(), c.format);
        EXPECT_EQ(png.GetWidth(), 1);
    }
    std::filesystem::remove(path);
}

// ---- bad input

TEST(PngCodec, NotAPngIsRefusedBeforeLibpng) {
    // Three inputs get the same message: an empty input, another format's signature, and a PNG
    // signature one byte short.
    EXPECT_EQ(errorOf({}), "Invalid PNG file");
    EXPECT_EQ(errorOf({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}), "Invalid PNG file");
    EXPECT_EQ(errorOf({137, 'P', 'N', 'G', 13, 10, 26}), "Invalid PNG file");
}

// 40 × 30 RGB makes 120-byte rows. The pattern differs in every row so the data compresses into
// several bytes.
TEST(PngCodec, EveryTruncationIsRefusedWithAMessage) {
    PngSpec s;
    s.width = 40;
    s.height = 30;
    s.colorType = PNG_COLOR_TYPE_RGB;
    s.interlaced = true;
    for (uint32_t y = 0; y < s.height; ++y) {
        std::vector<uint8_t> row(120);
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t(i * y + 7);
        s.rows.push_back(row);
    }
    const auto data = EncodePng(s);
    // Everything up to the last IDAT byte is needed; IEND may go missing.
    for (size_t n = 0; n + 12 < data.size(); ++n) {
        // The loop stops while at least 13 bytes are missing. The empty IEND is exactly 12 bytes,
        // so every cut removes at least one byte before it and must give a non-empty message.
        const std::vector<uint8_t> cut(data.begin(), data.begin() + long(n));
        const std::string msg = errorOf(cut);
        EXPECT_FALSE(msg.empty()) << "length " << n;
    }
}

TEST(PngCodec, CorruptChunksAreRefused) {
    // Signature 0..7, IHDR length 8..11, type 12..15, 13 data bytes 16..28, so its CRC is bytes
    // 29..32.
    auto data = EncodePng(spec(2, 8, 0, {1, 2}));
    auto badCrc = data;
    badCrc[29] ^= 0xFF; // inside IHDR's CRC
    EXPECT_NE(errorOf(badCrc), "");
    auto badIdat = data;
    // size - 20 lies 8 bytes before the final 12-byte IEND.
    badIdat[data.size() - 20] ^= 0x55;
    EXPECT_NE(errorOf(badIdat), "");
}

struct BombCase {
    uint32_t w, h;
    int depth, colorType;
    const char* message;
};

class PngBomb : public testing::TestWithParam<BombCase> {};

// claimedSize supplies only 64 bytes of zeros, so each header must be refused with the expected
// message.
TEST_P(PngBomb, RefusedBeforeAllocation) {
    const BombCase& c = GetParam();
    EXPECT_EQ(errorOf(claimedSize(c.w, c.h, c.depth, c.colorType)), c.message);
}

// 10^10 and 1.2 × 10^9 pixels exceed the default limit of 2^30 ≈ 1.07 × 10^9 and are refused by
// size. 4 × 10^8 and 9 × 10^7 pass the limit and then fail for lack of data. A width of 20000000
// is refused as invalid IHDR.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PngBomb,
    testing::Values(BombCase{100000, 100000, 8, 0, "Image too large: 100000 x 100000"},
                    BombCase{40000, 30000, 8, 2, "Image too large: 40000 x 30000"},
                    BombCase{20000, 20000, 8, 0, "Not enough image data"},
                    BombCase{30000, 3000, 16, 6, "Not enough image data"},
                    BombCase{20000000, 1, 8, 0, "Invalid IHDR data"}));

// The limit is set on the class and holds for the fresh objects inside errorOf. 101 × 1 exceeds
// 100 while 100 × 1 passes, so 100 itself is allowed. Passing 0 restores the default of 2^30,
// checked last, so later tests see the default again.
TEST(PngCodec, PixelLimitCanBeLowered) {
    TPngGraphic::SetMaxImagePixels(100);
    EXPECT_EQ(errorOf(EncodePng(spec(101, 8, 0, std::vector<uint8_t>(101, 1)))),
              "Image too large: 101 x 1");
    EXPECT_EQ(errorOf(EncodePng(spec(100, 8, 0, std::vector<uint8_t>(100, 1)))), "");
    TPngGraphic::SetMaxImagePixels(0);
    EXPECT_EQ(TPngGraphic::MaxImagePixels(), uint64_t(1) << 30);
}

namespace {

// Every Write reports 0 bytes, so any save through it sees a short write.
class FailingStream : public TMemoryStream {
  public:
    size_t Write(const void*, size_t) override { return 0; }
};

} // namespace

// The short write must surface as EPNGError "Write error"; reaching FAIL means the save returned
// normally.
TEST(PngCodec, AFailingStreamRaisesOnSave) {
    TPngGraphic png;
    png.NewImage(4, 4, ifTrueColor, nullptr, 0, 0);
    FailingStream out;
    try {
        png.SaveToStream(out);
        FAIL() << "saved to a failing stream";
    } catch (const EPNGError& e) {
        EXPECT_STREQ(e.what(), "Write error");
    }
}

// The colours step every 7 columns and 5 rows, so level 2 has something to gain over level 0.
TEST(PngCodec, CompressionLevelsChooseZlibEffort) {
    TPngGraphic png;
    png.NewImage(300, 200, ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            png.SetPixel(x, y, MakeColor((x / 7) * 9, (y / 5) * 3, (x * y) % 7));
    // Interlacing is off so that only the compression level differs between the two saves.
    png.Interlaced = false;
    png.CompressionLevel = 0;
    const size_t fast = save(png).size();
    png.CompressionLevel = 2;
    const size_t best = save(png).size();
    EXPECT_LT(best, fast);
}

// The file is written after four bytes already in the stream and must be readable from there.
TEST(PngCodec, WritesAtTheStreamPosition) {
    TPngGraphic png;
    png.NewImage(3, 3, ifGray256, nullptr, 0, 0);
    fillPattern(png);
    TMemoryStream s;
    s.WriteBuffer("head", 4);
    png.SaveToStream(s);
    // Reading starts at offset 4, where the PNG begins.
    s.SetPosition(4);
    TPngGraphic back;
    back.LoadFromStream(s);
    EXPECT_EQ(back.GetPixel(2, 1), png.GetPixel(2, 1));
}

TEST(PngCodec, SavesAndLoadsThroughFiles) {
    TPngGraphic src;
    src.NewImage(17, 11, ifColor256, nullptr, 0, 0);
    fillPattern(src);
    const auto path = std::filesystem::temp_directory_path() /
                      ("lumara_png_file_" + std::to_string(::getpid()) + ".png");
    src.SaveToFile(path.string());
    TPngGraphic back;
    back.LoadFromFile(path.string());
    // The file is removed before the comparisons so that a failing ASSERT leaves nothing behind.
    std::filesystem::remove(path);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 17; ++x)
            ASSERT_EQ(back.GetPaletteIndex(x, y), src.GetPaletteIndex(x, y));
}

// ---- writing a surface bitmap straight from its rows

struct BitmapSaveCase {
    const char* name;
    int depth;
    bool grayPalette;
    // Dots per metre: 5906 × 0.0254 = 150.01 dpi, 3779 gives 95.99, 11811 gives 299.999.
    int32_t pelsX, pelsY;
};

// Each bitmap case runs both plain and interlaced.
class PngBitmapSave : public testing::TestWithParam<std::tuple<BitmapSaveCase, bool>> {};

// The direct writer gives the same file as taking the bitmap into the object first.
TEST_P(PngBitmapSave, SameBytesAsAssignThenSave) {
    const auto [c, interlaced] = GetParam();
    // 24-bit scanlines take three bytes a pixel written directly. Lower depths take palette
    // indices kept below 1 << depth.
    Bitmap bmp(37, 13, c.depth);
    // Only gray8 gets an explicit gray palette; the other indexed cases keep the Bitmap's own
    // palette.
    if (c.grayPalette) bmp.palette = GrayPalette(1 << c.depth);
    bmp.xPelsPerMeter = c.pelsX;
    bmp.yPelsPerMeter = c.pelsY;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) {
            if (c.depth == 24) {
                uint8_t* p = bmp.ScanLine(y) + 3 * x;
                p[0] = uint8_t(x * 7 + y);
                p[1] = uint8_t(y * 29 + x * 3);
                p[2] = uint8_t((x ^ y) * 13);
            } else {
                bmp.SetPixelIndex(x, y, (x * 5 + y * 3) % (1 << c.depth));
            }
        }

    // The reference file: the bitmap assigned into a TPngGraphic and saved normally.
    TPngGraphic viaObject;
    viaObject.Interlaced = interlaced;
    viaObject.Assign(bmp);
    const auto expected = save(viaObject);

    TPngGraphic direct;
    direct.NewImage(2, 3, ifGray16, nullptr, 0, 0); // its own picture stays
    // Same Interlaced setting as the reference, since the bytes are compared exactly.
    direct.Interlaced = interlaced;
    TMemoryStream out;
    direct.SaveBitmapToStream(bmp, out);
    // The bytes must be equal, so resolution, palette and row filters must all match the Assign
    // path.
    EXPECT_EQ(out.Data(), expected);
    EXPECT_EQ(direct.GetWidth(), 2);
    EXPECT_EQ(direct.ImageFormat(), ifGray16);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, PngBitmapSave,
    testing::Combine(testing::Values(BitmapSaveCase{"rgb", 24, false, 0, 0},
                                     BitmapSaveCase{"rgb150dpi", 24, false, 5906, 5906},
                                     BitmapSaveCase{"rgbOddPels", 24, false, 3779, 11811},
                                     BitmapSaveCase{"gray8", 8, true, 0, 0},
                                     BitmapSaveCase{"colour8", 8, false, 2835, 2835},
                                     BitmapSaveCase{"colour4", 4, false, 0, 0},
                                     BitmapSaveCase{"mono", 1, false, 0, 0}),
                     testing::Bool()),
    [](const auto& info) {
        // Names join the case and the interlace choice, as in rgb150dpiInterlaced.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "Interlaced" : "Plain");
    });

// The direct writer must also turn a short write into EPNGError.
TEST(PngCodec, DirectBitmapSaveToAFailingStreamRaises) {
    TPngGraphic png;
    Bitmap bmp(4, 4, 24);
    FailingStream out;
    EXPECT_THROW(png.SaveBitmapToStream(bmp, out), EPNGError);
}

// A default Bitmap is empty. The writer must throw before anything reaches the stream, so its size
// stays 0.
TEST(PngCodec, DirectBitmapSaveRefusesAnEmptyBitmap) {
    TPngGraphic png;
    TMemoryStream out;
    EXPECT_THROW(png.SaveBitmapToStream(Bitmap(), out), EPNGError);
    EXPECT_EQ(out.Size(), 0);
}

// The filter byte before each row of the image data, for a non-interlaced file.
std::vector<int> rowFilters(const std::vector<uint8_t>& png, size_t rowBytes, uint32_t rows) {
    // Chunks are walked from offset 8, past the signature, each taking length + 12 bytes, and the
    // bodies of all IDAT chunks are joined.
    std::vector<uint8_t> idat;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 |
                              size_t(png[at + 2]) << 8 | png[at + 3];
        if (std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8) == "IDAT")
            idat.insert(idat.end(), png.begin() + long(at) + 8,
                        png.begin() + long(at + 8 + length));
        at += length + 12;
    }
    // Each row is one filter byte plus rowBytes of data, so row y's filter sits at y × (rowBytes +
    // 1); 9 RGB pixels make 28 bytes a row.
    std::vector<uint8_t> raw((rowBytes + 1) * rows);
    uLongf size = uLongf(raw.size());
    // An inflate failure, including data too big for the buffer, gives an empty list, which fails
    // the comparison.
    if (uncompress(raw.data(), &size, idat.data(), uLong(idat.size())) != Z_OK) return {};
    std::vector<int> filters;
    for (uint32_t y = 0; y < rows; ++y)
        filters.push_back(raw[y * (rowBytes + 1)]);
    return filters;
}

struct FilterCase {
    const char* name;
    TImageFormat format;
    // Data bytes in a row 9 pixels wide: 27 for RGB, 9 at 8 bits, 2 at 1 bit (9 bits rounded up).
    int bytesPerRowOf9;
    int filter; // expected on every row
};

class PngFilters : public testing::TestWithParam<FilterCase> {};

// Eight-bit gray and colour rows are all filtered "up"; palette and packed
// rows are written as they are.
TEST_P(PngFilters, OneFilterForEveryRow) {
    const FilterCase& c = GetParam();
    TPngGraphic png;
    png.NewImage(9, 6, c.format, nullptr, 0, 0);
    fillPattern(png);
    // Off because rowFilters expects one pass of whole rows.
    png.Interlaced = false;
    const auto filters = rowFilters(save(png), size_t(c.bytesPerRowOf9), 6);
    EXPECT_EQ(filters, std::vector<int>(6, c.filter));
}

// In these values 2 is PNG's code for Up and 0 for None.
INSTANTIATE_TEST_SUITE_P(Formats, PngFilters,
                         testing::Values(FilterCase{"rgb", ifTrueColor, 27, 2},
                                         FilterCase{"gray", ifGray256, 9, 2},
                                         FilterCase{"palette", ifColor256, 9, 0},
                                         FilterCase{"mono", ifBlackWhite, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });
