// The run engine: the order of a run, what ends it, what it reports, and
// the lines whose effect reaches past the picture.
#include "batch/engine/BatchRun.h"
#include "batch/engine/EditorPlacement.h"

#include "document/Document.h"
#include "document/Undo.h"
#include "processing/lut/PointOperations.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumara;

namespace {

// A BatchHost that acts on nothing and records each call, so a test can check what a run asked of
// its host: saved suffixes, abort questions and messages in order, plus counters for moves, ready
// calls and cleared save marks. Its answers come from answerAbort and canMove. betweenLines is the
// one point where a test can act while a run is under way.
struct ScriptedHost : BatchHost {
    std::vector<std::string> saves, questions, told;
    bool answerAbort = false;
    bool canMove = true;
    int moves = 0, clearedMarks = 0, readies = 0, lineBreaks = 0;
    std::function<void(int)> betweenLines; // called with the count of breaks so far
    bool Save(const std::string& suffix) override {
        saves.push_back(suffix);
        return true;
    }
    bool Next() override {
        ++moves;
        return canMove;
    }
    // PREVIOUS goes through Next, so both moves are counted in moves and both fail when canMove is
    // false.
    bool Previous() override { return Next(); }
    bool AskAbort(const std::string& q) override {
        questions.push_back(q);
        return answerAbort;
    }
    void LetMessagesRun() override {
        // The hook is called before lineBreaks grows, so its first call receives 0 and its second
        // receives 1.
        if (betweenLines) betweenLines(lineBreaks);
        ++lineBreaks;
    }
    void Ready() override { ++readies; }
    void ClearSaveMark() override { ++clearedMarks; }
    void Tell(const std::string& m) override { told.push_back(m); }
};

// Fills a w by h 24-bit picture whose bytes depend on column and row (x*16, y*60, 255-x*16). With
// the default 16 by 4 the largest values are 240 and 180. The size, depth and file name in state
// are set by hand to match the surface, and the path's folder "holiday" and name "a.jpg" are what
// the prompt cases search.
void gradient(Document& d, int w = 16, int h = 4) {
    d.NewImage(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = d.surface.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x * 16);
            p[1] = uint8_t(y * 60);
            p[2] = uint8_t(255 - x * 16);
        }
    d.state.ImageWidth = w;
    d.state.ImageHeight = h;
    d.state.ImageBitsPerPixel = 24;
    d.state.CurrentFile = "/photos/holiday/a.jpg";
}

} // namespace

// NEGATIVE then SAVE: both lines count as performed, and the pixels equal a copy negated directly.
// Save receives only the text after "=", Ready is called once, and nothing is told because no line
// was left out.
TEST(BatchRun, PerformsEveryLineAndSetsTheRunningFlagOnlyAround) {
    Document d;
    gradient(d);
    Document expected;
    gradient(expected);
    ApplyNegative(expected.surface);
    ScriptedHost host;
    bool runningDuring = false;
    // The flag is sampled from inside the run through the host hook, then checked false again once
    // the run has returned.
    host.betweenLines = [&](int) { runningDuring = d.state.BatchRunning; };
    const BatchRunResult r = RunBatchScript({"NEGATIVE", "SAVE=_n"}, d, host);
    EXPECT_EQ(r.end, RunEnd::Completed);
    EXPECT_EQ(r.performed, 2);
    EXPECT_TRUE(runningDuring);
    EXPECT_FALSE(d.state.BatchRunning);
    EXPECT_TRUE(d.surface.SamePixels(expected.surface));
    EXPECT_EQ(host.saves, std::vector<std::string>{"_n"});
    EXPECT_EQ(host.readies, 1);
    EXPECT_TRUE(host.told.empty());
}

