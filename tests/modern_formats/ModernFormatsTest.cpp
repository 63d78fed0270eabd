// HEIC, AVIF and JPEG XL through the imaging library, and the AVIF, JPEG XL
// and WebP writers. Fixtures are made by the codecs' own tools from a picture
// written here; the program's decode is compared with the tools' decoders.

#include "../support/PixelDifference.h"
#include "codecs/heif/HeifCodec.h"
#include "codecs/imglib/ImgLib.h"
#include "codecs/jxl/JxlCodec.h"
#include "codecs/model/Stream.h"
#include "document/ImageWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

// Asks the shell whether the tool is on the PATH. A nonzero status from `command -v` counts as
// absent, and the tests then skip, or leave out the tool's check, rather than fail.
bool haveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Output and errors are discarded and only the exit status is kept. A failing tool therefore shows
// up as a false assertion without the tool's own message.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Smooth colour ramps: what lossy coders keep well.
Bitmap ramps(int width, int height) {
    // Red rises from left to right, green rises from top to bottom, and blue stays near 128.
    Bitmap b(width, height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // Dividing by width - 1 makes the last column reach 255. For width 96, x 95 gives
            // 95*255/95 = 255 and x 48 gives 12240/95 = 128.
            row[3 * x + 0] = uint8_t(x * 255 / (width - 1));
            row[3 * x + 1] = uint8_t(y * 255 / (height - 1));
            // For 96 x 64, (x - y)/4 runs from -63/4 = -15 to 95/4 = 23, so blue stays in 113..151
            // and never wraps.
            row[3 * x + 2] = uint8_t(128 + (x - y) / 4);
        }
    }
    return b;
}

class ModernFormats : public ::testing::Test {
  protected:
    void SetUp() override {
        // The library is initialised before every test, since each one opens or writes files
        // through it.
        ImgInit();
        // The folder name joins the run's random seed and the test's name, so tests in one run do
        // not share files.
        dir_ = fs::path(::testing::TempDir()) /
               ("modern_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // Each test may change library-wide settings (pixel limit, turning by orientation). These are
    // put back so the next test starts from the same state. The error_code form keeps a failed
    // removal from throwing.
    void TearDown() override {
        ImgSetMaxImagePixels(0);
        ImgSetTurnByOrientation(true);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Writes the picture as PNG through the program's own writer and returns the path, for use as
    // encoder input.
    std::string source(const Bitmap& b, const std::string& name = "source.png") const {
        WriteImageFile(b, path(name), stPng);
        return path(name);
    }
    // A binary PPM: sRGB with no gamma note.
    std::string ppm(const Bitmap& b) const {
        // The header is "P6", then width and height, then 255, followed by raw RGB bytes row by
        // row with no gamma chunk.
        std::ofstream out(path("source.ppm"), std::ios::binary);
        out << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const uint32_t c = b.PixelColor(x, y);
                // PixelColor is read as 0xRRGGBB: shift 16 gives red, shift 8 gives green, and the
                // low byte gives blue. char() keeps just the low byte of each.
                out.put(char(c >> 16)).put(char(c >> 8)).put(char(c));
            }
        return path("source.ppm");
    }
    fs::path dir_;
};

// Closes its handle when it leaves scope, so a failing ASSERT that returns early still closes it.
// pixels() dereferences without a check, so it is only called after the handle was asserted
// nonzero.
struct Opened {
    HIMG handle = 0;
    ~Opened() { ImgClose(handle); }
    const Bitmap& pixels() const { return *ImgPixels(handle); }
};

// Largest difference of any channel between two pictures of the same size.
int maxDifference(const Bitmap& a, const Bitmap& b) {
    // Loops over a's size only, so b must be at least as large.
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const uint32_t p = a.PixelColor(x, y), q = b.PixelColor(x, y);
            // Shifts 0, 8 and 16 cover the three colour bytes; anything above bit 23 is ignored.
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(int(p >> shift & 255) - int(q >> shift & 255)));
        }
    return worst;
}

