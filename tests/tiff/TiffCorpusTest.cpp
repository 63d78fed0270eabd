// libtiff's own test pictures: each one is read and matches libtiff's RGBA
// decode, or is refused with a message; none crashes, loops or prints.

#include "TiffTestUtil.h"
#include "codecs/model/Exceptions.h"
#include "codecs/model/Palettes.h"
#include "codecs/tiff/TTiffGraphic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

const fs::path kImages = fs::path(LUMARA_CORPORA_DIR) / "libtiff-test-images" / "images";

// The match is exact and case-sensitive, so a file ending in ".TIF" or ".tiff.bak" is not
// collected.
bool isTiff(const fs::path& p) {
    const auto ext = p.extension().string();
    return ext == ".tif" || ext == ".tiff";
}

// What each picture must give: "" = read, anything else = that message.
const std::map<std::string, std::string> kExpected = {
    {"minisblack-1c-8b.tiff", ""},
    {"miniswhite-1c-1b.tiff", ""},
    {"palette-1c-1b.tiff", ""},
    {"palette-1c-4b.tiff", ""},
    {"palette-1c-8b.tiff", ""},
    {"rgb-3c-8b.tiff", ""},
    {"rgb-3c-16b.tiff", ""},
    {"testfax4.tiff", ""},
    {"quad-tile.jpg.tiff", ""},
    {"deflate-last-strip-extra-data.tiff", ""},
    {"minisblack-1c-16b.tiff", ""},
    {"minisblack-2c-8b-alpha.tiff", ""},
    // Compressions libtiff decodes are read whatever this codec writes.
    {"logluv-3c-16b.tiff", ""},
    {"webp_lossless_rgba_alpha_fully_opaque.tif", ""},
    {"ojpeg_chewey_subsamp21_multi_strip.tiff", ""},
    // libtiff 4.5's fax decoder itself fails on these two
    {"testfax3_bug54_1dnoEOL.tif", "ETiffError TIFFReadScanline"},
    {"testfax3_bug_513.tiff",
     "ETiffError TIFFReadScanline: Fax3Decode1D: Buffer overflow at line 0 of strip 0"},
    {"quad-lzw-compat.tiff", "LZW not supported"},
    {"lzw-single-strip.tiff", "LZW not supported"},
};

} // namespace

// Each picture goes through three separate calls: a header probe, an image count, and a full read
// of page 1. Pictures named in kExpected must give exactly the listed message. Any other picture
// only needs a non-empty message if it is refused.
TEST(TiffCorpus, EveryPictureIsReadOrRefusedWithAMessage) {
    if (!fs::is_directory(kImages)) GTEST_SKIP() << "libtiff pictures not present at " << kImages;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(kImages))
        if (isTiff(e.path())) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    // Requiring at least 30 files makes a partly copied directory fail instead of passing with few
    // checks.
    ASSERT_GE(files.size(), 30u);
    int read = 0;
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        const auto data = tifftest::readFile(path.string());
        // Capture starts before any codec call, so anything the codec or libtiff writes to stderr
        // for this picture shows up in the check below.
        testing::internal::CaptureStderr();

        TTiffGraphic probe;
        try {
            // The probe results are not compared; a probe only has to return or throw an exception
            // with text.
            probe.ReadFileHeader(path.string(), -1);
        } catch (const lumara::Exception& e) {
            EXPECT_STRNE(e.what(), "");
        }
        try {
            TMemoryStream s(data.data(), data.size());
            EXPECT_GE(probe.GetImageCount(s), 1);
        } catch (const lumara::Exception& e) {
            EXPECT_STRNE(e.what(), "");
        }

        // A fresh object is used so nothing the probe left behind can affect the real read.
        TTiffGraphic tiff;
        std::string message;
        try {
            TMemoryStream s(data.data(), data.size());
            tiff.ReadImage(s, 1);
        } catch (const lumara::Exception& e) {
            message = e.what();
            EXPECT_NE(message, "");
        }
        // This runs before the refused branch continues, so every CaptureStderr is paired with one
        // GetCapturedStderr, including for refused pictures.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        const auto expected = kExpected.find(name);
        if (expected != kExpected.end()) {
            EXPECT_EQ(message, expected->second);
        }
        // A refused picture has no pixels, so the libtiff comparison below is skipped for it.
        if (!message.empty()) {
            std::printf("  %-45s refused: %s\n", name.c_str(), message.c_str());
            continue;
        }
        ++read;
        std::printf("  %-45s read: %dx%d %s\n", name.c_str(), tiff.GetWidth(), tiff.GetHeight(),
                    ImageFormatText(tiff.ImageFormat()));

        // Whatever is read must be what libtiff's RGBA reader sees (up to
        // the rounding of 16-bit colour maps).
        uint32_t w = 0, h = 0;
        const auto ref = tifftest::libtiffRgba(data, w, h);
        // An empty reference means libtiff's RGBA reader gave nothing back, so there is nothing to
        // compare.
        if (ref.empty()) continue;
        ASSERT_EQ(tiff.GetWidth(), int(w));
        ASSERT_EQ(tiff.GetHeight(), int(h));
        int worst = 0;
        for (int y = 0; y < int(h); ++y)
            for (int x = 0; x < int(w); ++x) {
                // The reference is row-major, so with w = 100 the pixel (3, 2) is at index 2 * 100
                // + 3 = 203.
                const uint32_t a = tiff.GetPixel(x, y), b = ref[size_t(y) * w + size_t(x)];
                // worst keeps the largest absolute difference in any single channel over the whole
                // image. Alpha is not part of this comparison.
                worst =
                    std::max({worst, std::abs(RedOf(a) - RedOf(b)),
                              std::abs(GreenOf(a) - GreenOf(b)), std::abs(BlueOf(a) - BlueOf(b))});
            }
        // A tolerance of 1 allows a 16-bit colour map entry to be rounded either way when it
        // becomes 8 bits.
        EXPECT_LE(worst, 1);
    }
    // At least 10 pictures must actually be read, so a codec that refuses everything cannot pass.
    EXPECT_GE(read, 10);
}

