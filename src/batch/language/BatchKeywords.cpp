/*
 * Builds the keyword table once: the flow and file rows, one row per operation with that
 * operation's ranges, the four text marks and CROP, each with a perform function. Check finds a
 * parsed line's row and tests its fields against the row's inclusive ranges. PerformBatchLine
 * calls perform only when Check passes, and turns a thrown std::exception into Failed with its
 * text in the context. PerformBatchScript walks the lines with one parser, so fields carry between
 * lines, and stops before the next line once a row has set abortRequested or endRun.
 */
#include "BatchKeywords.h"

#include "codecs/model/Exceptions.h"
#include "document/Document.h"
#include "document/Selection.h"
#include "document/Undo.h"
#include "processing/geometry/TextMark.h"
#include "processing/operations/Operations.h"

#include <cctype>
#include <exception>
#include <stdexcept>

#include <vector>

namespace lumara {

namespace {

// Converts only a picture that is not already a 24-bit DIB, so one that is stays untouched.
void ensure24(Document& doc) {
    if (doc.surface.Depth() != 24 || doc.surface.handleType != HandleType::DIB) doc.Ensure24();
}

std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Case-insensitive substring test: "IMG_Raw.jpg" contains "raw".
bool pathContains(const std::string& path, const std::string& text) {
    return upper(path).find(upper(text)) != std::string::npos;
}

void prompt(BatchContext& c, const std::string& text, bool contains) {
    // The question is asked only when the match agrees with contains: PROMPT_HAS_FILESTRING asks
    // when the name holds the text, PROMPT_FILESTRING when it does not.
    if (pathContains(c.doc.state.CurrentFile, text) != contains) return;
    c.abortRequested = c.host.AskAbort(PromptQuestion(c.doc.state.CurrentFile, text, contains));
}

// A non-empty endRun ends PerformBatchScript's loop before the next line.
void move(BatchContext& c, bool forward) {
    const bool moved = forward ? c.host.Next() : c.host.Previous();
    // Going on would work on the picture that was already done, or on the
    // blank picture of a failed open.
    if (!moved)
        c.endRun = std::string(forward ? "NEXT" : "PREVIOUS") +
                   ": no other picture was opened; the run ends there.";
}

// Flow rows come first, so FindBatchKeyword, which returns the first match, picks a flow row over
// an operation row that declares the same keyword.
std::vector<BatchKeyword> buildTable() {
    std::vector<BatchKeyword> rows;
    // Flow and files.
    rows.push_back(
        {"SAVE", 0, {}, nullptr, "[suffix]", [](BatchContext& c, const BatchInstruction& i) {
             // A bare "SAVE" has no argument and uses the empty suffix; "SAVE=_small" uses
             // "_small".
             const std::string suffix = i.hasArgument ? i.text : std::string();
             // The throw becomes LineOutcome::Failed in PerformBatchLine, with "SAVE: " and the
             // problem as the failure text.
             if (const std::string problem = BatchSuffixProblem(suffix); !problem.empty())
                 throw std::runtime_error("SAVE: " + problem);
             c.host.Save(suffix);
         }});
    rows.push_back({"RELOAD", 0, {}, nullptr, {}, [](BatchContext& c, const BatchInstruction&) {
                        // The conversion runs only when the host reports a successful reload.
                        if (c.host.Reload()) ensure24(c.doc);
                    }});
    rows.push_back(
        {"NOMODIFYFLAG", 0, {}, nullptr, {}, [](BatchContext& c, const BatchInstruction&) {
             c.doc.state.ImageModified = false;
         }});
    rows.push_back({"NEXT", 0, {}, nullptr, {}, [](BatchContext& c, const BatchInstruction&) {
                        move(c, true);
                    }});
    rows.push_back({"PREVIOUS", 0, {}, nullptr, {}, [](BatchContext& c, const BatchInstruction&) {
                        move(c, false);
                    }});
    rows.push_back({"PROMPT_FILESTRING",
                    0,
                    {},
                    nullptr,
                    "text",
                    [](BatchContext& c, const BatchInstruction& i) { prompt(c, i.text, false); }});
    rows.push_back({"PROMPT_HAS_FILESTRING",
                    0,
                    {},
                    nullptr,
                    "text",
                    [](BatchContext& c, const BatchInstruction& i) { prompt(c, i.text, true); }});
    rows.push_back(
        {"COPYTOBACKUP", 0, {}, nullptr, {}, [](BatchContext& c, const BatchInstruction&) {
             // A failed copy throws, so the line is reported as Failed with the backup message.
             if (!CopyToBackUp(c.doc)) throw std::runtime_error(kBackupFailedMessage);
         }});
    rows.push_back(
        {"COPYFROMBACKUP", 0, {}, nullptr, {}, [](BatchContext& c, const BatchInstruction&) {
             // Without a backup the line does nothing; with one, the picture
             // comes back with its size and depth, as Undo brings it.
             if (!BackupExists(c.doc)) return;
             if (!CopyFromBackUp(c.doc)) throw std::runtime_error(kBackupFailedMessage);
             c.doc.state.ImageModified = true;
             c.host.Refresh();
         }});

    // The operations declare their own keywords and ranges.
    for (const Operation& op : Operations()) {
        // One row per operation: argCount is the operation's parameter count, and only that many
        // of the three range slots are filled.
        BatchKeyword row;
        row.keyword = op.keyword;
        row.argCount = op.paramCount;
        row.operation = &op;
        for (int k = 0; k < op.paramCount; ++k)
            row.ranges[size_t(k)] = {op.params[size_t(k)].batchMin, op.params[size_t(k)].batchMax};
        // The lambda captures the operation's address, so every call reaches the same row of
        // Operations().
        row.perform = [opp = &op](BatchContext& c, const BatchInstruction& i) {
            ensure24(c.doc);
            // The busy status is set only for operations that declare busy text.
            if (!opp->busyText.empty()) c.host.Busy(std::string(opp->busyText));
            // A row that refuses leaves the picture as it was and throws;
            // PerformBatchLine reports it with the keyword.
            RunOperation(c.doc, *opp, c.doc.surface, i.fields);
            // Reached only when RunOperation returns; a throw skips the modified flag and the
            // repaint.
            c.doc.state.ImageModified = true;
            c.host.Refresh();
        };
        rows.push_back(std::move(row));
    }

    // Text marks carry their text, not numbers.
    static constexpr std::string_view kTextMarks[] = {
        "TEXTMARK_TOPLEFT", "TEXTMARK_TOPRIGHT", "TEXTMARK_BOTTOMLEFT", "TEXTMARK_BOTTOMRIGHT"};
    // The corner index, 0 to 3 in the order of kTextMarks, is what TextMark receives.
    for (int corner = 0; corner < 4; ++corner)
        rows.push_back({kTextMarks[corner],
                        0,
                        {},
                        nullptr,
                        "text",
                        [corner](BatchContext& c, const BatchInstruction& i) {
                            TextMark(c.doc.surface, i.text, corner);
                            c.doc.state.ImageModified = true;
                            c.host.Refresh();
                        }});
    // CROP carries two 64-bit fields, so it reads its own argument.
    rows.push_back({"CROP",
                    0,
                    {},
                    nullptr,
                    "top*65536+left,bottom*65536+right",
                    [](BatchContext& c, const BatchInstruction& i) {
                        // argCount is 0, so Check tests no fields; IsTextLine makes "CROP=" lines
                        // text, and the whole argument arrives in i.text.
                        PerformCropLine(c.doc, i.text);
                        c.host.Refresh();
                    }});
    return rows;
}

} // namespace

std::span<const BatchKeyword> BatchKeywords() {
    // A function-local static: the table is built on the first call only, and its initialisation
    // is thread-safe by the language rules.
    static const std::vector<BatchKeyword> table = buildTable();
    return table;
}

// "_v2" passes; "a/b" and any byte below 0x20 or 0x7F are refused, with the first offending
// character deciding the message.
std::string BatchSuffixProblem(const std::string& suffix) {
    for (const char ch : suffix) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\') return "the suffix may not name a folder: " + suffix;
        if (c < 0x20 || c == 0x7F) return "the suffix holds a control character";
    }
    return {};
}

