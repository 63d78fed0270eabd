// The desktop's side of the program: the MIME types of the desktop entry, the
// files of the command line and the hand-off of files to a running window.
#include "app/shell/InstanceAtoms.h"
#include "desktop/CommandLineFiles.h"
#include "desktop/DesktopMimeTypes.h"
#include "desktop/InstanceHandOff.h"
#include "document/FileTypes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMimeDatabase>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

// A linear search, enough for the short MIME lists compared here.
bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A folder of its own, made the runtime folder of the instance marker.
class ScratchFolder : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and separate tests out of each
        // other's folders.
        dir_ = fs::temp_directory_path() /
               ("lumara-desktop-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The final 1 overwrites any value inherited from the environment.
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Writes one byte so the name exists as a regular file, and returns its full path.
    std::string touch(const std::string& name) {
        const fs::path p = dir_ / name;
        std::ofstream(p) << "x";
        return p.string();
    }
    fs::path dir_;
};

// The marker of a window that crashed: it names a process that has ended.
void markerOfAnEndedProcess() {
    // The child ends at once. _exit skips the atexit handlers and gtest's teardown that the child
    // would otherwise run as a copy of the test process.
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    // Reaping the child leaves its pid naming no live process.
    waitpid(pid, nullptr, 0);
    AddAtom(kInstanceAtom);
    // Overwrites the marker's contents with the ended pid.
    std::ofstream(fs::path(AtomDirectory()) / kInstanceAtom) << pid << '\n';
}

