// `lumara-cli transition` as a user previews an effect with it: the frames it
// writes, the contact sheet, and the messages for bad input.
#include "codecs/model/Bitmap.h"
#include "document/Document.h"
#include "document/ImageWriter.h"
#include "document/Loader.h"
#include "slideshow/transitions/TransitionFrame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

// status stays -1 when the shell did not exit normally, for example when it was killed by a
// signal; err holds whatever the command wrote to standard error.
struct Result {
    int status = -1;
    std::string err;
};

// Builds one shell line from the CLI path fixed at build time, the word transition and args, which
// are passed through the shell as they stand, so callers quote paths with Q. Standard output is
// discarded and standard error goes to a temporary file named after the process id, so test
// processes running side by side do not share it; the file is read back and removed.
Result RunCli(const std::string& args) {
    const fs::path errFile =
        fs::temp_directory_path() / ("lumara-transition-err-" + std::to_string(::getpid()));
    const std::string cmd =
        std::string(LUMARA_CLI_PATH) + " transition " + args + " >/dev/null 2>" + errFile.string();
    Result r;
    const int st = std::system(cmd.c_str());
    // WEXITSTATUS only means something after WIFEXITED; any other end counts as -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(errFile);
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    fs::remove(errFile);
    return r;
}

// 24-bit picture whose three bytes per pixel follow x, y and x+y, offset by seed and wrapped to a
// byte by the cast; seeds 0 and 100 give an old and a new picture of the same size that differ
// everywhere.
Bitmap Picture(int w, int h, int seed) {
    Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x * 7 + seed);
            p[1] = uint8_t(y * 11 + seed);
            p[2] = uint8_t(x + y + seed);
        }
    return b;
}

// Reads a file through the document loader as the application would and returns an empty frame
// when the file is not taken as an image or fails to decode, so a comparison with an expected
// picture fails instead of crashing.
FramePixels Load(const fs::path& path) {
    Document doc;
    TLoader loader(doc);
    // OpenByType gets no path argument, so the file to open is named in the document state.
    doc.state.CurrentFile = doc.state.PreviousFile = path.string();
    if (loader.OpenByType(LoadSettings{}) != prImage || !loader.Decode(LoadSettings{})) return {};
    return FrameFromBitmap(doc.surface);
}

class TransitionCli : public testing::Test {
  protected:
    // Each test gets its own folder, named after the process id and the test name, holding two
    // 80x60 PNG pictures, so no test sees files another one wrote.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("lumara-transition-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        WriteImageFile(Picture(80, 60, 0), (dir_ / "old.png").string(), 3);
        WriteImageFile(Picture(80, 60, 100), (dir_ / "new.png").string(), 3);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Wraps the path in single quotes so a temporary path with spaces stays one shell word.
    std::string Q(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }
    fs::path dir_;
};

// With --frames 3 the files run 000 to 002: the first equals the old picture, the last the new
// one, the middle one has the full width but differs from the old picture, and no fourth file is
// written.
TEST_F(TransitionCli, WritesFramesFromOldToNew) {
    const Result r =
        RunCli("8 " + Q("old.png") + " " + Q("new.png") + " -o " + Q("out") + " --frames 3");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Load(dir_ / "out" / "frame-000.png"), FrameFromBitmap(Picture(80, 60, 0)));
    const FramePixels middle = Load(dir_ / "out" / "frame-001.png");
    EXPECT_EQ(middle.width, 80);
    EXPECT_NE(middle, FrameFromBitmap(Picture(80, 60, 0)));
    EXPECT_EQ(Load(dir_ / "out" / "frame-002.png"), FrameFromBitmap(Picture(80, 60, 100)));
    EXPECT_FALSE(fs::exists(dir_ / "out" / "frame-003.png"));
}

// The sizes trace a 2-pixel gap around every cell: 4 frames of 40 plus 2 each, plus 2, gives 170
// wide; 16 rows of 30 plus 2 each, plus 2, gives 514 high, one row per effect of the wipes group.
TEST_F(TransitionCli, ContactSheetHasARowPerEffect) {
    const Result r = RunCli("wipes " + Q("old.png") + " " + Q("new.png") + " -o " + Q("sheet") +
                            " --frames 4 --size 40x30 --sheet");
    ASSERT_EQ(r.status, 0) << r.err;
    const FramePixels sheet = Load(dir_ / "sheet" / "sheet.png");
    EXPECT_EQ(sheet.width, 4 * (40 + 2) + 2);
    EXPECT_EQ(sheet.height, 16 * (30 + 2) + 2);
}

struct BadCase {
    const char* args; // {d} stands for the test's folder
    int status;
    const char* message;
};

// Usage errors exit with 2 and errors reading or writing files with 1; each message only has to
// appear somewhere in standard error.
TEST_F(TransitionCli, BadInputIsRefusedWithAReason) {
    const BadCase cases[] = {
        {"174 {d}/old.png {d}/new.png -o {d}/o", 2, "'174' is not an effect"},
        {"9-3 {d}/old.png {d}/new.png -o {d}/o", 2, "'9-3' is not an effect"},
        {"fades {d}/old.png {d}/new.png -o {d}/o", 2, "'fades' is not an effect"},
        {"8 {d}/old.png {d}/new.png", 2, "needs EFFECT, OLD, NEW and -o DIR"},
        {"8 {d}/old.png {d}/new.png -o {d}/o --frames 1", 2, "--frames takes"},
        {"8 {d}/old.png {d}/new.png -o {d}/o --size 0x5", 2, "--size takes"},
        {"8 {d}/old.png {d}/new.png -o {d}/o --speed 4", 2, "--speed takes"},
        {"8 {d}/old.png {d}/new.png -o {d}/o --fast", 2, "unknown option '--fast'"},
        {"8 {d}/old.png {d}/new.png -o", 2, "-o needs a value"},
        {"8 {d}/nope.png {d}/new.png -o {d}/o", 1, "nope.png: No such file"},
        {"8 {d}/old.png {d}/bad.bmp -o {d}/o", 1, "bad.bmp"},
        {"8 {d}/old.png {d}/new.png -o {d}/old.png/x", 1, "cannot create the output folder"},
    };
    // The file starts with BM but holds no real bitmap, so reading the new picture fails with exit
    // status 1.
    std::ofstream(dir_ / "bad.bmp") << "BM not really";
    for (const BadCase& c : cases) {
        std::string args = c.args;
        // Searches from the start each pass and replaces every {d} until none is left, so it
        // relies on the folder path itself not containing {d}.
        for (size_t at; (at = args.find("{d}")) != std::string::npos;)
            args.replace(at, 3, dir_.string());
        SCOPED_TRACE(args);
        const Result r = RunCli(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace
