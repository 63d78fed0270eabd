// Save As without the dialogs: every type and depth written and read back by
// the program and by ImageMagick, the disk-space rule, and the promise that a
// failed or killed save leaves the file that was there.
#include "SaveRequestTo.h"
#include "codecs/jpeg/JpegMarkers.h"
#include "codecs/jpeg/TJPEGImage.h"
#include "codecs/model/Exceptions.h"
#include "codecs/model/Stream.h"
#include "document/Document.h"
#include "document/FileTypes.h"
#include "document/ImageWriter.h"
#include "document/Loader.h"
#include "document/SaveAs.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

// A picture of the depth with every palette entry in use, odd sizes so the
// row padding is exercised.
Bitmap Picture(int depth, int width = 37, int height = 23) {
    Bitmap b(width, height, depth);
    const int colors = depth == 24 ? 0 : 1 << depth;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (colors) {
                b.SetPixelIndex(x, y, (x + 3 * y) % colors);
            } else {
                uint8_t* p = b.ScanLine(y) + 3 * x;
                p[0] = uint8_t(x * 7);
                p[1] = uint8_t(y * 11);
                p[2] = uint8_t(x * y);
            }
        }
    return b;
}

// Smooth content: JPEG keeps it within its quantisation.
Bitmap Photo(int width, int height) {
    Bitmap b(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t(y * 255 / height);
            p[2] = uint8_t(128 + (x - y) / 8);
        }
    return b;
}

std::string Load(
    Document& doc, const std::string& path, const LoadSettings& settings = [] {
        LoadSettings s;
        s.AutoReduce = false;
        s.FastRefresh = false;
        return s;
    }()) {
    TLoader loader(doc);
    doc.state.PreviousFile = doc.state.CurrentFile = path;
    const int probe = loader.OpenByType(settings);
    if (probe != prImage) return "probe " + std::to_string(probe) + " " + loader.LastError();
    if (!loader.Decode(settings)) return loader.LastError();
    return {};
}

int Luma(uint32_t c) {
    return (299 * int(c >> 16 & 255) + 587 * int(c >> 8 & 255) + 114 * int(c & 255) + 500) / 1000;
}

// Largest channel difference between two pictures of the same size.
int MaxDifference(const Bitmap& a, const Bitmap& b, bool gray) {
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const uint32_t p = a.PixelColor(x, y), q = b.PixelColor(x, y);
            if (gray) {
                worst = std::max(worst, std::abs(Luma(p) - int(q & 255)));
                continue;
            }
            for (int s = 0; s < 24; s += 8)
                worst = std::max(worst, std::abs(int(p >> s & 255) - int(q >> s & 255)));
        }
    return worst;
}

bool HaveImageMagick() {
    return std::system("convert -version >/dev/null 2>&1") == 0;
}

// ImageMagick's own decode as 8-bit RGB, row 0 at the top.
std::vector<uint8_t> ImageMagickRgb(const std::string& path, bool flip = false) {
    const std::string cmd =
        "convert '" + path + "'" + (flip ? " -flip" : "") + " -depth 8 rgb:- 2>/dev/null";
    std::vector<uint8_t> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<uint8_t, 65536> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + long(n));
    pclose(p);
    return out;
}

int MaxDifferenceRgb(const Bitmap& a, const std::vector<uint8_t>& rgb, bool gray) {
    if (rgb.size() != size_t(a.Width()) * a.Height() * 3) return 1000;
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const uint32_t p = a.PixelColor(x, y);
            const uint8_t* q = rgb.data() + (size_t(y) * a.Width() + x) * 3;
            for (int c = 0; c < 3; ++c) {
                const int want = gray ? Luma(p) : int(p >> (16 - 8 * c) & 255);
                worst = std::max(worst, std::abs(want - int(q[c])));
            }
        }
    return worst;
}