QCoreApplication& app() {
    // QCoreApplication keeps references to argc and argv, so both must outlive it. Static storage
    // keeps them alive for the whole run.
    static int argc = 1;
    static char name[] = "test_desktop";
    static char* argv[] = {name, nullptr};
    // A function-local static is built once, on the first call. Every test that uses the MIME
    // database or the event loop calls app() first.
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Lets the event loop run until done() or a generous limit (a hang, not a
// slow machine, reaches it).
template <class Done> void runEventsUntil(Done done) {
    QDeadlineTimer limit(30000);
    // Each pass runs events for up to 50 ms, so done() is checked at least that often until the 30
    // s limit.
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

TEST(DesktopMimeTypes, EveryFileTypeRowHasAnEntry) {
    // Passing nullptr asks only whether the row has an entry, without fetching its types.
    for (const FileType& t : FileTypes())
        EXPECT_TRUE(MimeTypesOfFileType(t.name, nullptr))
            << t.name << ": a new file type needs its MIME types in DesktopMimeTypes.cpp "
            << "(empty while the viewer cannot open it)";
}

TEST(DesktopMimeTypes, FirstTypeOfARowIsWhatTheMimeDatabaseCallsItsExtensions) {
    app();
    const QMimeDatabase db;
    const std::vector<std::string> own = OwnMimeTypes();
    for (const FileType& t : FileTypes()) {
        std::vector<std::string> types;
        // Rows with no entry or an empty list are skipped, since the viewer offers no type for
        // them.
        if (!MimeTypesOfFileType(t.name, &types) || types.empty()) continue;
        SCOPED_TRACE(t.name);
        for (const std::string& ext : t.extensions) {
            const QMimeType m = db.mimeTypeForFile(QString::fromStdString("x" + ext).toLower(),
                                                   QMimeDatabase::MatchExtension);
            // A default result means the database has no type for the extension, so the program's
            // own definitions must supply the first listed type.
            if (m.isDefault()) {
                // Unknown to the database here: the program must bring it.
                EXPECT_TRUE(contains(own, types.front())) << ext;
                continue;
            }
            EXPECT_EQ(m.name().toStdString(), types.front()) << ext;
        }
    }
}

TEST(DesktopMimeTypes, EachTypeIsListedOnceAndEndsWithASemicolon) {
    const std::vector<std::string> all = DesktopMimeTypes();
    // A set drops duplicates, so equal sizes mean no type appears twice.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    for (const char* expected : {"image/jpeg", "image/png", "image/tiff", "image/x-dcx"})
        EXPECT_TRUE(contains(all, expected)) << expected;
    // Kinds the viewer refuses today are not offered.
    for (const char* refused : {"image/emf", "image/x-photo-cd", "audio/x-wav"})
        EXPECT_FALSE(contains(all, refused)) << refused;
    const std::string value = DesktopMimeTypeValue();
    // The desktop entry's MimeType value must end with ';', and an empty value fails here before
    // back() is read.
    ASSERT_FALSE(value.empty());
    EXPECT_EQ(value.back(), ';');
}

TEST(DesktopEntry, GeneratedFileListsTheTableTypesAndTakesSeveralFiles) {
    std::ifstream in(LUMARA_DESKTOP_FILE);
    ASSERT_TRUE(in) << LUMARA_DESKTOP_FILE;
    std::map<std::string, std::string> keys;
    std::string line;
    // Each line is split at its first '=', so a value may itself contain '='. A repeated key keeps
    // its last value.
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_EQ(keys["MimeType"], DesktopMimeTypeValue());
    EXPECT_EQ(keys["Exec"], "lumara %F");
    EXPECT_EQ(keys["Icon"], "com.korvane.Lumara");
}

struct FilesCase {
    const char* name;
    std::vector<std::string> arguments; // relative to the scratch folder
    std::vector<std::string> expected;  // likewise
};

class CommandLine : public ScratchFolder, public testing::WithParamInterface<FilesCase> {};

TEST_P(CommandLine, NamesTheFilesToOpen) {
    const FilesCase& c = GetParam();
    // The names include two adjacent blanks and non-ASCII letters, so joining arguments and
    // encoding are both exercised.
    for (const char* f : {"My Summer  Pics.jpg", "a.png", "b.png", "Grüße aus Köln", "x y"})
        touch(f);
    std::vector<std::string> expected;
    for (const std::string& e : c.expected)
        expected.push_back((dir_ / e).string());
    // The folder is passed as the base that relative arguments are resolved against.
    EXPECT_EQ(CommandLineFiles(c.arguments, dir_.string()), expected);
}

// In "unquoted blanks" the empty argument between "Summer" and "Pics.jpg" joins as a second blank,
// which rebuilds "My Summer  Pics.jpg".
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(
        FilesCase{"none", {}, {}}, FilesCase{"one", {"a.png"}, {"a.png"}},
        FilesCase{"unquoted blanks", {"My", "Summer", "", "Pics.jpg"}, {"My Summer  Pics.jpg"}},
        FilesCase{
            "several", {"a.png", "b.png", "Grüße aus Köln"}, {"a.png", "b.png", "Grüße aus Köln"}},
        // One missing among several still opens the others.
        FilesCase{"one missing", {"gone.png", "b.png"}, {"gone.png", "b.png"}},
        // Nothing exists: the joined name is what the open reports missing.
        FilesCase{"none exist", {"no", "such"}, {"no such"}},
        // The joined name wins when it exists, even if its parts do too.
        FilesCase{"joined exists", {"x", "y"}, {"x y"}}),
    [](const testing::TestParamInfo<FilesCase>& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST(HandOffMessage, DecodesWhatWasEncoded) {
    const std::vector<std::string> files = {"/tmp/two  blanks.png", "/tmp/Grüße/日本.jpg",
                                            "/tmp/line\nbreak", "/tmp/noext"};
    std::vector<std::string> got;
    // A newline inside a name survives the round trip, so the encoding cannot split names on
    // newlines.
    ASSERT_TRUE(DecodeHandOff(EncodeHandOff(files), &got));
    EXPECT_EQ(got, files);
}

TEST(HandOffMessage, RefusesWhatIsNotAWholeMessage) {
    const std::string good = EncodeHandOff({"/a.png", "/b.png"});
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"empty", ""},
        {"header only", "LUMARA-OPEN 1\n"},
        {"cut short", good.substr(0, good.size() - 3)},
        {"no end mark", good.substr(0, good.size() - 1)},
        {"bytes after the end", good + "junk"},
        {"other header", "LUMARA-OPEN 2\n/a.png" + std::string(2, '\0')},
    };
    for (const auto& c : cases) {
        // A refused message must leave the output vector as it was, so got starts with a known
        // value.
        std::vector<std::string> got = {"unchanged"};
        EXPECT_FALSE(DecodeHandOff(c.message, &got)) << c.name;
        EXPECT_EQ(got, std::vector<std::string>{"unchanged"}) << c.name;
    }
}

TEST_F(ScratchFolder, FilesReachTheListeningWindow) {
    app();
    std::vector<std::vector<std::string>> received;
    // The callback runs when the event loop delivers a message. received fills only inside
    // runEventsUntil.
    HandOffListener listener([&](const std::vector<std::string>& f) { received.push_back(f); });
    ASSERT_TRUE(listener.Listen()) << listener.ErrorText();
    const std::vector<std::string> first = {"/p/two  blanks.png", "/p/Grüße"};
    const std::vector<std::string> second = {"/p/noext"};
    // The sender needs no answer from the window's event loop.
    ASSERT_TRUE(HandFilesToRunningInstance(first));
    // Two calls are two separate messages, and they must arrive in the order they were sent, each
    // as its own list.
    ASSERT_TRUE(HandFilesToRunningInstance(second));
    runEventsUntil([&] { return received.size() == 2; });
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], first);
    EXPECT_EQ(received[1], second);
}

