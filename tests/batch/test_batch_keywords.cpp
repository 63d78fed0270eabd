/*
 * Tests the batch keyword table and the running of script lines against a small 24-bit gradient
 * document. Each keyword row must have an action, ordered ranges and a lookup that finds it, and
 * its operation rows must mirror the operation table. A performed line must give the same pixels
 * as calling the operation directly, while a bad line only reports its outcome and leaves pixels
 * and the modified flag alone. A host that records each save suffix, question and refresh lets the
 * tests see what a run asked of it. Checking a line must agree with performing it, line by line.
 */
#include "batch/language/BatchKeywords.h"

#include "document/Document.h"
#include "processing/lut/PointOperations.h"
#include "processing/operations/Operations.h"

#include <gtest/gtest.h>

using namespace lumara;

namespace {

// Records what a run asks of its host: each suffix passed to Save, each question passed to
// AskAbort and the number of refreshes. Save always reports success.
struct RecordingHost : BatchHost {
    std::vector<std::string> saves;
    int refreshes = 0;
    // AskAbort returns this, so a prompt is declined unless a test sets it to true.
    bool answerAbort = false;
    std::vector<std::string> questions;
    bool Save(const std::string& suffix) override {
        saves.push_back(suffix);
        return true;
    }
    bool AskAbort(const std::string& q) override {
        questions.push_back(q);
        return answerAbort;
    }
    void Refresh() override { ++refreshes; }
};

// Red rises by 16 across x, green by 60 down y and blue falls across x, so no channel is flat. The
// size and depth in state are set by hand to match the surface.
void gradient(Document& d) {
    d.NewImage(16, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            // Three bytes per pixel, starting at 3x. Nothing wraps: at x = 15 red is 240 and blue
            // 15, and at y = 3 green is 180.
            uint8_t* p = d.surface.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x * 16);
            p[1] = uint8_t(y * 60);
            p[2] = uint8_t(255 - x * 16);
        }
    d.state.ImageWidth = 16;
    d.state.ImageHeight = 4;
    d.state.ImageBitsPerPixel = 24;
}

} // namespace

TEST(BatchKeywords, EveryRowHasAnActionAndSaneRanges) {
    for (const BatchKeyword& k : BatchKeywords()) {
        SCOPED_TRACE(std::string(k.keyword));
        EXPECT_TRUE(bool(k.perform));
        EXPECT_FALSE(k.keyword.empty());
        for (int a = 0; a < k.argCount; ++a)
            EXPECT_LE(k.ranges[size_t(a)].min, k.ranges[size_t(a)].max);
        // Getting back this row's own address means no earlier row has the same keyword.
        EXPECT_EQ(FindBatchKeyword(k.keyword), &k);
    }
    EXPECT_NE(FindBatchKeyword("GAMMA"), nullptr);
    // Lookup is case-sensitive; lower-case script lines still work because the parser upper-cases
    // the keyword, as the line tests show.
    EXPECT_EQ(FindBatchKeyword("gamma"), nullptr);
    EXPECT_EQ(FindBatchKeyword("NO_SUCH"), nullptr);
}

TEST(BatchKeywords, GammaLineGivesTheSamePixelsAsTheOperation) {
    Document viaLine;
    gradient(viaLine);
    Document direct;
    gradient(direct);
    RecordingHost host;
    BatchContext ctx{viaLine, host};
    BatchLineParser parser;
    // A lower-case keyword and a space after a comma are accepted. The line must mark the image
    // modified and refresh the host exactly once.
    EXPECT_EQ(PerformBatchLine("gamma=120, 110,100", parser, ctx), LineOutcome::Performed);
    ApplyGamma(direct.surface, direct.maps, 120, 110, 100);
    EXPECT_TRUE(viaLine.surface.SamePixels(direct.surface));
    EXPECT_TRUE(viaLine.state.ImageModified);
    EXPECT_EQ(host.refreshes, 1);
}

TEST(BatchKeywords, OutcomesOfBadLines) {
    Document d;
    gradient(d);
    const Bitmap before = d.surface;
    RecordingHost host;
    BatchContext ctx{d, host};
    BatchLineParser parser;
    // BRIGHTNESS 200 parses but is out of range, and a trailing space spoils the last field. None
    // of these four lines may touch pixels or the modified flag.
    EXPECT_EQ(PerformBatchLine("BRIGHTNESS=200,0,0", parser, ctx), LineOutcome::OutOfRange);
    EXPECT_EQ(PerformBatchLine("GAMMA=120,110,100 ", parser, ctx), LineOutcome::InvalidField);
    EXPECT_EQ(PerformBatchLine("FROBNICATE=1", parser, ctx), LineOutcome::Unknown);
    EXPECT_EQ(PerformBatchLine("", parser, ctx), LineOutcome::Empty);
    EXPECT_TRUE(d.surface.SamePixels(before));
    EXPECT_FALSE(d.state.ImageModified);
}

TEST(BatchKeywords, SaveSuffixes) {
    Document d;
    gradient(d);
    RecordingHost host;
    BatchContext ctx{d, host};
    // SAVE alone passes an empty suffix, and SAVE=_web passes the text after "=".
    PerformBatchScript({"SAVE", "SAVE=_web"}, ctx);
    EXPECT_EQ(host.saves, (std::vector<std::string>{"", "_web"}));
}

TEST(BatchKeywords, LineWithoutEqualsUsesTheFieldsBefore) {
    // NEGATIVE takes no fields; a following GAMMA line without "=" reuses 120,110,100.
    Document a;
    gradient(a);
    Document b;
    gradient(b);
    RecordingHost host;
    BatchContext ctx{a, host};
    // The second GAMMA has no "=", so it reuses 120,110,100 from the first, and NEGATIVE in
    // between does not disturb them.
    PerformBatchScript({"GAMMA=120,110,100", "NEGATIVE", "GAMMA"}, ctx);
    ApplyGamma(b.surface, b.maps, 120, 110, 100);
    ApplyNegative(b.surface);
    ApplyGamma(b.surface, b.maps, 120, 110, 100);
    EXPECT_TRUE(a.surface.SamePixels(b.surface));
}