std::string PromptQuestion(const std::string& path, const std::string& text, bool contains) {
    // Only the part after the last '/' is shown: "/pics/a.jpg" with "x" and contains gives a.jpg
    // contains "x", a newline and Abort?.
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name + (contains ? " contains \"" : " does not contain \"") + text + "\"\nAbort?";
}

// Linear search; keywords match exactly, so the parser's upper-casing is what makes scripts
// case-insensitive.
const BatchKeyword* FindBatchKeyword(std::string_view keyword) {
    for (const BatchKeyword& k : BatchKeywords())
        if (k.keyword == keyword) return &k;
    return nullptr;
}

namespace {

// The keyword row of a parsed line, or the outcome that stops it.
LineOutcome Check(const BatchInstruction& ins, const BatchKeyword*& k) {
    // k is reset so that a caller sees nullptr after any early return.
    k = nullptr;
    if (!ins.valid) return LineOutcome::InvalidField;
    // Text lines: "TEXTMARK_TOPLEFT=..." is keyword TEXTMARK_TOPLEFT; a bare
    // "SAVE" line stands for itself.
    k = FindBatchKeyword(ins.keyword);
    // A keyword of spaces only counts as Empty, so "   " is not reported; any other unmatched
    // keyword is Unknown.
    if (!k)
        return ins.keyword.find_first_not_of(' ') == std::string::npos ? LineOutcome::Empty
                                                                       : LineOutcome::Unknown;
    // Only the row's first argCount fields are tested, inclusively: with a range of 0 to 100, a
    // field of 101 gives OutOfRange.
    for (int a = 0; a < k->argCount; ++a) {
        const int v = ins.fields[size_t(a)];
        if (v < k->ranges[size_t(a)].min || v > k->ranges[size_t(a)].max)
            return LineOutcome::OutOfRange;
    }
    return LineOutcome::Performed;
}

} // namespace

