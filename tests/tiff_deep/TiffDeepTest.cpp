// TIFF pages beyond 8 bits a sample, the compressions libtiff decodes and the
// orientation tag, through both TIFF readers: the codec object and the
// imaging library. Fixtures are written here with libtiff.

#include "codecs/imglib/ImgLib.h"
#include "codecs/model/Stream.h"
#include "codecs/tiff/OrientationTag.h"
#include "codecs/tiff/TTiffGraphic.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

// Describes one page for writeTiff. The defaults are a 13 x 9 page of 8-bit unsigned grey in
// strips, uncompressed and upright. value gives the sample at pixel x, y for channel c. With
// separate planes, c is the plane number.
struct PageSpec {
    uint32_t width = 13, height = 9;
    uint16_t bits = 8, format = SAMPLEFORMAT_UINT, samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
    std::function<double(int x, int y, int c)> value;
};

// Stores sample v at sample position index of a row buffer in the page's format. Floats go in as
// float at 32 bits and as double otherwise. Integers are cut toward zero and masked to the sample
// width. memcpy keeps host byte order, which matches libtiff's native order when writing.
void putSample(std::vector<uint8_t>& row, size_t index, double v, const PageSpec& s) {
    if (s.format == SAMPLEFORMAT_IEEEFP) {
        if (s.bits == 32) {
            const float f = float(v);
            std::memcpy(row.data() + index * 4, &f, 4);
        } else {
            std::memcpy(row.data() + index * 8, &v, 8);
        }
        return;
    }
    // For example, with 10 bits, v = 1030 becomes 1030 & 1023 = 6.
    const auto u = uint64_t(int64_t(v)) & ((uint64_t(1) << s.bits) - 1);
    if (s.bits == 16) {
        const auto w = uint16_t(u);
        std::memcpy(row.data() + index * 2, &w, 2);
    } else if (s.bits == 32) {
        const auto w = uint32_t(u);
        std::memcpy(row.data() + index * 4, &w, 4);
    } else if (s.bits == 8) {
        row[index] = uint8_t(u);
    } else {
        // Widths that are not whole bytes are packed from the top bit down. For 10 bits at index
        // 1, the sample fills bits 10 to 19, and its first bit is mask 0x20 of byte 1. Bits are
        // only ORed in, so the row must start zeroed.
        for (int i = 0; i < s.bits; ++i) {
            const size_t bit = index * s.bits + size_t(i);
            if ((u >> (s.bits - 1 - i)) & 1) row[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
        }
    }
}

// The page as a TIFF file's bytes.
std::vector<uint8_t> writeTiff(const PageSpec& s) {
    // One name per process: ctest runs the cases of this program side by side.
    const std::string path =
        (fs::path(::testing::TempDir()) / ("deep_fixture-" + std::to_string(getpid()) + ".tif"))
            .string();
    // Every tag is set before the first write, since libtiff fixes the layout when data starts.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, s.format);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, s.orientation);
    // The WebP codec is set to lossless, so the Compressions test can demand exact samples.
    if (s.compression == COMPRESSION_WEBP) TIFFSetField(tif, TIFFTAG_WEBP_LOSSLESS, 1);
    // A fourth sample is marked as unassociated alpha. The "alpha left out" case expects only the
    // three colour channels back.
    if (s.samples == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // With separate planes, each plane carries one sample per pixel and is written whole, one
    // after another. value then gets the plane number as its channel.
    const bool separate = s.planar == PLANARCONFIG_SEPARATE;
    const int planes = separate ? s.samples : 1;
    const int perPixel = separate ? 1 : s.samples;
    // Tiles are 16 x 16 and cover the page with overhang. A 37 x 21 page gives 3 tiles across and
    // 2 down, and pixels past the page edge are written as 0.
    if (s.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        // Bytes in one tile row, rounded up. For three 16-bit samples that is 16 * 3 * 16 = 768
        // bits, or 96 bytes.
        const size_t rowBytes = (size_t(16) * perPixel * s.bits + 7) / 8;
        for (int p = 0; p < planes; ++p)
            for (uint32_t ty = 0; ty < s.height; ty += 16)
                for (uint32_t tx = 0; tx < s.width; tx += 16) {
                    std::vector<uint8_t> tile(rowBytes * 16);
                    for (int r = 0; r < 16; ++r) {
                        std::vector<uint8_t> row(rowBytes);
                        for (int c = 0; c < 16; ++c)
                            for (int k = 0; k < perPixel; ++k) {
                                const int x = int(tx) + c, y = int(ty) + r;
                                const double v = x < int(s.width) && y < int(s.height)
                                                     ? s.value(x, y, separate ? p : k)
                                                     : 0.0;
                                putSample(row, size_t(c * perPixel + k), v, s);
                            }
                        std::memcpy(tile.data() + size_t(r) * rowBytes, row.data(), rowBytes);
                    }
                    // A tile is addressed by its top-left pixel, with the plane as the sample
                    // number.
                    TIFFWriteTile(tif, tile.data(), tx, ty, 0, uint16_t(p));
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16); // JPEG strips are whole blocks
        // For example, 13 pixels of one 10-bit sample is 130 bits, which rounds up to 17 bytes.
        const size_t rowBytes = (size_t(s.width) * perPixel * s.bits + 7) / 8;
        for (int p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < s.height; ++y) {
                std::vector<uint8_t> row(rowBytes);
                for (uint32_t x = 0; x < s.width; ++x)
                    for (int k = 0; k < perPixel; ++k)
                        putSample(row, size_t(x * perPixel + k),
                                  s.value(int(x), int(y), separate ? p : k), s);
                // Rows go out in increasing y within each plane, the order libtiff needs for
                // compressed strips. A negative return marks a failed write.
                EXPECT_GE(TIFFWriteScanline(tif, row.data(), y, uint16_t(p)), 0);
            }
    }
    // Closing writes the directory, so the file is complete before it is read back. It is then
    // deleted, and only its bytes are kept.
    TIFFClose(tif);
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    std::remove(path.c_str());
    return bytes;
}

// Decodes through the codec object: it reads the image from an in-memory stream, then copies the
// result into a Bitmap with AssignTo.
Bitmap readWithCodec(const std::vector<uint8_t>& data) {
    TTiffGraphic tiff;
    TMemoryStream stream(data.data(), data.size());
    tiff.ReadImage(stream, 1);
    Bitmap out;
    tiff.AssignTo(out);
    return out;
}

// Decodes through the imaging library with the "TIF" format name. On failure, the library status
// goes into the failed expectation and an empty Bitmap comes back. The pixels are copied out
// before the handle is closed.
Bitmap readWithLibrary(const std::vector<uint8_t>& data) {
    ImgInit();
    const HIMG h = ImgOpenMem(data.data(), data.size(), "TIF");
    EXPECT_NE(h, 0u) << ImgGetStatus();
    if (!h) return {};
    Bitmap out = *ImgPixels(h);
    ImgClose(h);
    return out;
}

using Reader = Bitmap (*)(const std::vector<uint8_t>&);
// Every fixture in this program is read by both readers in turn, and each reader's name goes into
// the trace.
const std::pair<const char*, Reader> kReaders[] = {{"codec", readWithCodec},
                                                   {"library", readWithLibrary}};

// One parameterised case: a page to write and the 8-bit value expected for each pixel and channel.
struct DeepCase {
    const char* name;
    PageSpec spec;
    std::function<int(int x, int y, int c)> expected; // 0..255 per channel (RGB)
};

// A 12-bit pattern, from 0 to 4095. At x = 1, y = 2, c = 0 it gives 37 + 22 = 59.
int ramp(int x, int y, int c) {
    return (x * 37 + y * 11 + c * 101) % 4096;
}
// Values from 0 to 1 in steps of 1/63. At x = 1, y = 1, c = 0 it gives 12/63.
double unit(int x, int y, int c) {
    return double((x * 7 + y * 5 + c * 3) % 64) / 63.0;
}

// The order here is the test parameter, so a case keeps its index only while earlier entries stay
// put.
std::vector<DeepCase> deepCases() {
    std::vector<DeepCase> cases;
    // The expected 8-bit value is the stored sample rescaled by 255 / (2^bits - 1) and rounded. At
    // 10 bits, x = 1, y = 2, c = 0: ramp 59 gives 944, and 944 * 255 / 1023 = 235.3, so 235.
    auto scaled = [](int bits) {
        return [bits](int x, int y, int c) {
            const double max = std::ldexp(1.0, bits) - 1;
            const double v = std::fmod(ramp(x, y, c) * 16.0 + c, max + 1);
            return int(std::lround(v * 255.0 / max));
        };
    };
    // Writes the same sample that scaled assumes. Multiplying by 16 spreads the ramp across 16
    // bits, and fmod wraps it into the sample range.
    auto value = [](int bits) {
        return [bits](int x, int y, int c) {
            return std::fmod(ramp(x, y, c) * 16.0 + c, std::ldexp(1.0, bits));
        };
    };
    for (int bits : {10, 12, 14, 16}) {
        PageSpec grey;
        grey.bits = uint16_t(bits);
        grey.value = value(bits);
        auto e = scaled(bits);
        // Grey pages have one channel, so every channel is compared with channel 0.
        cases.push_back({"grey", grey, [e](int x, int y, int) { return e(x, y, 0); }});
        PageSpec rgb = grey;
        rgb.samples = 3;
        rgb.photometric = PHOTOMETRIC_RGB;
        cases.push_back({"rgb", rgb, e});
    }
    PageSpec planes;
    planes.bits = 16;
    planes.samples = 3;
    planes.photometric = PHOTOMETRIC_RGB;
    planes.planar = PLANARCONFIG_SEPARATE;
    planes.value = value(16);
    cases.push_back({"rgb 16 in planes", planes, scaled(16)});
    // At 37 x 21 the page is not a multiple of the 16-pixel tile, so the edge tiles are partial.
    PageSpec tiled = planes;
    tiled.planar = PLANARCONFIG_CONTIG;
    tiled.tiled = true;
    tiled.width = 37;
    tiled.height = 21;
    cases.push_back({"rgb 16 tiled", tiled, scaled(16)});
    // Four contiguous 16-bit samples. Only the first three are expected in the result.
    PageSpec alpha = planes;
    alpha.samples = 4;
    alpha.planar = PLANARCONFIG_CONTIG;
    cases.push_back({"rgba 16, alpha left out", alpha, scaled(16)});
    // In min-is-white, 0 means white, so the expected value is inverted.
    PageSpec white;
    white.bits = 16;
    white.photometric = PHOTOMETRIC_MINISWHITE;
    white.value = value(16);
    cases.push_back(
        {"miniswhite 16", white, [e = scaled(16)](int x, int y, int) { return 255 - e(x, y, 0); }});

    PageSpec f32;
    f32.bits = 32;
    f32.format = SAMPLEFORMAT_IEEEFP;
    f32.value = unit;
    // At x = 1, y = 1: 12/63 * 255 = 48.6, which rounds to 49.
    auto fromUnit = [](int x, int y, int c) { return int(std::lround(unit(x, y, c) * 255)); };
    cases.push_back(
        {"float 0..1", f32, [fromUnit](int x, int y, int) { return fromUnit(x, y, 0); }});
    PageSpec f64 = f32;
    f64.bits = 64;
    f64.samples = 3;
    f64.photometric = PHOTOMETRIC_RGB;
    cases.push_back({"double rgb 0..1", f64, fromUnit});
    // Outside 0..1: the page's own minimum and maximum.
    PageSpec wide = f32;
    // Pixel (0,0) gives unit 0 and pixel (9,0) gives unit 1. So the page's minimum and maximum are
    // exactly -50 and 200, and scaling between them gives back the unit ramp.
    wide.value = [](int x, int y, int c) { return -50.0 + 250.0 * unit(x, y, c); };
    cases.push_back(
        {"float -50..200", wide, [fromUnit](int x, int y, int) { return fromUnit(x, y, 0); }});
    PageSpec zstd;
    zstd.bits = 16;
    zstd.value = value(16);
    // Skipped by the test below when this libtiff has no zstd.
    zstd.compression = COMPRESSION_ZSTD;
    cases.push_back(
        {"grey 16 zstd", zstd, [e = scaled(16)](int x, int y, int) { return e(x, y, 0); }});
    return cases;
}

} // namespace

// The parameter is an index into deepCases().
class DeepPages : public ::testing::TestWithParam<size_t> {};

TEST_P(DeepPages, BothReadersScaleTheSamplesTo8Bits) {
    // The list is rebuilt for each test and the case is picked by index.
    const DeepCase c = deepCases()[GetParam()];
    SCOPED_TRACE(c.name);
    if (!TIFFIsCODECConfigured(c.spec.compression)) GTEST_SKIP() << "codec not in libtiff";
    const std::vector<uint8_t> data = writeTiff(c.spec);
    for (const auto& [name, read] : kReaders) {
        SCOPED_TRACE(name);
        const Bitmap b = read(data);
        ASSERT_EQ(b.Width(), int(c.spec.width));
        ASSERT_EQ(b.Height(), int(c.spec.height));
        const bool grey = c.spec.samples == 1;
        // One-sample pages come back as 8-bit. Every other case, alpha included, comes back as
        // 24-bit.
        EXPECT_EQ(b.Depth(), grey ? 8 : 24);
        int worst = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const uint32_t p = b.PixelColor(x, y);
                // The packed colour is split into its three bytes, from bits 16 to 23 down to bits
                // 0 to 7.
                const int got[3] = {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
                for (int ch = 0; ch < 3; ++ch)
                    worst = std::max(worst, std::abs(got[ch] - c.expected(x, y, grey ? 0 : ch)));
            }
        // The library's 16-bit grey rows keep the high byte: one step apart at most.
        EXPECT_LE(worst, 1);
    }
}

// The number of cases is read once, when the suite is registered.
INSTANTIATE_TEST_SUITE_P(Layouts, DeepPages, ::testing::Range(size_t(0), deepCases().size()));

// 8-bit RGB in every compression libtiff here writes (and so decodes).
class Compressions : public ::testing::TestWithParam<uint16_t> {};

TEST_P(Compressions, AreReadByBothReaders) {
    const uint16_t compression = GetParam();
    if (!TIFFIsCODECConfigured(compression)) GTEST_SKIP() << "codec not in libtiff";
    PageSpec s;
    s.width = 24;
    s.height = 16;
    s.samples = 3;
    s.photometric = PHOTOMETRIC_RGB;
    s.compression = compression;
    // The largest value is 23 * 5 + 15 * 3 + 2 * 40 = 240, so every sample fits in 8 bits without
    // masking.
    s.value = [](int x, int y, int c) { return double(x * 5 + y * 3 + c * 40); };
    const std::vector<uint8_t> data = writeTiff(s);
    // JPEG is lossy, so it gets a margin. Every other compression must come back exactly.
    const int tolerance = compression == COMPRESSION_JPEG ? 24 : 0;
    for (const auto& [name, read] : kReaders) {
        SCOPED_TRACE(name);
        const Bitmap b = read(data);
        ASSERT_EQ(b.Width(), 24);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                const uint32_t p = b.PixelColor(x, y);
                // Only the first and third channels are checked.
                ASSERT_NEAR(int(p >> 16 & 255), int(s.value(x, y, 0)), tolerance) << x << "," << y;
                ASSERT_NEAR(int(p & 255), int(s.value(x, y, 2)), tolerance) << x << "," << y;
            }
    }
}