// Esc (the cancel request) and the slideshow stop request both end the run
// before the next line, and the batch-save mark goes.
TEST(BatchRun, StopRequestsEndTheRunBeforeTheNextLine) {
    // Both kinds of stop request go through the same run.
    for (const bool slideshowStop : {false, true}) {
        SCOPED_TRACE(slideshowStop);
        Document d;
        gradient(d);
        // Both requests are raised before the run, yet its first line is still performed, so a run
        // clears requests left from earlier when it starts.
        d.state.CancelRequest = d.state.SlideshowStopRequest = true; // from before: cleared
        ScriptedHost host;
        // The second hook call raises the request. Since performed is 1, the first NEGATIVE ran
        // and the SAVE line never reached the host.
        host.betweenLines = [&](int n) {
            if (n == 1)
                (slideshowStop ? d.state.SlideshowStopRequest : d.state.CancelRequest) = true;
        };
        const BatchRunResult r = RunBatchScript({"NEGATIVE", "SAVE=_a", "NEGATIVE"}, d, host);
        EXPECT_EQ(r.end, RunEnd::Stopped);
        EXPECT_EQ(r.performed, 1);
        EXPECT_TRUE(host.saves.empty());
        // A stopped run clears the batch-save mark exactly once and leaves neither request raised.
        EXPECT_EQ(host.clearedMarks, 1);
        EXPECT_FALSE(d.state.CancelRequest);
        EXPECT_FALSE(d.state.SlideshowStopRequest);
        EXPECT_FALSE(d.state.BatchRunning);
    }
}

// Each prompt line comes with whether a question is expected and its exact text. The search covers
// the whole path, so HOLIDAY matches the folder "holiday" and asks nothing. The question itself
// names only the file, "a.jpg", quotes the string and ends with "\nAbort?".
TEST(BatchRun, PromptsAskTheWholeQuestionAndYesEndsTheRun) {
    const struct {
        const char* line;
        bool asks;
        const char* question;
    } cases[] = {
        {"PROMPT_FILESTRING=raw", true, "a.jpg does not contain \"raw\"\nAbort?"},
        {"PROMPT_FILESTRING=HOLIDAY", false, ""}, // compared in upper case
        {"PROMPT_HAS_FILESTRING=Holiday", true, "a.jpg contains \"Holiday\"\nAbort?"},
        {"PROMPT_HAS_FILESTRING=raw", false, ""},
    };
    for (const auto& c : cases) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.line) + (yes ? " yes" : " no"));
            Document d;
            gradient(d);
            ScriptedHost host;
            host.answerAbort = yes;
            const BatchRunResult r = RunBatchScript({c.line, "NEGATIVE"}, d, host);
            // Without a question the answer never matters: the run completes with yes or no.
            if (!c.asks) {
                EXPECT_TRUE(host.questions.empty());
                EXPECT_EQ(r.end, RunEnd::Completed);
                continue;
            }
            EXPECT_EQ(host.questions, std::vector<std::string>{c.question});
            EXPECT_EQ(r.end, yes ? RunEnd::Aborted : RunEnd::Completed);
            // ImageModified shows whether the NEGATIVE after the prompt ran. A yes ends the run
            // before it and clears the save mark once; a no clears nothing.
            EXPECT_EQ(d.state.ImageModified, !yes);
            EXPECT_EQ(host.clearedMarks, yes ? 1 : 0);
        }
    }
}

// NEXT that did not move (a declined discard question, a failed open, the
// end of a list) ends the run with a message: the lines after it would work
// on the picture already done, or on the blank one.
TEST(BatchRun, AMoveThatFailsEndsTheRunWithAMessage) {
    for (const char* move : {"NEXT", "PREVIOUS"}) {
        SCOPED_TRACE(move);
        Document d;
        gradient(d);
        ScriptedHost host;
        // canMove false stands for any move that did not happen.
        host.canMove = false;
        // NEGATIVE and SAVE follow the move and neither may run, so there is no save and the
        // picture stays unmodified.
        const BatchRunResult r = RunBatchScript({move, "NEGATIVE", "SAVE=_x"}, d, host);
        EXPECT_EQ(r.end, RunEnd::Ended);
        EXPECT_TRUE(host.saves.empty());
        EXPECT_FALSE(d.state.ImageModified);
        ASSERT_EQ(host.told.size(), 1u);
        // The single message contains the keyword as written, "NEXT" or "PREVIOUS".
        EXPECT_NE(host.told[0].find(std::string(move) + ": no other picture was opened"),
                  std::string::npos);
    }
}