// A file made by an encoder and decoded by its sibling tool.
struct ToolCase {
    const char* name;
    const char* encoder;
    const char* encode; // {in} {out}
    const char* decoder;
    const char* decode; // {in} {out}
    const char* extension;
    bool ppmSource = false; // cjxl takes a PNG's gAMA as the file's transfer curve
};

// Each row gives an encoder and its command, the matching decoder and its command, and the file
// extension. The two JPEG XL rows feed a PPM instead of a PNG.
const ToolCase kToolCases[] = {
    {"heic", "heif-enc", "heif-enc -q 90 -o {out} {in}", "heif-convert", "heif-convert {in} {out}",
     "heic"},
    // AVIF is read through libavif: its own decoder is the reference.
    {"avif_heif", "heif-enc", "heif-enc -A -q 90 -o {out} {in}", "avifdec", "avifdec {in} {out}",
     "avif"},
    {"avif", "avifenc", "avifenc -s 8 {in} {out}", "avifdec", "avifdec {in} {out}", "avif"},
    {"jxl_lossy", "cjxl", "cjxl -d 1 {in} {out}", "djxl", "djxl {in} {out}", "jxl", true},
    {"jxl_lossless", "cjxl", "cjxl -d 0 {in} {out}", "djxl", "djxl {in} {out}", "jxl", true},
};

// Replaces the first {in} and then the first {out}. A template lacking either makes find return
// npos, and replace then throws std::out_of_range.
std::string fill(std::string text, const std::string& in, const std::string& out) {
    text.replace(text.find("{in}"), 4, in);
    text.replace(text.find("{out}"), 5, out);
    return text;
}

} // namespace

class ToolFixtures : public ModernFormats, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolFixtures, DecodesAsTheEncodersOwnDecoder) {
    const ToolCase& c = GetParam();
    if (!haveTool(c.encoder) || !haveTool(c.decoder)) GTEST_SKIP() << c.encoder << " missing";
    const Bitmap picture = ramps(96, 64);
    // cjxl gets the PPM so that a PNG gAMA chunk cannot change the transfer curve it encodes.
    const std::string in = c.ppmSource ? ppm(picture) : source(picture);
    const std::string file = path(std::string("picture.") + c.extension);
    const std::string reference = path("reference.png");
    // The encoder makes the test file, and its sibling decoder turns it into reference.png for the
    // comparison below.
    ASSERT_TRUE(run(fill(c.encode, in, file)));
    ASSERT_TRUE(run(fill(c.decode, file, reference)));

    Opened ours{ImgOpenSolo(file, 0)};
    ASSERT_NE(ours.handle, 0u) << ImgGetStatus();
    Opened theirs{ImgOpenSolo(reference, 0)};
    ASSERT_NE(theirs.handle, 0u) << ImgGetStatus();
    ASSERT_EQ(ours.pixels().Width(), 96);
    ASSERT_EQ(ours.pixels().Height(), 64);
    // At most 2 per channel from the tool's decode allows rounding differences between decoders.
    // The mean check below then compares against the source with a looser lossy tolerance.
    EXPECT_LE(maxDifference(ours.pixels(), theirs.pixels()), 2);
    // And it is the picture that went in.
    EXPECT_LT(meanDifference(ours.pixels(), picture), 4.0);
}

