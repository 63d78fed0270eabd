// The public TIFF and GIF test pictures: every file opens with sane pages or
// fails with a status text; where the suites hold expected pixels, the pages
// must match them.
#include "OpenTestSupport.h"

#include "codecs/model/Stream.h"

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace lumara::test {
namespace {

// The corpora root is fixed at build time through LUMARA_CORPORA_DIR. Each test skips itself when
// its subfolder is absent, so a build without the corpora still passes.
const std::string kCorpora = LUMARA_CORPORA_DIR;
const std::string kTiffDir = kCorpora + "/libtiff-test-images";
const std::string kGifDir = kCorpora + "/gif-test-suite/gifs";

// The status must begin with one of the three prefixes; rfind(prefix, 0) == 0 only looks for a
// match at position 0, so it works as a starts-with test. Any other text fails the caller's
// expectation, and so does an empty status.
bool knownFailure(const std::string& status) {
    for (const char* prefix :
         {"Corrupt image data: ", "Unsupported file format", "Image too large"})
        if (status.rfind(prefix, 0) == 0) return true;
    return false;
}

// The fixture adds nothing to OpenTest; it only gathers these tests under their own name.
class CorporaTest : public OpenTest {};

// Adds to the caller's counters without resetting them: opened counts handles returned, and failed
// collects bare file names, so two refused files of the same name in different subfolders count
// once. For an opened file, each page must either be selectable or fail with a known status. A
// selected page must report a size from 1 to 20000 and a depth of 1, 4, 8 or 24.
void openEveryFile(const std::string& dir, int& opened, std::set<std::string>& failed) {
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        if (!item.is_regular_file()) continue;
        const std::string path = item.path().string();
        // Puts the path into every failure reported below, so a failure names its file.
        SCOPED_TRACE(path);
        const HIMG image = ImgOpenSolo(path, 0);
        // A zero handle is a refused file; the refusal passes only if its status is a known one.
        if (image == 0) {
            EXPECT_TRUE(knownFailure(ImgGetStatus())) << ImgGetStatus();
            failed.insert(item.path().filename().string());
            continue;
        }
        ++opened;
        int count = 0;
        // ASSERT_TRUE returns from openEveryFile itself, so after this failure no further file in
        // the folder is tried.
        ASSERT_TRUE(ImgPageCount(image, &count));
        EXPECT_GT(count, 0);
        EXPECT_LE(count, 100);
        for (int page = 0; page < count; ++page) {
            // A page that cannot be selected is tolerated if its status is known, and its header
            // goes unchecked.
            if (!ImgSetPage(image, page)) {
                EXPECT_TRUE(knownFailure(ImgGetStatus())) << ImgGetStatus();
                continue;
            }
            BitmapInfoHeader info;
            ASSERT_TRUE(ImgGetInfoStruct(image, &info));
            EXPECT_GT(info.biWidth, 0);
            EXPECT_GT(info.biHeight, 0);
            EXPECT_LE(info.biWidth, 20000);
            EXPECT_LE(info.biHeight, 20000);
            // Only these four depths pass; a page coming out at 16 or 32 bits fails here.
            EXPECT_TRUE(info.biBitCount == 1 || info.biBitCount == 4 || info.biBitCount == 8 ||
                        info.biBitCount == 24);
        }
        ImgClose(image);
    }
}

TEST_F(CorporaTest, EveryTiffTestPictureOpensOrFailsWithAStatus) {
    if (!fs::exists(kTiffDir)) GTEST_SKIP() << kTiffDir << " is not there";
    int opened = 0;
    std::set<std::string> failed;
    openEveryFile(kTiffDir, opened, failed);
    // Only .tif and .tiff names are compared, so refused files with other extensions in the corpus
    // do not disturb the expected set.
    std::set<std::string> failedTiffs;
    for (const std::string& name : failed)
        if (name.ends_with(".tif") || name.ends_with(".tiff")) failedTiffs.insert(name);
    // Our libtiff reports an overflow in the damaged G3 stream of this one
    // (the 64-bit float pictures open: their samples are mapped to 8 bits).
    const std::set<std::string> expected = {"testfax3_bug_513.tiff"};
    // Comparing whole sets fails both when a new picture is refused and when the listed one starts
    // to open.
    EXPECT_EQ(failedTiffs, expected);
    // The lower bound keeps an empty or wrongly placed folder from passing with nothing opened.
    EXPECT_GE(opened, 30);
}

TEST_F(CorporaTest, EveryGifTestPictureOpensOrFailsWithAStatus) {
    if (!fs::exists(kGifDir)) GTEST_SKIP() << kGifDir << " is not there";
    int opened = 0;
    std::set<std::string> failed;
    openEveryFile(kGifDir, opened, failed);
    // No file below the GIF folder may be refused, PNG frames included.
    EXPECT_TRUE(failed.empty());
    EXPECT_GE(opened, 13 + 46); // the GIFs and their PNG reference frames
}

// ---- expected pixels

struct Reference {
    // A width of 0 marks a reference that could not be read. rgb and alpha are row-major with
    // width times height entries.
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB
    std::vector<uint8_t> alpha; // 255 where the reference is opaque
};

// Binary PGM, PBM and PPM (maxval 255 or 65535).
Reference readNetpbm(const std::string& path) {
    // pos is shared by the token lambda and the sample reads: the header is tokenised first, then
    // samples are read at fixed offsets from where the header ended. data.at throws
    // std::out_of_range on a short file rather than reading past its end.
    const Bytes data = ReadWholeFile(path);
    size_t pos = 0;
    // Returns the next run of non-space bytes, skipping '#' comments up to their newline. At the
    // end of the data it returns what it has, possibly empty, and atoi of an empty token gives 0.
    auto token = [&]() {
        std::string t;
        while (pos < data.size()) {
            const char c = char(data[pos]);
            if (c == '#') {
                while (pos < data.size() && data[pos] != '\n')
                    ++pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                if (!t.empty()) break;
                ++pos;
            } else {
                t += c;
                ++pos;
            }
        }
        return t;
    };
    // Any magic other than P4 or P5 is read as three samples per pixel.
    const std::string magic = token();
    Reference r;
    r.width = std::atoi(token().c_str());
    r.height = std::atoi(token().c_str());
    // P4 has no maxval token; using 1 keeps the sample width at one byte.
    const int maxval = magic == "P4" ? 1 : std::atoi(token().c_str());
    // token() stopped on the white-space byte after the last header token, so stepping over that
    // one byte lands on the first sample.
    ++pos; // the single white space before the samples
    const size_t n = size_t(r.width) * size_t(r.height);
    r.rgb.resize(n);
    r.alpha.assign(n, 255);
    // Samples take two big-endian bytes when maxval exceeds 255.
    const int bytes = maxval > 255 ? 2 : 1;
    // 16-bit samples are scaled to 0..255 with truncation. For example, 65535 gives 255, and 32768
    // gives 8355840 / 65535 = 127.
    auto sample = [&](size_t at) {
        return bytes == 2 ? (data.at(at) * 256 + data.at(at + 1)) * 255 / 65535 : int(data.at(at));
    };
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const size_t i = size_t(y) * size_t(r.width) + size_t(x);
            if (magic == "P4") {
                // PBM rows are padded to whole bytes, most significant bit first. For a width of
                // 10, rowBytes is 2, and pixel x = 9 is bit 6 (7 - 9 % 8) of byte 1.
                const size_t rowBytes = (size_t(r.width) + 7) / 8;
                const int bit =
                    (data.at(pos + size_t(y) * rowBytes + size_t(x) / 8) >> (7 - x % 8)) & 1;
                r.rgb[i] = bit ? 0x000000 : 0xFFFFFF; // 1 is black
            } else if (magic == "P5") {
                // In P5, pixel i starts at pos + i * bytes.
                const int v = sample(pos + i * size_t(bytes));
                r.rgb[i] = MakeColor(v, v, v);
            } else {
                // In P6, red comes first, then green and blue. For example, pixel 2 of a 16-bit
                // file starts at pos + 12.
                const size_t at = pos + i * 3 * size_t(bytes);
                r.rgb[i] = MakeColor(sample(at), sample(at + size_t(bytes)),
                                     sample(at + 2 * size_t(bytes)));
            }
        }
    return r;
}