// These two pictures must match, pixel for pixel, the "o-" copies in the sibling refs directory,
// both decoded by libtiff's RGBA reader.
TEST(TiffCorpus, FaxPicturesMatchLibtiffsReencodedCopies) {
    const fs::path refs = kImages.parent_path() / "refs";
    if (!fs::is_directory(refs)) GTEST_SKIP() << "libtiff references not present";
    for (const char* name : {"testfax4.tiff", "deflate-last-strip-extra-data.tiff"}) {
        SCOPED_TRACE(name);
        const auto ref = tifftest::readFile((refs / (std::string("o-") + name)).string());
        uint32_t w = 0, h = 0;
        const auto expected = tifftest::libtiffRgba(ref, w, h);
        ASSERT_FALSE(expected.empty());
        const auto data = tifftest::readFile((kImages / name).string());
        TTiffGraphic tiff;
        TMemoryStream s(data.data(), data.size());
        try {
            tiff.ReadImage(s, 1);
        } catch (const lumara::Exception& e) {
            ADD_FAILURE() << e.what();
            // Skipping to the next picture keeps the size checks from running on an image that was
            // never read.
            continue;
        }
        ASSERT_EQ(tiff.GetWidth(), int(w));
        ASSERT_EQ(tiff.GetHeight(), int(h));
        int differing = 0;
        for (int y = 0; y < int(h); ++y)
            for (int x = 0; x < int(w); ++x)
                if (tiff.GetPixel(x, y) != expected[size_t(y) * w + size_t(x)]) ++differing;
        // Whole packed pixels are compared, so any channel that differs counts.
        EXPECT_EQ(differing, 0);
    }
}

// These files have directory chains that point back to earlier directories. The test passes as
// long as every call returns or throws with a message, rather than hanging.
TEST(TiffCorpus, DirectoryLoopsEnd) {
    if (!fs::is_directory(kImages)) GTEST_SKIP();
    for (const char* name : {"test_ifd_loop_to_self.tif", "test_ifd_loop_to_first.tif",
                             "test_ifd_loop_subifd.tif", "test_two_ifds.tif"}) {
        SCOPED_TRACE(name);
        const auto data = tifftest::readFile((kImages / name).string());
        TTiffGraphic tiff;
        TMemoryStream s(data.data(), data.size());
        int count = 0;
        try {
            // An exception is swallowed here, which leaves count at 0 so the check below fails.
            count = tiff.GetImageCount(s);
        } catch (const lumara::Exception&) {
        }
        EXPECT_GE(count, 1);
        // Pages 1 to 3 are requested whatever count says, so the reader must stop cleanly when
        // asked for a page past the end of the loop.
        for (int page = 1; page <= 3; ++page) {
            try {
                // Each page read gets a new stream, so every read starts from the beginning of the
                // data.
                TMemoryStream p(data.data(), data.size());
                tiff.ReadImage(p, page);
            } catch (const lumara::Exception& e) {
                EXPECT_STRNE(e.what(), "");
            }
        }
    }
}