// Names each instance by its case, e.g. Encoders/ToolFixtures.DecodesAsTheEncodersOwnDecoder/heic.
INSTANTIATE_TEST_SUITE_P(Encoders, ToolFixtures, ::testing::ValuesIn(kToolCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModernFormats, EveryPictureOfAHeifFileIsAPage) {
    if (!haveTool("heif-enc")) GTEST_SKIP() << "heif-enc missing";
    Bitmap second = ramps(40, 30);
    // The second picture is a different size and one solid colour, so reading the wrong page fails
    // both the size and the colour checks.
    second.Fill(0x2040C0);
    const std::string a = source(ramps(64, 48), "a.png");
    const std::string b = source(second, "b.png");
    const std::string file = path("two.heic");
    // heif-enc given two inputs stores both pictures in one file.
    ASSERT_TRUE(run("heif-enc -q 90 -o " + file + " " + a + " " + b));
    Opened opened{ImgOpenSolo(file, 0)};
    ASSERT_NE(opened.handle, 0u) << ImgGetStatus();
    int pages = 0;
    // The first page is current after opening, hence the 64 width. ImgSetPage(…, 1) then moves to
    // the second picture, counting from zero.
    ASSERT_TRUE(ImgPageCount(opened.handle, &pages));
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(opened.pixels().Width(), 64);
    ASSERT_TRUE(ImgSetPage(opened.handle, 1));
    // The pixels are fetched again after the page change rather than reusing the first page's
    // reference.
    const Bitmap& page = *ImgPixels(opened.handle);
    EXPECT_EQ(page.Width(), 40);
    EXPECT_EQ(page.Height(), 30);
    const uint32_t centre = page.PixelColor(20, 15);
    // Red should be near 0x20 = 32 and blue near 0xC0 = 192, with 6 levels allowed for lossy
    // quality 90.
    EXPECT_NEAR(int(centre >> 16 & 255), 0x20, 6);
    EXPECT_NEAR(int(centre & 255), 0xC0, 6);
}

// What the Save As types write opens again, as the picture that was saved.
struct WriterCase {
    const char* name;
    int type;
    int quality;
    double meanError;    // at most
    const char* checker; // the codec's own decoder, when present: {in} {out}
};

// Quality 100 for JPEG XL is expected to be lossless, so its allowed mean error is exactly 0.0.
const WriterCase kWriterCases[] = {
    {"avif", stAvif, 90, 3.0, "avifdec {in} {out}"},
    {"jxl", stJxl, 90, 3.0, "djxl {in} {out}"},
    {"jxl_lossless", stJxl, 100, 0.0, "djxl {in} {out}"},
    {"webp", stWebp, 90, 3.0, "dwebp {in} -o {out}"},
};

class Writers : public ModernFormats, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(Writers, WhatIsSavedOpensAgain) {
    const WriterCase& c = GetParam();
    const Bitmap picture = ramps(80, 50);
    // The name carries no format extension; the format written comes only from c.type.
    const std::string file = path("saved.out");
    SaveOptions options;
    options.CompressQuality = c.quality;
    WriteImageFile(picture, file, c.type, options);
    Opened opened{ImgOpenSolo(file, 0)};
    ASSERT_NE(opened.handle, 0u) << ImgGetStatus();
    ASSERT_EQ(opened.pixels().Width(), 80);
    ASSERT_EQ(opened.pixels().Height(), 50);
    EXPECT_LE(meanDifference(opened.pixels(), picture), c.meanError);

    // The tool name is the checker text up to its first space, e.g. "dwebp {in} -o {out}" gives
    // "dwebp". Without that tool the test ends after the program's own round trip.
    const std::string tool = std::string(c.checker).substr(0, std::string(c.checker).find(' '));
    if (!haveTool(tool)) return;
    const std::string reference = path("reference.png");
    ASSERT_TRUE(run(fill(c.checker, file, reference)));
    Opened theirs{ImgOpenSolo(reference, 0)};
    ASSERT_NE(theirs.handle, 0u) << ImgGetStatus();
    EXPECT_LE(maxDifference(opened.pixels(), theirs.pixels()), 2);
}

INSTANTIATE_TEST_SUITE_P(SaveAsTypes, Writers, ::testing::ValuesIn(kWriterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModernFormats, LowerQualityMakesSmallerFiles) {
    const Bitmap picture = ramps(128, 96);
    for (int type : {int(stAvif), int(stJxl), int(stWebp)}) {
        // Labels any failure with the numeric save type, since the loop body is shared.
        SCOPED_TRACE(type);
        SaveOptions low, high;
        low.CompressQuality = 20;
        high.CompressQuality = 95;
        // The same two paths are overwritten for every type, so only one pair of files exists at a
        // time.
        WriteImageFile(picture, path("low"), type, low);
        WriteImageFile(picture, path("high"), type, high);
        EXPECT_LT(fs::file_size(path("low")), fs::file_size(path("high")));
    }
}

// Damaged and hostile files: refused with the reason, never a crash.
TEST_F(ModernFormats, DamagedFilesAreRefusedWithTheReason) {
    const Bitmap picture = ramps(64, 48);
    for (int type : {int(stAvif), int(stJxl)}) {
        SCOPED_TRACE(type);
        WriteImageFile(picture, path("good"), type);
        const std::vector<uint8_t> good = ReadWholeFile(path("good"));
        // Cut at several places, and with the data after the headers spoiled.
        for (size_t keep : {size_t(16), good.size() / 3, good.size() - 8}) {
            SCOPED_TRACE(keep);
            const HIMG h = ImgOpenMem(good.data(), keep, nullptr);
            if (h) {
                ImgClose(h);
                // Opening a cut file is allowed, since a codec may show the part it has. Only a
                // refusal is checked, and it must leave a message.
                continue; // a codec may show what it has
            }
            EXPECT_FALSE(ImgGetStatus().empty());
        }
        std::vector<uint8_t> spoiled = good;
        // The first half, with the headers, is left intact. Every later byte becomes i*37
        // truncated to a byte, e.g. i = 100 gives 3700 - 14*256 = 116.
        for (size_t i = spoiled.size() / 2; i < spoiled.size(); ++i)
            spoiled[i] = uint8_t(i * 37);
        const HIMG h = ImgOpenMem(spoiled.data(), spoiled.size(), nullptr);
        // A spoiled file that still opens is accepted. A refusal must report the "Corrupt image
        // data: " reason.
        if (h == 0) {
            EXPECT_NE(ImgGetStatus().find("Corrupt image data: "), std::string::npos)
                << ImgGetStatus();
        }
        ImgClose(h);
    }
}

TEST_F(ModernFormats, PicturesAboveThePixelLimitAreRefusedBeforeDecoding) {
    const Bitmap picture = ramps(200, 100);
    for (int type : {int(stAvif), int(stJxl)}) {
        SCOPED_TRACE(type);
        WriteImageFile(picture, path("big"), type);
        // With a limit of 200*100 - 1 = 19999 the 20000-pixel picture is refused. At exactly 20000
        // it opens, so the limit counts as allowed.
        ImgSetMaxImagePixels(200 * 100 - 1);
        EXPECT_EQ(ImgOpenSolo(path("big"), 0), 0u);
        EXPECT_FALSE(ImgGetStatus().empty());
        ImgSetMaxImagePixels(200 * 100);
        const HIMG h = ImgOpenSolo(path("big"), 0);
        EXPECT_NE(h, 0u) << ImgGetStatus();
        ImgClose(h);
        // Reset to 0 inside the loop so the next type's write and open are not held back by the
        // limit.
        ImgSetMaxImagePixels(0);
    }
}

TEST(ModernSignatures, TellHeifAndJxlFromOtherFiles) {
    struct Case {
        std::string bytes;
        bool heif, jxl;
    };
    using namespace std::string_literals;
    // The s suffix makes std::string keep the embedded zero bytes, which a plain string literal
    // would end at.
    const Case cases[] = {
        {"\0\0\0\x18"
         "ftypheic\0\0\0\0mif1heic"s,
         true, false},
        {"\0\0\0\x18"
         "ftypavif\0\0\0\0mif1miaf"s,
         true, false},
        {"\0\0\0\x18"
         "ftypmp42\0\0\0\0isommp42"s,
         false, false},
        {"\0\0\0\x14"
         "ftypisom\0\0\0\0avif"s,
         true, false},
        {"\xFF\x0A\xFA\x7F\x01\x90\x08"s, false, true},
        {"\0\0\0\x0CJXL \r\n\x87\n\0\0\0\0"s, false, true},
        {"\xFF\xD8\xFF\xE0"s, false, false},
        {""s, false, false},
    };
    for (const Case& c : cases) {
        // The size is passed on its own because the bytes include zeros. The empty case therefore
        // checks both detectors with a length of 0.
        const auto* d = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(heif::LooksLikeHeif(d, c.bytes.size()), c.heif) << c.bytes;
        EXPECT_EQ(jxl::LooksLikeJxl(d, c.bytes.size()), c.jxl) << c.bytes;
    }
}