Reference readPng(const std::string& path) {
    // libpng's simplified API needs a zeroed png_image with its version set before begin_read.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Reference r;
    // On failure the Reference comes back empty with width 0, which the GIF test asserts against.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return r;
    // Asking for RGBA makes libpng deliver every colour type as four 8-bit channels, which the
    // loop below indexes as i * 4.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 selects libpng's minimal stride, matching the buffer sized by
    // PNG_IMAGE_SIZE.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return r;
    r.width = int(image.width);
    r.height = int(image.height);
    const size_t n = size_t(r.width) * size_t(r.height);
    r.rgb.resize(n);
    r.alpha.resize(n);
    for (size_t i = 0; i < n; ++i) {
        r.rgb[i] = MakeColor(pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2]);
        r.alpha[i] = pixels[i * 4 + 3];
    }
    return r;
}

// Compares the current page with the opaque pixels of a reference; returns
// how many were compared.
int expectMatches(HIMG image, const Reference& ref, int tolerance) {
    const Bitmap* b = ImgPixels(image);
    // A null bitmap or a size mismatch is reported once, and 0 pixels are counted as compared.
    if (!b || b->Width() != ref.width || b->Height() != ref.height) {
        ADD_FAILURE() << "size differs from the reference";
        return 0;
    }
    int wrong = 0, compared = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const size_t i = size_t(y) * size_t(ref.width) + size_t(x);
            // Only fully opaque reference pixels are compared; any alpha below 255, even a partial
            // one, skips the pixel.
            if (ref.alpha[i] != 255) continue;
            ++compared;
            const uint32_t got = b->PixelColor(x, y), want = ref.rgb[i];
            // The tolerance applies per channel: with 1, a channel of 127 passes against 128 but
            // 126 does not.
            if (std::abs(RedOf(got) - RedOf(want)) > tolerance ||
                std::abs(GreenOf(got) - GreenOf(want)) > tolerance ||
                std::abs(BlueOf(got) - BlueOf(want)) > tolerance) {
                // Only the first three wrong pixels are reported one by one; all of them are
                // counted and checked by the EXPECT_EQ below.
                if (++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got
                                  << " instead of " << want;
            }
        }
    EXPECT_EQ(wrong, 0);
    // The count lets callers tell a real match from a reference whose pixels are all transparent.
    return compared;
}