// The lines a run leaves out are listed once, together, at its end.
TEST(BatchRun, LeftOutLinesAreListedOnceAtTheEnd) {
    // Six lines: an unknown keyword, NEGATIVE, a brightness out of range, a gamma that is not an
    // integer, an empty line and NEGATIVE again. Two are performed and three ignored, so the empty
    // line counts as neither. Line numbers start at 1 and count every line of the script.
    Document d;
    gradient(d);
    ScriptedHost host;
    const BatchRunResult r = RunBatchScript(
        {"FROBNICATE=1", "NEGATIVE", "BRIGHTNESS=200,0,0", "GAMMA=1x", "", "NEGATIVE"}, d, host);
    EXPECT_EQ(r.performed, 2);
    ASSERT_EQ(r.ignored.size(), 3u);
    EXPECT_EQ(r.ignored[0].number, 1);
    EXPECT_EQ(r.ignored[1].reason, "value out of range");
    EXPECT_EQ(r.ignored[2].reason, "a field is not an integer");
    ASSERT_EQ(host.told.size(), 1u);
    // One message: a header line, then "line N: reason: text" for each left-out line, joined by
    // newlines with none after the last.
    EXPECT_EQ(host.told[0], "Lines not performed:\n"
                            "line 1: unknown keyword: FROBNICATE=1\n"
                            "line 3: value out of range: BRIGHTNESS=200,0,0\n"
                            "line 4: a field is not an integer: GAMMA=1x");
}

TEST(BatchRun, RunsDoNotNest) {
    Document d;
    gradient(d);
    ScriptedHost host;
    BatchRunResult inner;
    // The first hook call starts a second run on the same document and host while the outer one is
    // under way. lineBreaks grows only after the hook returns, so a refused run must not call
    // LetMessagesRun. Otherwise the hook would see 0 again and start yet another run.
    host.betweenLines = [&](int n) {
        if (n == 0) inner = RunBatchScript({"NEGATIVE"}, d, host);
    };
    const BatchRunResult outer = RunBatchScript({"NEGATIVE"}, d, host);
    // The refused run performs nothing and leaves the outer run to complete its one line.
    EXPECT_EQ(inner.end, RunEnd::Refused);
    EXPECT_EQ(inner.performed, 0);
    EXPECT_EQ(outer.end, RunEnd::Completed);
    EXPECT_EQ(outer.performed, 1);
}

