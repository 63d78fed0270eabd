// lumara-cli's manners as a Linux tool: where help, errors and progress go,
// its exit status, --quiet and "--".
#include "document/FileTypes.h"
#include "document/ImageWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

// status stays -1 when the child did not exit normally or a pipe could not be made.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until read returns 0 or fails, so an error also ends the loop and keeps what was read.
std::string readAll(int fd) {
    std::string text;
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = read(fd, buf.data(), buf.size())) > 0)
        text.append(buf.data(), size_t(n));
    return text;
}

// Runs lumara-cli in folder with args; standard output and error are pipes,
// or standard error is a terminal when errTerminal is set.
Result runCli(const fs::path& folder, const std::vector<std::string>& args, bool errTerminal) {
    int out[2], err[2] = {-1, -1};
    if (pipe(out) != 0) return {};
    int master = -1;
    pid_t pid;
    if (errTerminal) {
        // forkpty makes the new terminal the child's standard streams; the dup2 below moves
        // standard output back onto the pipe, leaving only standard error on the terminal.
        pid = forkpty(&master, nullptr, nullptr, nullptr);
    } else {
        if (pipe(err) != 0) return {};
        pid = fork();
    }
    if (pid == 0) {
        dup2(out[1], 1);
        if (!errTerminal) dup2(err[1], 2);
        close(out[0]);
        if (chdir(folder.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        std::string program = LUMARA_CLI_PATH;
        // argv[0] is the program path; the arguments are copied because execv takes non-const char
        // pointers, and the copies live until execv replaces the process.
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent closes its write ends; otherwise the reads would never see end of file.
    close(out[1]);
    if (!errTerminal) close(err[1]);
    Result r;
    r.out = readAll(out[0]);
    r.err = readAll(errTerminal ? master : err[0]);
    close(out[0]);
    close(errTerminal ? master : err[0]);
    int st = 0;
    // The child is reaped after its streams are drained, and a signal death reports -1.
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class CliHabits : public testing::Test {
  protected:
    // The folder is cleared first so leftovers from an earlier run with the same process id cannot
    // affect the test; in.png and -dash.png are identical 5x4 pictures and neg.bip holds one
    // NEGATIVE line.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("lumara-cli-habits-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Bitmap b(5, 4, 24);
        b.Fill(0x102030);
        WriteImageFile(b, (dir_ / "in.png").string(), stPng);
        WriteImageFile(b, (dir_ / "-dash.png").string(), stPng);
        std::ofstream(dir_ / "neg.bip") << "NEGATIVE\n";
    }
    void TearDown() override { fs::remove_all(dir_); }
    Result run(const std::vector<std::string>& args, bool errTerminal = false) {
        return runCli(dir_, args, errTerminal);
    }
    fs::path dir_;
};

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    // An empty string means the stream must be exactly empty, not just lacking some text.
    const char* outHas; // empty: nothing on standard output
    const char* errHas; // empty: nothing on standard error
};

class CliUsage : public CliHabits, public testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, AnswersOnTheRightStreamWithTheRightStatus) {
    const UsageCase& c = GetParam();
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (*c.outHas) {
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    } else {
        EXPECT_EQ(r.out, "");
    }
    if (*c.errHas) {
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
}

// After "--" every word is a file, so --help is looked up as a file, and such names are reported
// with "./" in front; -q keeps info's output and error messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    testing::Values(
        UsageCase{"help", {"--help"}, 0, "Usage: lumara-cli", ""},
        UsageCase{"short_help", {"-h"}, 0, "--quiet", ""},
        UsageCase{"help_after_a_command", {"run", "--help"}, 0, "Usage: lumara-cli", ""},
        UsageCase{"version", {"--version"}, 0, "Lumara 5.7", ""},
        UsageCase{"nothing", {}, 2, "", "Usage: lumara-cli"},
        UsageCase{"unknown_option", {"--frobnicate"}, 2, "", "unknown option '--frobnicate'"},
        UsageCase{"unknown_option_of_a_command",
                  {"convert", "in.png", "out.bmp", "--bogus"},
                  2,
                  "",
                  "unknown option '--bogus' for convert"},
        // An option of another command is no option of this one.
        UsageCase{"option_of_run_given_to_info",
                  {"info", "in.png", "-j", "2"},
                  2,
                  "",
                  "unknown option '-j' for info"},
        UsageCase{"unknown_command", {"frob"}, 2, "", "unknown command 'frob'"},
        UsageCase{"missing_operands", {"convert", "in.png"}, 2, "", "needs IN and OUT"},
        UsageCase{"help_after_the_end_of_options_is_a_file",
                  {"info", "--", "--help"},
                  1,
                  "",
                  "./--help: No such file"},
        UsageCase{"dash_file_after_the_end_of_options",
                  {"info", "--", "-dash.png"},
                  0,
                  "./-dash.png 5x4",
                  ""},
        UsageCase{"quiet_keeps_the_output_of_info", {"-q", "info", "in.png"}, 0, "in.png 5x4", ""},
        UsageCase{"quiet_keeps_errors",
                  {"--quiet", "info", "gone.png"},
                  1,
                  "",
                  "gone.png: No such file"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// After "--" both dash names are files, and the output lands in the test folder because the child
// runs there.
TEST_F(CliHabits, DashNamesAfterTheEndOfOptionsAreFiles) {
    const Result r = run({"convert", "--", "-dash.png", "-out.bmp"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "-out.bmp"));
}

// The summary goes to standard output unless --quiet is set; with --quiet the run still writes its
// output file.
TEST_F(CliHabits, RunSummarisesUnlessQuiet) {
    Result r = run({"run", "neg.bip", "in.png", "-o", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 converted, 0 failed\n");
    EXPECT_EQ(r.err, ""); // not a terminal: no progress
    r = run({"run", "--quiet", "neg.bip", "in.png", "-o", "out2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(dir_ / "out2" / "in.png"));
}

// "1/1" appears on standard error only when it is a terminal, and -q suppresses it there too.
TEST_F(CliHabits, ProgressOnlyOnATerminalAndNotWhenQuiet) {
    Result r = run({"run", "neg.bip", "in.png", "-o", "out"}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("1/1"), std::string::npos) << r.err;
    r = run({"run", "-q", "neg.bip", "in.png", "-o", "out"}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("1/1"), std::string::npos) << r.err;
}

} // namespace