TEST_F(CorporaTest, TiffPicturesMatchTheirReferences) {
    if (!fs::exists(kTiffDir)) GTEST_SKIP() << kTiffDir << " is not there";
    struct Case {
        const char* tiff;
        const char* ref;
        int depth;
        int tolerance;
    };
    // depth is the bit count the header must report. The 16-bit case allows 1 per channel because
    // readNetpbm truncates its reference down to 8 bits.
    const Case cases[] = {
        {"images/minisblack-1c-8b.tiff", "images/minisblack-1c-8b.pgm", 8, 0},
        {"images/miniswhite-1c-1b.tiff", "images/miniswhite-1c-1b.pbm", 1, 0},
        {"images/rgb-3c-8b.tiff", "images/rgb-3c-8b.ppm", 24, 0},
        {"images/rgb-3c-16b.tiff", "images/rgb-3c-16b.ppm", 24, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiff);
        const HIMG image = ImgOpenSolo(kTiffDir + "/" + c.tiff, 0);
        ASSERT_NE(image, 0u) << ImgGetStatus();
        BitmapInfoHeader info;
        ImgGetInfoStruct(image, &info);
        EXPECT_EQ(info.biBitCount, c.depth);
        // Netpbm references are fully opaque, so the count is positive whenever the sizes agree.
        EXPECT_GT(expectMatches(image, readNetpbm(kTiffDir + "/" + c.ref), c.tolerance), 0);
        ImgClose(image);
    }
}