class TempDir : public testing::Test {
  protected:
    void SetUp() override {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ =
            fs::temp_directory_path() / ("lumara-saving-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// ---- Every type the save dialog offers, at every depth it offers it for.

struct RoundTrip {
    int depth;
    int type;
};

std::vector<RoundTrip> AllRoundTrips() {
    std::vector<RoundTrip> cases;
    for (int depth : {1, 4, 8, 24})
        for (const SaveAsEntry* e : SaveAsEntriesFor(depth))
            cases.push_back({depth, e->index});
    return cases;
}

class SaveRoundTrip : public TempDir, public testing::WithParamInterface<RoundTrip> {};

TEST_P(SaveRoundTrip, ReadsBackTheSamePixels) {
    const RoundTrip c = GetParam();
    // AVIF, JPEG XL and WebP are written lossy below quality 100, as JPEG.
    const bool lossy =
        IsLossySaveType(c.type) || c.type == stAvif || c.type == stJxl || c.type == stWebp;
    const bool gray = c.type == stJpegGray;
    const Bitmap picture = lossy ? Photo(64, 48) : Picture(c.depth);
    Bitmap source = picture;
    if (lossy && c.depth != 24) source.SetDepth(c.depth);
    const Bitmap& expected = lossy ? source : picture;
    const std::string file = path(std::string("out.") + SaveTypeExtension(c.type));
    Document doc;
    doc.surface = source;
    doc.state.ImageBitsPerPixel = int16_t(source.Depth());
    doc.state.CurrentFile = "Untitled";
    doc.state.ImageModified = true;
    SaveRequest request;
    request.path = file;
    request.type = c.type;
    request.options.CompressQuality = 95;
    const SaveResult r = SaveDocumentAs(doc, request);
    ASSERT_TRUE(r.ok()) << r.reason;
    EXPECT_EQ(doc.state.CurrentFile, file);
    EXPECT_FALSE(doc.state.ImageModified);
    EXPECT_TRUE(doc.surface.SamePixels(source)) << "saving must not change the picture";

    Document back;
    ASSERT_EQ(Load(back, file), "");
    ASSERT_EQ(back.surface.Width(), expected.Width());
    ASSERT_EQ(back.surface.Height(), expected.Height());
    // JPEG: within its quantisation at quality 95 (the hard edges of a
    // palette picture ring more than a smooth photo).
    // AVIF, JPEG XL and WebP: WebP halves the colour resolution, so the hard
    // edges of a palette picture bleed further; a wrong channel order or row
    // order still lies far outside.
    const bool modern = c.type == stAvif || c.type == stJxl || c.type == stWebp;
    const int tolerance = !lossy ? 0 : modern ? (c.depth == 24 ? 16 : 96) : c.depth == 24 ? 6 : 40;
    EXPECT_LE(MaxDifference(expected, back.surface, gray), tolerance);
    if (gray) {
        EXPECT_EQ(back.surface.Depth(), 8);
    }

    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
    // ImageMagick 6.9 shows a 1-bit PCX inverted whatever its header palette
    // says (it writes its own at 8 bits per plane); readers that follow the
    // header palette agree with Lumara.
    if (c.depth == 1 && c.type == stPcx) GTEST_SKIP() << "ImageMagick inverts 1-bit PCX";
    // ImageMagick 6.9 has no JPEG XL reader, and it hands AVIF over from
    // libheif still in YCbCr (avifenc's own files too); the readers' own
    // tools are compared in the modern formats' tests.
    if (c.type == stAvif || c.type == stJxl) GTEST_SKIP() << "ImageMagick cannot read this type";
    // ImageMagick 6.9 reads a TGA whose rows start at the bottom (descriptor
    // bit 5 clear, as the format defines and as Lumara writes) upside down:
    // it also writes its own that way. Its rows are compared flipped.
    const bool flip = c.type == stTga;
    EXPECT_LE(MaxDifferenceRgb(expected, ImageMagickRgb(file, flip), gray), tolerance)
        << "ImageMagick decodes " << file << " differently";
}

std::string RoundTripName(const testing::TestParamInfo<RoundTrip>& info) {
    std::string name = FindSaveAsEntry(info.param.type)->cliName;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return std::to_string(info.param.depth) + "bit_" + name;
}

INSTANTIATE_TEST_SUITE_P(EveryTypeAndDepth, SaveRoundTrip, testing::ValuesIn(AllRoundTrips()),
                         RoundTripName);

// ---- The disk-space rule.

TEST(SaveEstimate, FollowsTheDepthAndRoundsDownToPages) {
    struct Case {
        int64_t w, h;
        int depth;
        int64_t bytes;
    } cases[] = {
        {1000, 500, 24, 1499136},
        {1000, 500, 8, 499712},
        {1000, 500, 4, 249856},
        {1000, 500, 1, 61440},
        {1000, 500, 16, 999424},
        {1000, 500, 32, 0},
        {64, 64, 24, 12288},
        {10, 10, 24, 0},
        // Far beyond 32 bits: a 100000 x 100000 picture.
        {100000, 100000, 24, 29999996928},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaveSizeEstimate(c.w, c.h, c.depth), c.bytes)
            << c.w << "x" << c.h << "x" << c.depth;
}

TEST(SaveEstimate, WarningTextInKilobytes) {
    EXPECT_EQ(InsufficientSpaceText(1499136, 1000000),
              "Insufficient disk space.\nReq.: 1464 Kb\nFree: 976 Kb\n\nSave operation failed.");
}

TEST_F(TempDir, FreeSpaceIsSixtyFourBitAndUnknownForNoFolder) {
    EXPECT_GE(FreeBytesFor(path("x.png")), 0);
    EXPECT_EQ(FreeBytesFor(path("no/such/folder/x.png")), -1);
}

// A small file system of its own where the machine allows mounting one.
class SmallFileSystem : public TempDir {
  protected:
    void SetUp() override {
        TempDir::SetUp();
        mountPoint_ = dir_ / "small";
        fs::create_directories(mountPoint_);
        mounted_ = mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    void TearDown() override {
        if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
        TempDir::TearDown();
    }
    fs::path mountPoint_;
    bool mounted_ = false;
};

TEST_F(SmallFileSystem, TooLittleSpaceRefusesBeforeAnythingChanges) {
    if (!mounted_) GTEST_SKIP() << "cannot mount a small file system here";
    const std::string target = (mountPoint_ / "keep.bmp").string();
    WriteImageFile(Picture(24, 40, 30), target, stBmp);
    const std::vector<uint8_t> before = ReadWholeFile(target);
    Document doc;
    doc.surface = Photo(1000, 500); // an estimate of 1.5 MB against 256 kB
    doc.state.CurrentFile = "photo.png";
    doc.state.ImageModified = true;
    SaveRequest request = To(target, stBmp);
    const SaveResult r = SaveDocumentAs(doc, request);
    EXPECT_EQ(r.status, SaveStatus::NoSpace);
    EXPECT_EQ(r.needed, 1499136);
    EXPECT_LT(r.free, r.needed);
    EXPECT_NE(r.message.find("Insufficient disk space.\nReq.: 1464 Kb\nFree: "), std::string::npos);
    EXPECT_EQ(ReadWholeFile(target), before);
    EXPECT_EQ(doc.state.CurrentFile, "photo.png");
    EXPECT_TRUE(doc.state.ImageModified);
}

TEST_F(SmallFileSystem, AFullFileSystemDuringTheWriteKeepsTheOriginal) {
    if (!mounted_) GTEST_SKIP() << "cannot mount a small file system here";
    // Fill the file system so that the estimate passes but the file cannot be written.
    const std::string target = (mountPoint_ / "keep.png").string();
    WriteImageFile(Picture(8), target, stPng);
    const std::vector<uint8_t> before = ReadWholeFile(target);
    {
        std::ofstream filler(mountPoint_ / "filler", std::ios::binary);
        const std::vector<char> block(4096, 'x');
        while (filler.write(block.data(), block.size()))
            ;
    }
    std::error_code ec;
    fs::resize_file(mountPoint_ / "filler", fs::file_size(mountPoint_ / "filler") - 8192, ec);
    // A 1-bit picture is estimated at 4 kB, but TGA writes it at 8 bits (60 kB).
    Document doc;
    doc.surface = Picture(1, 300, 200);
    doc.state.CurrentFile = "a.png";
    SaveRequest request = To(target, stTga);
    const SaveResult r = SaveDocumentAs(doc, request);
    ASSERT_NE(r.status, SaveStatus::Saved);
    if (r.status == SaveStatus::Failed) {
        EXPECT_EQ(r.message, "Save failed.");
        EXPECT_NE(r.reason.find(target), std::string::npos) << r.reason;
        EXPECT_NE(r.reason.find("No space left on device"), std::string::npos) << r.reason;
    }
    EXPECT_EQ(ReadWholeFile(target), before);
    EXPECT_EQ(doc.state.CurrentFile, "a.png");
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(mountPoint_))
        EXPECT_TRUE(entry.path().filename() == "keep.png" || entry.path().filename() == "filler")
            << entry.path();
}

// ---- Failures leave the file that was there.

// Runs f in a child process as an unprivileged user when we are root (who
// may write anywhere); returns the child's exit status.
template <class F> int AsUnprivilegedChild(F f) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        _exit(f());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(TempDir, AReadOnlyFolderKeepsTheOriginalAndSaysWhy) {
    const std::string target = path("keep.bmp");
    WriteImageFile(Picture(8), target, stBmp);
    const std::vector<uint8_t> before = ReadWholeFile(target);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    fs::permissions(target, fs::perms::all);
    const int status = AsUnprivilegedChild([&] {
        Document doc;
        doc.surface = Picture(24);
        doc.state.CurrentFile = "a.png";
        const SaveResult r = SaveDocumentAs(doc, To(target, stBmp));
        if (r.status != SaveStatus::Failed) return 1;
        if (r.message != "Save failed.") return 2;
        if (r.reason.find(target) == std::string::npos) return 3;
        if (r.reason.find("Permission denied") == std::string::npos) return 4;
        if (doc.state.CurrentFile != "a.png") return 5;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadWholeFile(target), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(TempDir, ReplacingKeepsTheTargetsPermissions) {
    const std::string target = path("mode.png");
    WriteImageFile(Picture(8), target, stPng);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Document doc;
    doc.surface = Picture(24);
    ASSERT_TRUE(SaveDocumentAs(doc, To(target, stPng)).ok());
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(TempDir, ASymbolicLinkKeepsPointingAtTheFileItNames) {
    const std::string real = path("real.png");
    WriteImageFile(Picture(8), real, stPng);
    fs::create_symlink(real, path("link.png"));
    Document doc;
    doc.surface = Picture(24);
    ASSERT_TRUE(SaveDocumentAs(doc, To(path("link.png"), stPng)).ok());
    EXPECT_TRUE(fs::is_symlink(path("link.png")));
    Document back;
    ASSERT_EQ(Load(back, real), "");
    EXPECT_EQ(back.surface.Depth(), 24);
}

TEST_F(TempDir, NothingToSaveFailsAndChangesNothing) {
    const std::string target = path("keep.jpg");
    WriteImageFile(Photo(16, 16), target, stJpegColor);
    const std::vector<uint8_t> before = ReadWholeFile(target);
    Document doc;
    doc.state.CurrentFile = "before.jpg";
    doc.state.ImageModified = true;
    for (int type : {int(stJpegColor), int(stJpegGray), int(stPng)}) {
        const SaveResult r = SaveDocumentAs(doc, To(target, type));
        EXPECT_EQ(r.status, SaveStatus::Failed);
        EXPECT_EQ(r.message, "Save failed.");
        EXPECT_NE(r.reason.find(target), std::string::npos);
    }
    EXPECT_EQ(ReadWholeFile(target), before);
    EXPECT_EQ(doc.state.CurrentFile, "before.jpg");
    EXPECT_TRUE(doc.state.ImageModified);
}

// A save killed at any moment leaves the old file or the complete new one,
// never a mixture, and never a damaged original.
TEST_F(TempDir, KilledSaveLeavesTheOriginalWhole) {
    const std::string target = path("big.bmp");
    WriteImageFile(Picture(24, 300, 200), target, stBmp);
    const std::vector<uint8_t> original = ReadWholeFile(target);
    const Bitmap big = Photo(4000, 3000); // 36 MB of BMP
    const int64_t newSize = 54 + int64_t(big.RowBytes()) * big.Height();
    int killedMidWrite = 0;
    for (int64_t killAt : {int64_t(0), newSize / 4, newSize / 2, newSize * 9 / 10}) {
        const pid_t pid = fork();
        if (pid == 0) {
            WriteImageFile(big, target, stBmp);
            _exit(0);
        }
        // Wait for the temporary file to reach the size, then kill.
        bool sawTemp = false;
        for (int spin = 0; spin < 200000; ++spin) {
            int64_t grown = -1;
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(dir_, ec))
                if (e.path().filename().string().rfind(".big.bmp.", 0) == 0)
                    grown = int64_t(fs::file_size(e.path(), ec));
            if (grown >= killAt) {
                sawTemp = true;
                break;
            }
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            usleep(100);
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::vector<uint8_t> now = ReadWholeFile(target);
        if (WIFSIGNALED(status)) {
            killedMidWrite += sawTemp;
            EXPECT_EQ(now, original) << "killed at " << killAt;
        } else {
            EXPECT_EQ(int64_t(now.size()), newSize) << "finished before the kill";
        }
        // Put the original back for the next round; drop what the kill left.
        WriteWholeFile(target, original.data(), original.size());
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename() != "big.bmp") fs::remove(e.path());
    }
    EXPECT_GT(killedMidWrite, 0);
}

// ---- What is encoded.

TEST_F(TempDir, AGraySaveLeavesTheOpenPictureInColour) {
    Document doc;
    doc.surface = Photo(40, 30);
    const Bitmap before = doc.surface;
    ASSERT_TRUE(SaveDocumentAs(doc, To(path("g.jpg"), stJpegGray)).ok());
    EXPECT_TRUE(doc.surface.SamePixels(before));
    EXPECT_EQ(doc.surface.Depth(), 24);
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path("g.jpg"));
    EXPECT_TRUE(jpeg.IsGray());
}

TEST_F(TempDir, AReducedDecodeIsSavedFromTheFullSizePicture) {
    const std::string source = path("large.jpg");
    WriteImageFile(Photo(1600, 1200), source, stJpegColor);
    Document doc;
    LoadSettings fitted;
    fitted.AutoReduce = true;
    fitted.VisibleWidth = 200;
    fitted.VisibleHeight = 150;
    doc.state.FitToWindow = true;
    ASSERT_EQ(Load(doc, source, fitted), "");
    ASSERT_TRUE(doc.state.ReducedDecode) << "the test needs a reduced decode";
    ASSERT_LT(doc.surface.Width(), 1600);
    const int shownWidth = doc.surface.Width();

    struct Step {
        const char* name;
        int type;
    } steps[] = {{"full.png", stPng}, {"again.bmp", stBmp}, {"full.jpg", stJpegColor}};
    for (const Step& s : steps) {
        ASSERT_TRUE(SaveDocumentAs(doc, To(path(s.name), s.type)).ok()) << s.name;
        Document back;
        ASSERT_EQ(Load(back, path(s.name)), "");
        EXPECT_EQ(back.surface.Width(), 1600) << s.name;
        EXPECT_EQ(back.surface.Height(), 1200) << s.name;
        EXPECT_EQ(doc.surface.Width(), shownWidth) << "the view keeps its decode";
    }

    // Edited at the reduced size, only the reduced picture exists.
    doc.state.ImageModified = true;
    EXPECT_TRUE(EditedReducedDecode(doc.state));
    ASSERT_TRUE(SaveDocumentAs(doc, To(path("edited.png"), stPng)).ok());
    Document back;
    ASSERT_EQ(Load(back, path("edited.png")), "");
    EXPECT_EQ(back.surface.Width(), shownWidth);
}

} // namespace

namespace {

TEST(BatchSave, SuffixesThatLeaveTheFolderAreRefused) {
    struct Case {
        const char* suffix;
        bool ok;
    } cases[] = {{"", true},    {"_ac", true}, {" copy", true}, {"/../x", false},
                 {"/x", false}, {"..", false}, {"a..b", false}, {"_v1.2", true}};
    for (const Case& c : cases)
        EXPECT_EQ(SaveSuffixProblem(c.suffix).empty(), c.ok) << c.suffix;
    EXPECT_FALSE(SaveSuffixProblem(std::string("a\0b", 3)).empty());
}

TEST(BatchSave, NameFromTheSourceTheSuffixAndTheType) {
    struct Case {
        const char* source;
        const char* suffix;
        const char* ext;
        const char* path;
    } cases[] = {
        {"/p/photo.jpg", "_ac", "bmp", "/out/photo_ac.bmp"},
        {"/p/photo.jpg", "_ac.BMP", "bmp", "/out/photo_ac.BMP"},
        {"/p/photo.jpg", "", "png", "/out/photo.png"},
        {"/p/archive.tar.gz", "_x", "tif", "/out/archive.tar_x.tif"},
        {"/p/noext", "-1", "jpg", "/out/noext-1.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BatchSavePath("/out", c.source, c.suffix, c.ext), c.path);
}

} // namespace