TEST(BatchKeywords, PromptEndsTheRunOnYes) {
    Document d;
    gradient(d);
    d.state.CurrentFile = "/photos/holiday/a.jpg";
    RecordingHost host;
    host.answerAbort = true;
    BatchContext ctx{d, host};
    std::vector<int> seen;
    PerformBatchScript({"PROMPT_HAS_FILESTRING=holiday", "NEGATIVE"}, ctx,
                       [&](int n, const std::string&, LineOutcome) { seen.push_back(n); });
    EXPECT_EQ(seen, std::vector<int>{1});
    // The question names the file without its directory.
    EXPECT_EQ(host.questions, std::vector<std::string>{"a.jpg contains \"holiday\"\nAbort?"});
    EXPECT_FALSE(d.state.ImageModified);
    EXPECT_FALSE(d.state.BatchRunning);
}

TEST(BatchKeywords, PaletteImagesArePromotedFirst) {
    Document d;
    d.NewImage(4, 4, 8);
    d.state.ImageBitsPerPixel = 8;
    RecordingHost host;
    BatchContext ctx{d, host};
    BatchLineParser parser;
    // An 8-bit palette image is promoted to 24 bits before NEGATIVE runs, so black palette entry 0
    // comes out white.
    EXPECT_EQ(PerformBatchLine("NEGATIVE", parser, ctx), LineOutcome::Performed);
    EXPECT_EQ(d.surface.Depth(), 24);
    EXPECT_EQ(d.state.ImageBitsPerPixel, 24);
    EXPECT_EQ(d.surface.PixelColor(0, 0), 0xFFFFFFu); // default palette entry 0 is black
}

// The operation rows of the keyword table are the operation table's rows:
// the same keywords, argument counts and ranges, and nothing else besides the
// flow keywords.
TEST(BatchKeywords, OperationRowsComeFromTheOperationTable) {
    size_t operations = 0;
    for (const BatchKeyword& k : BatchKeywords()) {
        SCOPED_TRACE(std::string(k.keyword));
        // A row without an operation must be a keyword the operation table does not know.
        if (!k.operation) {
            EXPECT_EQ(FindOperation(k.keyword), nullptr);
            continue;
        }
        ++operations;
        EXPECT_EQ(k.operation, FindOperation(k.keyword));
        EXPECT_EQ(k.argCount, k.operation->paramCount);
        for (int a = 0; a < k.argCount; ++a) {
            EXPECT_EQ(k.ranges[size_t(a)].min, k.operation->params[size_t(a)].batchMin);
            EXPECT_EQ(k.ranges[size_t(a)].max, k.operation->params[size_t(a)].batchMax);
        }
    }
    // Each operation row matched its own FindOperation entry, so an equal count means every
    // operation has a row.
    EXPECT_EQ(operations, Operations().size());
    for (const char* flow :
         {"SAVE", "RELOAD", "NOMODIFYFLAG", "NEXT", "PREVIOUS", "PROMPT_FILESTRING",
          "PROMPT_HAS_FILESTRING", "COPYTOBACKUP", "COPYFROMBACKUP"}) {
        ASSERT_NE(FindBatchKeyword(flow), nullptr) << flow;
        EXPECT_EQ(FindBatchKeyword(flow)->operation, nullptr) << flow;
    }
}

// Checking a line says what performing it would, without touching anything,
// and carries the fields between lines as a run does.
TEST(BatchKeywords, CheckingALineAgreesWithPerformingIt) {
    // Covers valid, spaced, trailing-space, out-of-range, unknown, empty and blank lines, text
    // arguments, a line without "=" and fields at the edges of their ranges.
    const char* script[] = {"GAMMA=120,110,100",
                            "gamma=120, 110,100",
                            "GAMMA=120,110,100 ",
                            "BRIGHTNESS=200,0,0",
                            "FOO=1",
                            "",
                            "   ",
                            "SAVE=_x",
                            "NEGATIVE",
                            "PARAMETRIC_EQ_ALL=0,7,127",
                            "PARAMETRIC_EQ_ALL=0,6,127",
                            "GAMMA=0,1,1",
                            "GAMMA_SATURATION=0",
                            "LIMIT_RED=0,0,256",
                            "CONTRAST"};
    // Separate parsers for checking and for performing carry the fields of lines without "="
    // through the same sequence, so the two outcomes stay comparable.
    BatchLineParser checking, performing;
    Document doc;
    gradient(doc);
    RecordingHost host;
    BatchContext ctx{doc, host};
    for (const char* line : script) {
        const Bitmap before = doc.surface;
        const LineOutcome checked = CheckBatchLine(line, checking);
        EXPECT_TRUE(doc.surface.SamePixels(before)) << line;
        EXPECT_EQ(checked, PerformBatchLine(line, performing, ctx)) << line;
    }
    BatchLineParser p;
    EXPECT_EQ(CheckBatchLine("TYPO=1", p), LineOutcome::Unknown);
    EXPECT_EQ(CheckBatchLine("GAMMA=1x", p), LineOutcome::InvalidField);
    // With a fresh parser, -128 is out of range for SHIFT's first field while -127 is accepted.
    EXPECT_EQ(CheckBatchLine("SHIFT=-128,0,0", p), LineOutcome::OutOfRange);
    EXPECT_EQ(CheckBatchLine("SHIFT=-127,0,0", p), LineOutcome::Performed);
}
