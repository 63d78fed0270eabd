// lumara-cli as scripts use it: its output lines, messages and exit status.
#include "batch/language/BatchKeywords.h"
#include "document/Document.h"
#include "document/ImageWriter.h"
#include "document/Loader.h"
#include "processing/compute/Compute.h"
#include "processing/lut/PointOperations.h"
#include "processing/operations/Operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

// Outcome of one program run: status stays -1 when popen fails or the program did not exit
// normally; out holds standard output and err holds standard error as read back from a temporary
// file.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// The command goes through the shell, so args is split into words and unquoted paths would break
// on spaces; callers wrap paths with q. Standard error is redirected to a file because popen reads
// only standard output.
Result run(const std::string& args) {
    // The process id keeps concurrently running test processes from sharing one error file; within
    // a process run is called one at a time, so one name suffices.
    const fs::path errFile =
        fs::temp_directory_path() / ("lumara-cli-err-" + std::to_string(::getpid()));
    const std::string cmd = std::string(LUMARA_CLI_PATH) + " " + args + " 2>" + errFile.string();
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    // A failed popen leaves status -1 and both streams empty.
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    // Standard output is drained to end of file before pclose, so the child never blocks on a full
    // pipe.
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    // pclose waits for the child, so the error file is complete before it is read below.
    const int st = pclose(p);
    // A child killed by a signal reports -1, which matches no expected status.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(errFile);
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    fs::remove(errFile);
    return r;
}

// Single quotes make the shell pass the path as one word, spaces included.
std::string q(const fs::path& p) {
    return "'" + p.string() + "'";
}

class Cli : public testing::Test {
  protected:
    // Each test gets its own folder named after the process id and the test, so files of one case
    // never satisfy another's checks.
    void SetUp() override {
        // A parameterised test's name holds a '/': one folder per case, no nesting
        // that the tear-down would leave behind.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ =
            fs::temp_directory_path() / ("lumara-cli-" + std::to_string(::getpid()) + "-" + name);
        fs::create_directories(dir_);
    }
    // Removes the folder with everything the program wrote into it.
    void TearDown() override { fs::remove_all(dir_); }

    // Writes a w by h 24-bit picture whose bytes depend on position, so a shifted or swapped pixel
    // changes the content; the file type follows the extension of name. For x 3, y 2 the bytes are
    // 21, 22 and 5; uint8_t wraps, so x 40 gives 280 stored as 24.
    fs::path make(const std::string& name, int w, int h) {
        Bitmap b(w, h, 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = b.ScanLine(y) + 3 * x;
                p[0] = uint8_t(x * 7);
                p[1] = uint8_t(y * 11);
                p[2] = uint8_t(x + y);
            }
        const fs::path p = dir_ / name;
        WriteImageFile(b, p.string(), SaveTypeForExtension(name));
        return p;
    }

    // The loader was built on doc and takes its file name from doc.state, so the path is set there
    // first; the result is true only when the file opens as an image and then decodes, and &&
    // keeps Decode from running otherwise.
    static bool load(const fs::path& p, Document& doc, TLoader& loader) {
        doc.state.CurrentFile = doc.state.PreviousFile = p.string();
        return loader.OpenByType(LoadSettings{}) == prImage && loader.Decode(LoadSettings{});
    }

    fs::path dir_;
};

} // namespace

// Unknown commands and a bare program name are usage errors with status 2; the shell drops the
// empty quoted-less argument, so run("") starts the program with no arguments at all.
TEST_F(Cli, VersionAndHelp) {
    EXPECT_EQ(run("--version").out, "Lumara 5.7\n");
    const Result h = run("--help");
    EXPECT_EQ(h.status, 0);
    for (const char* word : {"info", "convert", "apply", "run", "list"})
        EXPECT_NE(h.out.find(word), std::string::npos);
    EXPECT_EQ(run("frobnicate").status, 2);
    EXPECT_EQ(run("").status, 2);
}

// Each info line is the path, the size, the bit depth, a field the test expects to be 1, and the
// type name.
TEST_F(Cli, InfoLinesAndFailures) {
    const fs::path a = make("a.png", 31, 17);
    const fs::path b = make("b.tif", 8, 9);
    const Result r = run("info " + q(a) + " " + q(b));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, a.string() + " 31x17 24 1 PNG\n" + b.string() + " 8x9 24 1 TIFF\n");

    // bad.bmp holds text, so it has the extension but not the content of a bitmap.
    std::ofstream(dir_ / "bad.bmp") << "garbage";
    // A good file, a bad one and a missing one: info carries on past failures, prints the good
    // line, sends both errors to standard error prefixed with the path, and ends with status 1.
    const Result bad = run("info " + q(a) + " " + q(dir_ / "bad.bmp") + " " + q(dir_ / "none.png"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, a.string() + " 31x17 24 1 PNG\n");
    EXPECT_NE(bad.err.find((dir_ / "bad.bmp").string() + ": "), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find((dir_ / "none.png").string() + ": No such file"), std::string::npos)
        << bad.err;
}

// Two columns: red 10 and 30, green 0 and 200, blue always 5.
TEST_F(Cli, StatsPrintsTheMeasuredMeansAndDeviations) {
    // Three rows of two pixels; bytes go blue, green, red. Red is 10 three times and 30 three
    // times: mean 120 / 6 = 20, and the squared deviations sum to 6 × 100 = 600, so 600 / 6 = 100
    // gives deviation 10. That is the population deviation; dividing by 5 would give about 10.95,
    // not the 10.0000 expected.
    Bitmap b(2, 3, 24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = 5;
            p[1] = uint8_t(x ? 200 : 0);
            p[2] = uint8_t(x ? 30 : 10);
        }
    const fs::path f = dir_ / "s.png";
    WriteImageFile(b, f.string(), SaveTypeForExtension("s.png"));
    const Result r = run("stats " + q(f));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(f.string() + ": 2x3, 6 pixels\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  red           20.0000    10.0000    10    30\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  green        100.0000   100.0000     0   200\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  blue           5.0000     0.0000     5     5\n"), std::string::npos)
        << r.out;
    // The saturation row appears only when --saturation asks for it.
    EXPECT_EQ(r.out.find("saturation"), std::string::npos);
    EXPECT_NE(run("stats --saturation " + q(f)).out.find("  saturation"), std::string::npos);
    const Result missing = run("stats " + q(dir_ / "none.png"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.png: No such file"), std::string::npos) << missing.err;
}

// name becomes the test-name suffix, out the output file name, options the text appended to the
// command, and kind the type name info must print for the result.
struct ConvertCase {
    const char* name;
    const char* out;
    const char* options;
    const char* kind;
};

// Inheriting Cli gives every case its own folder, so cases writing the same output name such as
// o.tif never meet.
class CliConvert : public Cli, public testing::WithParamInterface<ConvertCase> {};

TEST_P(CliConvert, WritesTheTypeAsked) {
    const ConvertCase& c = GetParam();
    const fs::path in = make("in.png", 20, 10);
    const fs::path out = dir_ / c.out;
    const Result r = run("convert " + q(in) + " " + q(out) + " " + c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    const Result info = run("info " + q(out));
    // The spaces around the size keep it from matching a number inside the path.
    EXPECT_NE(info.out.find(std::string(" 20x10 ")), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(c.kind), std::string::npos) << info.out;
    // Lossless types give the same pixels back.
    if (std::string(c.kind) != "JPEG") {
        Document x, y;
        TLoader lx(x), ly(y);
        ASSERT_TRUE(load(in, x, lx));
        ASSERT_TRUE(load(out, y, ly));
        EXPECT_TRUE(x.surface.SamePixels(y.surface));
    }
}

// Test names come from ConvertCase::name, so names must stay unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Types, CliConvert,
    testing::Values(ConvertCase{"bmp", "o.bmp", "", "BMP"}, ConvertCase{"pcx", "o.pcx", "", "PCX"},
                    ConvertCase{"tga", "o.tga", "", "TGA"}, ConvertCase{"tif", "o.tif", "", "TIFF"},
                    ConvertCase{"deflateTif", "o.tif", "--type 8", "TIFF"},
                    ConvertCase{"jpg", "o.jpg", "--quality 90", "JPEG"},
                    ConvertCase{"progressiveJpg", "o.jpeg", "--progressive", "JPEG"},
                    ConvertCase{"grayJpg", "o.jpg", "--type 4", "JPEG"}),
    [](const auto& info) { return std::string(info.param.name); });

// The output file already exists with known text; a convert that fails must leave it byte for
// byte.
TEST_F(Cli, ConvertFailuresKeepTheOldOutput) {
    const fs::path in = make("in.png", 4, 4);
    const fs::path out = dir_ / "keep.tif";
    std::ofstream(out) << "old contents";
    // Fax compression needs a bilevel picture: refused, the old file stays.
    const Result r = run("convert " + q(in) + " " + q(out) + " --type 11");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(out.string() + ": "), std::string::npos) << r.err;
    std::ifstream kept(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old contents");
    // An unknown output extension fails with status 1, while a missing OUT operand and --quality 0
    // are usage errors with status 2, and a missing input is again 1.
    EXPECT_EQ(run("convert " + q(in) + " " + q(dir_ / "x.unknown")).status, 1);
    EXPECT_EQ(run("convert " + q(in)).status, 2);
    EXPECT_EQ(run("convert " + q(in) + " " + q(out) + " --quality 0").status, 2);
    EXPECT_EQ(run("convert " + q(dir_ / "missing.png") + " " + q(out)).status, 1);
}

// Each word after OUT is one batch line; the quoted empty word is an empty line, which apply
// accepts with status 0 and nothing on standard error.
TEST_F(Cli, ApplyPerformsBatchLinesAsTheEngineDoes) {
    const fs::path in = make("in.png", 16, 8);
    const fs::path out = dir_ / "out.png";
    const Result r = run("apply " + q(in) + " " + q(out) + " GAMMA=150,150,150 '' NEGATIVE");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Document expected, got;
    TLoader le(expected), lg(got);
    // The expected picture is built in-process by loading the same input and running the same
    // operations in the same order as the lines.
    ASSERT_TRUE(load(in, expected, le));
    expected.Ensure24();
    ApplyGamma(expected.surface, expected.maps, 150, 150, 150);
    ApplyNegative(expected.surface);
    ASSERT_TRUE(load(out, got, lg));
    // Both sides pass through Ensure24 so the comparison is made on pictures prepared the same
    // way.
    got.Ensure24();
    EXPECT_TRUE(got.surface.SamePixels(expected.surface));
}

// A line apply cannot perform refuses the whole command, naming the line,
// and nothing is written: a typo must not pass for the picture unchanged.
struct RefusedCase {
    // Raw shell text placed after OUT, so quotes decide what makes one line.
    const char* lines;
    // Text standard error must contain; the number after "command line:" counts lines from 1.
    const char* message;
};

class CliApplyRefuses : public Cli, public testing::WithParamInterface<RefusedCase> {};

// A refused line is a usage error: status 2, and no output file at all.
TEST_P(CliApplyRefuses, NamesTheLineAndWritesNothing) {
    const RefusedCase& c = GetParam();
    const fs::path in = make("in.png", 6, 4);
    const fs::path out = dir_ / "out.png";
    const Result r = run("apply " + q(in) + " " + q(out) + " " + c.lines);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CliApplyRefuses,
    testing::Values(RefusedCase{"TYPO=1", "command line:1: unknown keyword: TYPO=1"},
                    RefusedCase{"NEGATIVE 'GAMMA=100,1x,100'",
                                "command line:2: a field is not an integer: GAMMA=100,1x,100"},
                    RefusedCase{"GAMMA=100,100,100 NEGATIVE BRIGHTNESS=200,0,0",
                                "command line:3: value out of range: BRIGHTNESS=200,0,0"},
                    RefusedCase{"'GAMMA=120,110,100 '",
                                "command line:1: a field is not an integer: GAMMA=120,110,100 "},
                    RefusedCase{"PARAMETRIC_EQ_ALL=128,6,0", "command line:1: value out of range"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// `list` is the keyword table: every keyword once, and every argument of an
// operation with its name, range and default.
TEST_F(Cli, ListShowsEveryKeywordAndRange) {
    // Each output line starts with its keyword followed by a space, or is the keyword alone.
    const Result r = run("list");
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> lines;
    std::istringstream text(r.out);
    std::string line;
    size_t count = 0;
    while (std::getline(text, line)) {
        ++count;
        const std::string keyword = line.substr(0, line.find(' '));
        // emplace returns false for a keyword already seen, which catches a keyword printed twice.
        EXPECT_TRUE(lines.emplace(keyword, line).second) << "twice: " << keyword;
    }
    // The line count equals the table size and every keyword is found once, so there is exactly
    // one line per keyword and none besides.
    EXPECT_EQ(count, BatchKeywords().size());
    for (const BatchKeyword& k : BatchKeywords())
        EXPECT_EQ(lines.count(std::string(k.keyword)), 1u) << k.keyword;
    // Each argument must appear as "name min..max default initial", for example "n 0..10 default
    // 5", and in declaration order.
    for (const Operation& op : Operations()) {
        const auto it = lines.find(std::string(op.keyword));
        ASSERT_NE(it, lines.end()) << op.keyword;
        size_t from = 0;
        for (int i = 0; i < op.paramCount; ++i) {
            const OperationArgument& a = op.params[size_t(i)];
            const std::string expected = std::string(a.name) + " " + std::to_string(a.batchMin) +
                                         ".." + std::to_string(a.batchMax) + " default " +
                                         std::to_string(a.initial);
            // Searching from the end of the previous match enforces the order; on a miss from
            // stays put, so later arguments are still searched from the last match.
            const size_t at = it->second.find(expected, from);
            EXPECT_NE(at, std::string::npos) << it->second << " lacks " << expected;
            if (at != std::string::npos) from = at + expected.size();
        }
        // An operation without arguments prints its keyword and nothing more.
        if (op.paramCount == 0) {
            EXPECT_EQ(it->second, std::string(op.keyword));
        }
    }
}

// Six good bitmaps of widths 5 to 10, one unreadable file and one missing file, converted with a
// script whose third line is unknown.
TEST_F(Cli, RunOverManyFilesReportsFailuresByName) {
    std::string inputs;
    for (int i = 0; i < 6; ++i)
        inputs += " " + q(make("f" + std::to_string(i) + ".bmp", 5 + i, 4));
    std::ofstream(dir_ / "broken.png") << "not a png";
    inputs += " " + q(dir_ / "broken.png") + " " + q(dir_ / "gone.tga");
    std::ofstream(dir_ / "script.bip") << "NEGATIVE\r\nGAMMA=80,80,80\r\nWHATEVER\r\n";
    const fs::path out = dir_ / "out";
    const Result r =
        run("run " + q(dir_ / "script.bip") + inputs + " -o " + q(out) + " --to png -j 2");
    EXPECT_EQ(r.status, 1);
    // The summary counts only the inputs: 6 good, 2 failed, and any failure gives status 1.
    EXPECT_EQ(r.out, "6 converted, 2 failed\n");
    EXPECT_NE(r.err.find((dir_ / "broken.png").string() + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((dir_ / "gone.tga").string() + ": No such file"), std::string::npos)
        << r.err;
    // The unknown line is reported once, not once per file.
    const std::string unknown = "script.bip:3: unknown keyword";
    const size_t first = r.err.find(unknown);
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(unknown, first + 1), std::string::npos) << r.err;
    // Output names keep the input stem and take the --to extension, so f0.bmp becomes f0.png.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(fs::exists(out / ("f" + std::to_string(i) + ".png")));
    EXPECT_FALSE(fs::exists(out / "broken.png"));
}

TEST_F(Cli, RunTakesTheOutputTypeAsANumberANameOrAnExtension) {
    const fs::path in = make("pic.bmp", 6, 3);
    std::ofstream(dir_ / "s.bip") << "NEGATIVE\n";
    const struct {
        const char* to;
        const char* written; // empty: refused
    } cases[] = {
        {"5", "pic.jpg"},    {"jpeg", "pic.jpg"}, {"TIFF", "pic.tif"}, {"'deflate tif'", "pic.tif"},
        {".PCX", "pic.pcx"}, {"11", ""},          {"13", "pic.avif"},  {"webp", "pic.webp"},
        {"16", ""},          {"gif", ""},         {"mp3", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const fs::path out = dir_ / "out";
        // Clearing the folder keeps a file from an earlier case from satisfying exists, or a
        // leftover from failing is_empty.
        fs::remove_all(out);
        const Result r =
            run("run " + q(dir_ / "s.bip") + " " + q(in) + " -o " + q(out) + " --to " + c.to);
        // An empty written string means the type must be refused: nonzero status and nothing
        // written.
        if (*c.written) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(fs::exists(out / c.written));
        } else {
            EXPECT_NE(r.status, 0);
            EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
        }
    }
}

// A missing script and an output folder that cannot be made, here under a regular file, are
// failures with status 1; leaving out -o is a usage error with status 2.
TEST_F(Cli, RunRefusesAMissingScriptOrFolder) {
    const fs::path in = make("a.png", 2, 2);
    const Result r = run("run " + q(dir_ / "none.bip") + " " + q(in) + " -o " + q(dir_ / "o"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("none.bip: cannot read the script"), std::string::npos) << r.err;
    std::ofstream(dir_ / "s.bip") << "NEGATIVE\n";
    std::ofstream(dir_ / "file") << "x";
    const Result f = run("run " + q(dir_ / "s.bip") + " " + q(in) + " -o " + q(dir_ / "file/sub"));
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("cannot create the output folder"), std::string::npos) << f.err;
    EXPECT_EQ(run("run " + q(dir_ / "s.bip") + " " + q(in)).status, 2);
}

// SAVE lines of a script write the picture as it is at that line into the
// output folder, in the output type, named after the input and the suffix;
// a name already written for the input (or the final output's) gets -1, -2.
TEST_F(Cli, RunPerformsSaveLines) {
    // Trace: NEGATIVE then SAVE=_neg writes pic_neg.png; after GAMMA, a plain SAVE would be
    // pic.png, which the final output owns, so it becomes pic-1.png; SAVE=_neg.PNG would be
    // pic_neg.png again, so it becomes pic_neg-1.png; the last NEGATIVE gives the final pic.png.
    const fs::path in = make("pic.bmp", 12, 7);
    std::ofstream(dir_ / "s.bip") << "NEGATIVE\r\nSAVE=_neg\r\nGAMMA=80,80,80\r\nSAVE\r\n"
                                     "SAVE=_neg.PNG\r\nNEGATIVE\r\n";
    const fs::path out = dir_ / "out";
    const Result r = run("run " + q(dir_ / "s.bip") + " " + q(in) + " -o " + q(out) + " --to png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 converted, 0 failed\n");

    Document doc;
    TLoader loader(doc);
    ASSERT_TRUE(load(in, doc, loader));
    doc.Ensure24();
    // Each stage is copied before the next operation so that every saved file has its own expected
    // picture.
    Bitmap negative = doc.surface;
    ApplyNegative(negative);
    Bitmap gamma = negative;
    ChannelMaps maps;
    ApplyGamma(gamma, maps, 80, 80, 80);
    Bitmap last = gamma;
    ApplyNegative(last);

    const std::pair<const char*, const Bitmap*> files[] = {{"pic_neg.png", &negative},
                                                           {"pic-1.png", &gamma},
                                                           {"pic_neg-1.png", &gamma},
                                                           {"pic.png", &last}};
    for (const auto& [name, expected] : files) {
        Document got;
        TLoader lg(got);
        ASSERT_TRUE(load(out / name, got, lg)) << name;
        got.Ensure24();
        EXPECT_TRUE(got.surface.SamePixels(*expected)) << name;
    }
    // Exactly four files: no SAVE wrote anything besides the names traced above.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 4);
}

// A SAVE suffix cannot lead out of the output folder; the line is reported
// and the input counts as failed.
TEST_F(Cli, RunRefusesASaveSuffixWithAFolder) {
    // The suffix would lead up through dot-dots; both the test folder and its parent are checked
    // so the file appears in neither.
    const fs::path in = make("pic.png", 3, 3);
    std::ofstream(dir_ / "s.bip") << "SAVE=/../../escaped\n";
    const fs::path out = dir_ / "out";
    const Result r = run("run " + q(dir_ / "s.bip") + " " + q(in) + " -o " + q(out));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("s.bip:1: SAVE: the suffix may not name a folder"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "0 converted, 1 failed\n");
    EXPECT_FALSE(fs::exists(dir_ / "escaped.png"));
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "escaped.png"));
}

// apply performs SAVE beside its output and never over its input.
TEST_F(Cli, ApplySavesBesideTheOutputNotOverTheInput) {
    // The input and the output share one folder, so a plain SAVE named pic.png would land on the
    // input; it becomes pic-1.png instead, and SAVE=_x writes pic_x.png.
    const fs::path in = make("pic.png", 5, 5);
    // Raw bytes of the input, compared after the run to prove it was not rewritten.
    const std::string before = [&] {
        std::ifstream f(in, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }();
    const Result r =
        run("apply " + q(in) + " " + q(dir_ / "result.png") + " NEGATIVE SAVE SAVE=_x");
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream f(in, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), before);
    EXPECT_TRUE(fs::exists(dir_ / "pic-1.png"));
    EXPECT_TRUE(fs::exists(dir_ / "pic_x.png"));
    EXPECT_TRUE(fs::exists(dir_ / "result.png"));
}

namespace {

// Whole file as raw bytes, used to prove a file was left unchanged.
std::string fileBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The output would be the input itself: refused, the input untouched.
TEST_F(Cli, NeverReplacesTheInput) {
    // Each case would write onto pic.png: convert and apply name it as output, run with -o set to
    // its own folder keeps the name, and SAVE=.. is refused for its dot-dots. All four fail with
    // status 1 and leave the input bytes as they were.
    const fs::path in = make("pic.png", 6, 4);
    const std::string before = fileBytes(in);
    std::ofstream(dir_ / "n.bip") << "NEGATIVE\n";
    std::ofstream(dir_ / "dots.bip") << "SAVE=..\n";
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"convert " + q(in) + " " + q(in), "refusing to replace the input file"},
        {"apply " + q(in) + " " + q(in) + " NEGATIVE", "refusing to replace the input file"},
        {"run " + q(dir_ / "n.bip") + " " + q(in) + " -o " + q(dir_),
         "refusing to replace the input file"},
        {"run " + q(dir_ / "dots.bip") + " " + q(in) + " -o " + q(dir_ / "o"),
         "SAVE: the suffix may not hold \"..\""},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(fileBytes(in), before) << c.args;
    }
}

} // namespace
// `apply --second FILE`: the picture the Compute lines combine the input
// with. A line that needs it and finds none, or one of another size, names
// the line and the reason and nothing is written.
TEST_F(Cli, ApplyCombinesWithTheSecondPicture) {
    // Both pictures come from the same pattern; other.bmp is then rewritten with its rows
    // reversed.
    const fs::path in = make("in.png", 6, 4);
    const fs::path other = make("other.bmp", 6, 4);
    Document first, second;
    TLoader l1(first), l2(second);
    ASSERT_TRUE(load(in, first, l1));
    ASSERT_TRUE(load(other, second, l2));
    first.Ensure24();
    second.Ensure24();
    // The second picture is the input turned around, so the product differs from both.
    for (int y = 0; y < 4; ++y)
        std::reverse(second.surface.ScanLine(y), second.surface.ScanLine(y) + 18);
    WriteImageFile(second.surface, other.string(), SaveTypeForExtension("other.bmp"));

    const fs::path out = dir_ / "out.png";
    const Result r = run("apply " + q(in) + " " + q(out) + " --second " + q(other) + " MULTIPLY");
    ASSERT_EQ(r.status, 0) << r.err;
    Document got;
    TLoader lg(got);
    ASSERT_TRUE(load(out, got, lg));
    got.Ensure24();
    // The product is left in first.surface, which is what the output is compared against.
    MultiplyBitmaps(first.surface, second.surface);
    EXPECT_TRUE(got.surface.SamePixels(first.surface));

    // DUPLICATE makes the input its own second picture.
    const Result dup = run("apply " + q(in) + " " + q(dir_ / "dup.png") + " DUPLICATE MINIMUM");
    EXPECT_EQ(dup.status, 0) << dup.err;
}