// Each compression that this libtiff lacks is skipped, not failed.
INSTANTIATE_TEST_SUITE_P(Libtiff, Compressions,
                         ::testing::Values(COMPRESSION_ZSTD, COMPRESSION_LZMA, COMPRESSION_WEBP,
                                           COMPRESSION_JPEG, COMPRESSION_ADOBE_DEFLATE,
                                           COMPRESSION_PACKBITS));

// Every layout is turned by the orientation tag, and the same way.
struct Layout {
    const char* name;
    uint16_t bits, samples, photometric;
};
// Covers 1-bit, 8-bit grey, palette, 8-bit RGB and 16-bit grey pages.
const Layout kLayouts[] = {
    {"bilevel", 1, 1, PHOTOMETRIC_MINISBLACK},  {"grey", 8, 1, PHOTOMETRIC_MINISBLACK},
    {"palette", 8, 1, PHOTOMETRIC_PALETTE},     {"rgb", 8, 3, PHOTOMETRIC_RGB},
    {"grey 16", 16, 1, PHOTOMETRIC_MINISBLACK},
};

TEST(Orientation, EveryLayoutIsTurnedAlikeByBothReaders) {
    for (const Layout& layout : kLayouts)
        for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(layout.name) + " orientation " + std::to_string(orientation));
            PageSpec s;
            s.width = 5;
            s.height = 3;
            s.bits = layout.bits;
            s.samples = layout.samples;
            s.photometric = layout.photometric;
            s.orientation = orientation;
            // One lit pixel at the stored top-left corner, one at its right.
            const double on = layout.bits == 16 ? 65535 : layout.bits == 1 ? 1 : 255;
            s.value = [on](int x, int y, int) { return (y == 0 && (x == 0 || x == 1)) ? on : 0; };
            std::vector<uint8_t> data;
            // Palette pages are written here because writeTiff sets no colour map.
            if (layout.photometric == PHOTOMETRIC_PALETTE) {
                // A grey ramp as the colour map.
                const std::string path = (fs::path(::testing::TempDir()) /
                                          ("orient_palette-" + std::to_string(getpid()) + ".tif"))
                                             .string();
                TIFF* tif = TIFFOpen(path.c_str(), "w");
                TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 5);
                TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 3);
                TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
                TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
                TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
                TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
                // i * 257 stretches an 8-bit index to 16 bits, so 255 becomes 65535. Using the
                // same table for all three channels makes the map grey.
                std::vector<uint16_t> map(256);
                for (int i = 0; i < 256; ++i)
                    map[size_t(i)] = uint16_t(i * 257);
                TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
                for (uint32_t y = 0; y < 3; ++y) {
                    uint8_t row[5] = {};
                    // Lights pixels 0 and 1 of the first row, as value does for the other layouts.
                    if (y == 0) row[0] = row[1] = 255;
                    TIFFWriteScanline(tif, row, y, 0);
                }
                TIFFClose(tif);
                data = ReadWholeFile(path);
            } else {
                data = writeTiff(s);
            }
            // Where the stored corner pixels belong once upright.
            Bitmap stored(5, 3, 24);
            stored.Fill(0);
            stored.ScanLine(0)[0] = stored.ScanLine(0)[3] = 255;
            const Bitmap upright = ApplyOrientation(stored, orientation);
            for (const auto& [name, read] : kReaders) {
                SCOPED_TRACE(name);
                const Bitmap b = read(data);
                // Orientations 5 to 8 swap the width and height, so a 5 x 3 page must come back 3
                // x 5.
                ASSERT_EQ(b.Width(), upright.Width());
                ASSERT_EQ(b.Height(), upright.Height());
                for (int y = 0; y < b.Height(); ++y)
                    for (int x = 0; x < b.Width(); ++x)
                        EXPECT_EQ((b.PixelColor(x, y) & 0xFF) > 127,
                                  (upright.PixelColor(x, y) & 0xFF) > 127)
                            << x << "," << y;
            }
        }
}