LineOutcome CheckBatchLine(const std::string& line, BatchLineParser& parser) {
    // An empty line returns Empty before the parser sees it.
    if (line.empty()) return LineOutcome::Empty;
    const BatchKeyword* k = nullptr;
    return Check(parser.Parse(line), k);
}

LineOutcome PerformBatchLine(const std::string& line, BatchLineParser& parser, BatchContext& ctx) {
    if (line.empty()) return LineOutcome::Empty;
    const BatchInstruction ins = parser.Parse(line);
    const BatchKeyword* k = nullptr;
    const LineOutcome outcome = Check(ins, k);
    if (outcome != LineOutcome::Performed) return outcome;
    // Only std::exception is caught here.
    try {
        k->perform(ctx, ins);
    } catch (const std::exception& e) {
        // The line's work was refused (no memory, a size over the limit, no
        // second picture); the picture is as it was before the line.
        ctx.failure = e.what();
        return LineOutcome::Failed;
    }
    return LineOutcome::Performed;
}

void PerformBatchScript(const std::vector<std::string>& lines, BatchContext& ctx,
                        const std::function<void(int, const std::string&, LineOutcome)>& onLine) {
    BatchLineParser parser;
    // Saved and restored, so a run started while the flag was already set leaves it set.
    const bool wasRunning = ctx.doc.state.BatchRunning;
    ctx.doc.state.BatchRunning = true;
    // Both stop conditions are tested before each line, so the line that set them is still
    // reported through onLine and only later lines are skipped.
    for (size_t n = 0; n < lines.size() && !ctx.abortRequested && ctx.endRun.empty(); ++n) {
        const LineOutcome r = PerformBatchLine(lines[n], parser, ctx);
        if (onLine) onLine(int(n + 1), lines[n], r);
    }
    ctx.doc.state.BatchRunning = wasRunning;
}

} // namespace lumara