// A SAVE suffix is part of a file name beside the source: no folder
// separators, no control characters; refused lines do not reach the host.
TEST(BatchRun, SaveSuffixesThatWouldLeaveTheFolderAreRefused) {
    // Each suffix comes with whether it must be refused. An empty suffix and one shaped like an
    // extension pass; a slash, a backslash, a control byte, a tab or DEL refuse it.
    const struct {
        const char* suffix;
        bool refused;
    } cases[] = {{"_web", false}, {"", false},     {".bmp", false},     {"/../x", true},
                 {"a\\b", true},  {"\x01x", true}, {"tab\there", true}, {"\x7f", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        Document d;
        gradient(d);
        ScriptedHost host;
        const BatchRunResult r = RunBatchScript({std::string("SAVE=") + c.suffix}, d, host);
        // A refused SAVE never reaches Save and is reported in failed, not in ignored.
        // BatchSuffixProblem returns a non-empty reason for exactly the refused suffixes.
        EXPECT_EQ(host.saves.size(), c.refused ? 0u : 1u);
        EXPECT_EQ(r.failed.size(), c.refused ? 1u : 0u);
        EXPECT_EQ(BatchSuffixProblem(c.suffix).empty(), !c.refused);
    }
}

// COPYFROMBACKUP brings back the picture with its size and depth, so the
// next line works on the picture it finds; without a backup it does nothing.
TEST(BatchRun, CopyFromBackupRestoresSizeAndDepth) {
    Document d;
    gradient(d, 16, 4);
    Document original;
    gradient(original, 16, 4);
    ScriptedHost host;
    // The backup holds the 16 by 4 picture taken before RESIZE=40,30. NEGATIVE after the restore
    // must act on 16 by 4, which the state fields and the pixels of a negated copy confirm.
    RunBatchScript({"COPYTOBACKUP", "RESIZE=40,30", "COPYFROMBACKUP", "NEGATIVE"}, d, host);
    ApplyNegative(original.surface);
    EXPECT_EQ(d.state.ImageWidth, 16);
    EXPECT_EQ(d.state.ImageHeight, 4);
    EXPECT_EQ(d.state.ImageBitsPerPixel, 24);
    EXPECT_TRUE(d.surface.SamePixels(original.surface));

    // A fresh document without a backup: COPYFROMBACKUP is neither a failure nor a change. The
    // host is reused, but ScriptedHost holds no picture, so the backup made on d does not carry
    // over.
    Document none;
    gradient(none);
    const Bitmap before = none.surface;
    const BatchRunResult r = RunBatchScript({"COPYFROMBACKUP"}, none, host);
    EXPECT_TRUE(r.failed.empty());
    EXPECT_TRUE(none.surface.SamePixels(before));
    EXPECT_FALSE(none.state.ImageModified);
}

// Lines whose ranges would break their operation do nothing out of range.
TEST(BatchRun, OutOfRangeLinesDoNothing) {
    // Each line has one field just past the end of its range, such as 256 or -1. AVERAGE is probed
    // at both 0 and 100.
    for (const char* line :
         {"LIMIT_ALL=0,0,256", "LIMIT_RED=-1,0,0", "LIMIT_GRN=0,256,0", "LIMIT_BLU=0,0,-1",
          "GAMMA_SATURATION=0", "AVERAGE=100", "AVERAGE=0", "INTERLACE=100,0", "INTERLACE=50,2",
          "MASK_HLS=-1,0,0", "MAP_EQ=-1,0", "WHITEBALANCE=-128,0,0", "WHITEBALANCE=0,0,255"}) {
        SCOPED_TRACE(line);
        Document d;
        gradient(d);
        const Bitmap before = d.surface;
        ScriptedHost host;
        const BatchRunResult r = RunBatchScript({line}, d, host);
        // Each line is reported once as ignored, with the range reason, and the pixels stay as
        // they were.
        ASSERT_EQ(r.ignored.size(), 1u);
        EXPECT_EQ(r.ignored[0].reason, "value out of range");
        EXPECT_TRUE(d.surface.SamePixels(before));
    }
}

// Cases for ScriptCarriesState and ScriptWalks. Point operations alone carry nothing, while a
// move, even written "next", both carries state and walks. SAVE with or without a suffix, the
// prompts and the backup lines carry state without walking. NEXT as the value of another keyword
// is no move, and an empty script is neither.
TEST(BatchRun, ScriptsThatCarryStateAcrossFiles) {
    const struct {
        std::vector<std::string> lines;
        bool carries;
        bool walks;
    } cases[] = {
        {{"GAMMA=120,110,100", "UNSHARPMASK=100,50"}, false, false},
        {{"NEGATIVE", "next"}, true, true},
        {{"PREVIOUS"}, true, true},
        {{"SAVE=_x"}, true, false},
        {{"SAVE"}, true, false},
        {{"PROMPT_FILESTRING=raw"}, true, false},
        {{"PROMPT_HAS_FILESTRING=raw"}, true, false},
        {{"COPYTOBACKUP"}, true, false},
        {{"COPYFROMBACKUP"}, true, false},
        {{"TEXTMARK_TOPLEFT=NEXT"}, false, false},
        {{}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "" : c.lines[0]);
        EXPECT_EQ(ScriptCarriesState(c.lines), c.carries);
        EXPECT_EQ(ScriptWalks(c.lines), c.walks);
    }
}

// Screen of 1280 by 800. An all-zero rectangle gets 640 by 600, and a smaller one grows to 640 by
// 600 from its own top-left (10,10 to 650,610). One partly off the screen is shifted whole,
// keeping its 400 by 400 or 400 by 300, until its edge meets the screen's. One larger than the
// screen is cut to 1280 by 800.
TEST(BatchEditorPlacement, FitsTheStoredRectangleIntoTheScreen) {
    const struct {
        TRect stored;
        TRect placed;
    } cases[] = {
        {{100, 50, 500, 450}, {100, 50, 500, 450}},       // fits
        {{0, 0, 0, 0}, {0, 0, 640, 600}},                 // never stored: half, three quarters
        {{10, 10, 60, 400}, {10, 10, 650, 610}},          // too narrow
        {{-50, -20, 350, 380}, {0, 0, 400, 400}},         // moved onto the screen
        {{1000, 700, 1400, 1000}, {880, 500, 1280, 800}}, // moved back inside
        {{0, 0, 3000, 2000}, {0, 0, 1280, 800}},          // limited to the screen
    };
    for (const auto& c : cases) {
        const TRect p = PlaceBatchEditor(c.stored, 1280, 800);
        // On a mismatch, prints the stored top-left and the placed rectangle.
        EXPECT_EQ(p, c.placed) << c.stored.Left << "," << c.stored.Top << " -> " << p.Left << ","
                               << p.Top << "," << p.Right << "," << p.Bottom;
    }
}