// Orientation 6 swaps the axes, so a 6 x 2 page stays 6 wide when turning is off and comes back 2
// wide when it is on. Both switches are global and are left on at the end.
TEST(Orientation, TurningCanBeSwitchedOff) {
    PageSpec s;
    s.width = 6;
    s.height = 2;
    s.orientation = 6;
    s.value = [](int x, int, int) { return x * 40.0; };
    const std::vector<uint8_t> data = writeTiff(s);
    TTiffGraphic::SetTurnByOrientation(false);
    ImgSetTurnByOrientation(false);
    for (const auto& [name, read] : kReaders) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read(data).Width(), 6);
    }
    TTiffGraphic::SetTurnByOrientation(true);
    ImgSetTurnByOrientation(true);
    for (const auto& [name, read] : kReaders) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read(data).Width(), 2);
    }
}

TEST(OrientationTag, MapsEachValueAsTheTagDefines) {
    // The stored 3 x 2 picture  a b c / d e f  seen upright, per value.
    const char* expected[9] = {"",         "abc/def",  "cba/fed",  "fed/cba", "def/abc",
                               "ad/be/cf", "da/eb/fc", "fc/eb/da", "cf/be/ad"};
    // Each byte of the 8-bit bitmap holds a letter, so the turned picture can be read back as
    // text.
    Bitmap stored(3, 2, 8);
    for (int i = 0; i < 6; ++i)
        stored.ScanLine(i / 3)[i % 3] = uint8_t('a' + i);
    for (int o = 1; o <= 8; ++o) {
        const Bitmap b = ApplyOrientation(stored, o);
        std::string text;
        for (int y = 0; y < b.Height(); ++y) {
            // A slash separates the rows, as in the expected strings. Entry 0 is never used, since
            // orientation values start at 1.
            if (y) text += '/';
            for (int x = 0; x < b.Width(); ++x)
                text += char(b.ScanLine(y)[x]);
        }
        EXPECT_EQ(text, expected[o]) << o;
    }
}