// libtiff's own re-encodings of the fax and Deflate pictures hold the same
// pixels. (The references of the two damaged G3 files come from a later
// libtiff than ours, whose decoder repairs them differently.)
TEST_F(CorporaTest, CompressedTiffsMatchTheirReencodings) {
    if (!fs::exists(kTiffDir)) GTEST_SKIP() << kTiffDir << " is not there";
    for (const char* name : {"testfax4.tiff", "deflate-last-strip-extra-data.tiff"}) {
        SCOPED_TRACE(name);
        // The reference name is "o-" plus the name, with a trailing ".tif" extended to ".tiff":
        // "a.tif" becomes "o-a.tiff", while "testfax4.tiff" stays "o-testfax4.tiff".
        std::string refName = std::string("o-") + name;
        if (refName.size() > 4 && refName.substr(refName.size() - 4) == ".tif") refName += "f";
        const HIMG image = ImgOpenSolo(kTiffDir + "/images/" + name, 0);
        const HIMG ref = ImgOpenSolo(kTiffDir + "/refs/" + refName, 0);
        ASSERT_NE(image, 0u) << ImgGetStatus();
        ASSERT_NE(ref, 0u) << ImgGetStatus();
        const Bitmap* a = ImgPixels(image);
        const Bitmap* b = ImgPixels(ref);
        ASSERT_EQ(a->Width(), b->Width());
        ASSERT_EQ(a->Height(), b->Height());
        int wrong = 0;
        for (int y = 0; y < a->Height(); ++y)
            for (int x = 0; x < a->Width(); ++x)
                wrong += a->PixelColor(x, y) != b->PixelColor(x, y);
        EXPECT_EQ(wrong, 0);
        ImgClose(image);
        ImgClose(ref);
    }
}

// The suite's frames show what a viewer shows; transparent parts of the
// references are left out (there we show the background colour).
TEST_F(CorporaTest, GifFramesMatchTheSuitesFrames) {
    if (!fs::exists(kGifDir)) GTEST_SKIP() << kGifDir << " is not there";
    int checked = 0;
    // Unlike openEveryFile, this looks only at the top level of the folder and only at .gif files.
    for (const auto& item : fs::directory_iterator(kGifDir)) {
        if (item.path().extension() != ".gif") continue;
        const std::string stem = item.path().stem().string();
        SCOPED_TRACE(stem);
        const HIMG image = ImgOpenSolo(item.path().string(), 0);
        ASSERT_NE(image, 0u) << ImgGetStatus();
        int count = 0;
        ImgPageCount(image, &count);
        for (int page = 0; page < count; ++page) {
            // The reference for stem "anim" at page 2 is first looked up as frames/anim-2.png,
            // then as frames/anim.png; a page with neither file is not compared.
            std::string ref = kGifDir + "/frames/" + stem + "-" + std::to_string(page) + ".png";
            if (!fs::exists(ref)) ref = kGifDir + "/frames/" + stem + ".png";
            if (!fs::exists(ref)) continue;
            SCOPED_TRACE(page);
            // The page must be selected before expectMatches reads its pixels through ImgPixels.
            ASSERT_TRUE(ImgSetPage(image, page)) << ImgGetStatus();
            const Reference r = readPng(ref);
            ASSERT_GT(r.width, 0) << ref;
            // A frame may be wholly transparent in the reference.
            if (expectMatches(image, r, 0) > 0) ++checked;
        }
        ImgClose(image);
    }
    // Counts frames compared rather than files, so a missing frames folder cannot pass quietly.
    EXPECT_GE(checked, 40);
}

} // namespace
} // namespace lumara::test