struct SecondFailure {
    // Text after "apply IN OUT"; the first {narrow} is replaced by the quoted path of a 5x4
    // picture.
    const char* args; // after "apply IN OUT"; {narrow} is a 5x4 picture
    // Expected exit status: 1 for a run that fails, 2 for a usage error.
    int status;
    const char* message;
};

class CliSecondFails : public Cli, public testing::WithParamInterface<SecondFailure> {};

TEST_P(CliSecondFails, SaysWhyAndWritesNothing) {
    const SecondFailure& c = GetParam();
    const fs::path in = make("in.png", 6, 4);
    const fs::path narrow = make("narrow.png", 5, 4);
    const fs::path out = dir_ / "out.png";
    std::string args = c.args;
    // 8 is the length of "{narrow}".
    if (const size_t at = args.find("{narrow}"); at != std::string::npos)
        args.replace(at, 8, q(narrow));
    const Result r = run("apply " + q(in) + " " + q(out) + " " + args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
}

// A missing or mismatched second picture and a missing second file fail with status 1; --second
// without a file and an out-of-range value are usage errors with status 2, the last showing
// --second may follow the lines. nowhere.png is relative to the test's working folder.
INSTANTIATE_TEST_SUITE_P(
    Lines, CliSecondFails,
    testing::Values(
        SecondFailure{"NEGATIVE MULTIPLY", 1,
                      "command line:2: Multiply: there is no second picture"},
        SecondFailure{"--second {narrow} AVERAGE=50", 1,
                      "command line:1: Average: the second picture is 5x4 at 24 bits, the image "
                      "6x4 at 24 bits"},
        SecondFailure{"--second nowhere.png SWAP", 1, "nowhere.png: No such file"},
        SecondFailure{"SWAP --second", 2, "--second needs a file"},
        SecondFailure{"AVERAGE=100 --second {narrow}", 2, "command line:1: value out of range"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Two inputs that would give the same output name refuse the run before
// anything is written, naming both.
TEST_F(Cli, RunRefusesInputsThatWouldShareAnOutput) {
    // a.bmp and a.png share a stem, so --to png would write both as out/a.png.
    const fs::path a = make("a.bmp", 4, 3);
    const fs::path b = make("a.png", 4, 3);
    std::ofstream(dir_ / "s.bip") << "NEGATIVE\n";
    const fs::path out = dir_ / "out";
    const Result r =
        run("run " + q(dir_ / "s.bip") + " " + q(a) + " " + q(b) + " -o " + q(out) + " --to png");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(a.string() + " and " + b.string() + " would both be written as " +
                         (out / "a.png").string()),
              std::string::npos)
        << r.err;
    // The folder is expected to exist yet hold nothing: the clash is found before any input is
    // written.
    EXPECT_TRUE(fs::is_empty(out));
    // Each in its own type, they do not meet.
    const Result own = run("run " + q(dir_ / "s.bip") + " " + q(a) + " " + q(b) + " -o " + q(out));
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_TRUE(fs::exists(out / "a.bmp"));
    EXPECT_TRUE(fs::exists(out / "a.png"));
}

// A script with NEXT walks the inputs in order as the viewer walks its list;
// only its SAVE lines write, and a SAVE of one input never takes the name of
// another's output.
TEST_F(Cli, RunWalksTheInputsWithNext) {
    std::string inputs;
    for (int i = 0; i < 3; ++i)
        inputs += " " + q(make("f" + std::to_string(i) + ".bmp", 5 + i, 4));
    // The script starts with NEXT, so no f0_n.bmp is written, and f1_n.bmp and f2_n.bmp are the
    // negatives of f1 and f2.
    std::ofstream(dir_ / "walk.bip") << "NEXT\r\nNEGATIVE\r\nSAVE=_n\r\n";
    const fs::path out = dir_ / "out";
    const Result r = run("run " + q(dir_ / "walk.bip") + inputs + " -o " + q(out) + " -j 2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 converted, 0 failed\n");
    EXPECT_FALSE(fs::exists(out / "f0_n.bmp"));
    for (const char* name : {"f1", "f2"}) {
        Document in, got;
        TLoader li(in), lg(got);
        ASSERT_TRUE(load(dir_ / (std::string(name) + ".bmp"), in, li));
        ASSERT_TRUE(load(out / (std::string(name) + "_n.bmp"), got, lg)) << name;
        in.Ensure24();
        got.Ensure24();
        ApplyNegative(in.surface);
        EXPECT_TRUE(got.surface.SamePixels(in.surface)) << name;
    }
    // Exactly the two SAVE files; no final output per input is written.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}