// Files from libtiff's own test set: old-style JPEG, LogLuv, 16-bit RGB
// against its PPM, float64 with a predictor.
TEST(LibtiffImages, OpenThroughTheLibrary) {
    const fs::path dir = fs::path(LUMARA_CORPORA_DIR) / "libtiff-test-images" / "images";
    // The corpus folder is optional, so the test skips rather than fails without it.
    if (!fs::exists(dir)) GTEST_SKIP() << "corpus missing";
    for (const char* name :
         {"ojpeg_chewey_subsamp21_multi_strip.tiff", "ojpeg_single_strip_no_rowsperstrip.tiff",
          "ojpeg_zackthecat_subsamp22_single_strip.tiff", "logluv-3c-16b.tiff",
          "test_float64_predictor2_le_lzw.tif", "test_float64_predictor2_be_lzw.tif",
          "minisblack-1c-16b.tiff", "webp_lossless_rgba_alpha_fully_opaque.tif"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> data = ReadWholeFile((dir / name).string());
        const Bitmap b = readWithLibrary(data);
        EXPECT_GT(b.Width(), 0);
        if (b.Width() < 8) continue; // the LogLuv sample is one pixel
        // A picture, not a blank page.
        uint32_t lo = 0xFFFFFFFF, hi = 0;
        // Sampling every third pixel of the low byte is enough to find the range.
        for (int y = 0; y < b.Height(); y += 3)
            for (int x = 0; x < b.Width(); x += 3) {
                const uint32_t p = b.PixelColor(x, y) & 0xFF;
                lo = std::min(lo, p);
                hi = std::max(hi, p);
            }
        EXPECT_GT(hi - lo, 16u);
    }
    const std::vector<uint8_t> rgb16 = ReadWholeFile((dir / "rgb-3c-16b.tiff").string());
    const std::vector<uint8_t> ppm = ReadWholeFile((dir / "rgb-3c-16b.ppm").string());
    // The PPM: "P6", a comment, "157 151", "65535", big-endian 16-bit samples.
    // Header fields and comment lines, then one whitespace byte.
    size_t at = 2;
    // Counts the width, height and maximum value. Comment lines are skipped without counting, and
    // at starts just past "P6".
    for (int fields = 0; fields < 3;) {
        while (std::isspace(ppm[at]))
            ++at;
        if (ppm[at] == '#') {
            while (ppm[at] != '\n')
                ++at;
            continue;
        }
        while (!std::isspace(ppm[at]))
            ++at;
        ++fields;
    }
    // Steps over the single whitespace byte after the maximum value, so at is the first sample.
    ++at;
    for (const auto& [name, read] : kReaders) {
        SCOPED_TRACE(name);
        const Bitmap b = read(rgb16);
        ASSERT_EQ(b.Width(), 157);
        int worst = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                // Each pixel is three big-endian 16-bit samples, 6 bytes, and red comes first.
                const size_t i = at + (size_t(y) * 157 + size_t(x)) * 6;
                const int r16 = ppm[i] << 8 | ppm[i + 1];
                // For example, 32768 * 255 / 65535 = 127.5, which rounds to 128.
                const int r8 = int(std::lround(r16 * 255.0 / 65535.0));
                worst = std::max(worst, std::abs(int(b.PixelColor(x, y) >> 16 & 255) - r8));
            }
        EXPECT_LE(worst, 1);
    }
}