TEST_F(ScratchFolder, ASocketLeftBehindIsReplaced) {
    app();
    fs::create_directories(AtomDirectory());
    // A plain file left at the socket path must not stop Listen from succeeding.
    std::ofstream(HandOffSocketPath()) << "left by a crash";
    HandOffListener listener([](const std::vector<std::string>&) {});
    EXPECT_TRUE(listener.Listen()) << listener.ErrorText();
}

TEST_F(ScratchFolder, NobodyListeningMeansNotHanded) {
    app();
    // With no listener the hand-off must fail once its limit of 1000 runs out.
    EXPECT_FALSE(HandFilesToRunningInstance({"/p/a.png"}, 1000));
}

TEST_F(ScratchFolder, AWindowStillStartingGetsTheFilesOnceItListens) {
    app();
    // The marker names this very process, which is alive, so the deciding thread must wait for a
    // listener rather than take over.
    AddAtom(kInstanceAtom); // this process: alive, not listening yet
    const std::vector<std::string> files = {"/p/late.png"};
    std::atomic<int> decision{-1};
    // Decides on another thread, because the main thread must run the event loop that serves the
    // listener. An atomic carries the result across threads.
    std::thread second([&] {
        bool holds = true;
        decision = int(DecideStartWithHandOff(false, files, &holds));
    });
    // The sleep makes the decision start before any listener exists, so the late listener is what
    // the test covers.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::vector<std::string>> received;
    HandOffListener listener([&](const std::vector<std::string>& f) { received.push_back(f); });
    ASSERT_TRUE(listener.Listen());
    // The thread is joined only after the files arrive, so it has finished its hand-off and its
    // decision is set.
    runEventsUntil([&] { return !received.empty(); });
    second.join();
    EXPECT_EQ(decision.load(), int(StartDecision::EndSilently));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], files);
}

struct StartCase {
    const char* name;
    bool markerThere;
    bool windowListens;
    bool albumShowRuns;
    bool withFiles;
    StartDecision decision;
    bool holdsMarker;
    bool markerAfter;
    bool handed;
};

class StartRule : public ScratchFolder, public testing::WithParamInterface<StartCase> {};

TEST_P(StartRule, DecidesAndHandsOver) {
    app();
    const StartCase& c = GetParam();
    // A marker with no listening window is made to name an ended process, as a crash would leave
    // it. Otherwise the marker belongs to this live process.
    if (c.markerThere && !c.windowListens)
        markerOfAnEndedProcess();
    else if (c.markerThere)
        AddAtom(kInstanceAtom);
    if (c.albumShowRuns) AddAtom(kAlbumShowAtom);
    std::vector<std::vector<std::string>> received;
    HandOffListener listener([&](const std::vector<std::string>& f) { received.push_back(f); });
    if (c.windowListens) {
        ASSERT_TRUE(listener.Listen());
    }
    const std::vector<std::string> files =
        c.withFiles ? std::vector<std::string>{"/p/a b.png", "/p/c"} : std::vector<std::string>{};
    // holds starts as the opposite of the expected value, so the check below proves that the call
    // wrote it.
    bool holds = !c.holdsMarker;
    EXPECT_EQ(DecideStartWithHandOff(false, files, &holds), c.decision);
    EXPECT_EQ(holds, c.holdsMarker);
    EXPECT_EQ(AtomExists(kInstanceAtom), c.markerAfter);
    if (c.handed) runEventsUntil([&] { return !received.empty(); });
    // One more pass lets a stray message arrive, so an unexpected hand-off shows up as a size
    // mismatch.
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), c.handed ? 1u : 0u);
    if (c.handed) {
        EXPECT_EQ(received[0], files);
    }
}

// The fields run: marker there, window listens, album show runs, with files, then the expected
// decision, marker held, marker after, and files handed.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartRule,
    testing::Values(StartCase{"first start", false, false, false, true, StartDecision::Run, true,
                              true, false},
                    StartCase{"files to the running window", true, true, false, true,
                              StartDecision::EndSilently, false, true, true},
                    // Today's rule: a start without files ends and clears the marker.
                    StartCase{"no files", true, true, false, false, StartDecision::EndSilently,
                              false, false, false},
                    // The window that made the marker is gone: this start takes over.
                    StartCase{"marker left by a crash", true, false, false, true,
                              StartDecision::Run, true, true, false},
                    StartCase{"album show running", true, true, true, true,
                              StartDecision::EndSilently, false, true, false}),
    [](const testing::TestParamInfo<StartCase>& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });
