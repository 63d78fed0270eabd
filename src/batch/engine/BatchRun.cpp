/*
 * Runs a batch script line by line against a Document, turns each line's outcome into a
 * BatchRunResult, and builds the text report shown at the end. RunBatchScript refuses to start
 * while another run is active. For each line it first lets the host run messages, then checks the
 * document's stop flags, then performs the line through one shared parser and context. It ends
 * early on an abort request or an end message in the context. The keyword checks parse every line
 * the way a run would and say whether any line uses a keyword from a fixed set.
 */
#include "BatchRun.h"

#include "document/Document.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace lumara {

namespace {

// Either flag stops a batch run before its next line.
bool stopRequested(const Document& doc) {
    return doc.state.CancelRequest || doc.state.SlideshowStopRequest;
}

// The keyword a line would perform, parsed as a run parses it.
std::string keywordOf(const std::string& line, BatchLineParser& parser) {
    // Uses the parser the caller passes in.
    return parser.Parse(line).keyword;
}

// Builds one parser per check and stops at the first line whose keyword is in the set; an empty
// script gives false.
template <size_t N>
bool scriptUses(const std::vector<std::string>& lines, const std::array<std::string_view, N>& set) {
    BatchLineParser parser;
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        const std::string k = keywordOf(line, parser);
        return std::find(set.begin(), set.end(), k) != set.end();
    });
}

} // namespace

const char* LineOutcomeText(LineOutcome outcome) {
    switch (outcome) {
    case LineOutcome::Unknown:
        return "unknown keyword";
    case LineOutcome::InvalidField:
        return "a field is not an integer";
    case LineOutcome::OutOfRange:
        return "value out of range";
    case LineOutcome::Performed:
    case LineOutcome::Empty:
    case LineOutcome::Failed:
        break;
    }
    // Performed, Empty and Failed have no text; only the outcomes of lines that are not performed
    // are described.
    return "";
}

// Clears both stop flags and marks the batch running for the whole loop. When the loop finishes,
// stops or is ended, it clears them again, calls Ready, and tells the host the report when there
// is one.
BatchRunResult RunBatchScript(std::vector<std::string> lines, Document& doc, BatchHost& host) {
    BatchRunResult result;
    if (doc.state.BatchRunning) {
        result.end = RunEnd::Refused;
        result.message = "A batch run is already active.";
        return result;
    }
    doc.state.SlideshowStopRequest = false;
    doc.state.CancelRequest = false;
    doc.state.BatchRunning = true;
    BatchContext ctx{doc, host};
    BatchLineParser parser;
    for (size_t n = 0; n < lines.size(); ++n) {
        host.LetMessagesRun();
        if (stopRequested(doc)) {
            result.end = RunEnd::Stopped;
            break;
        }
        const int number = int(n + 1);
        const LineOutcome r = PerformBatchLine(lines[n], parser, ctx);
        if (r == LineOutcome::Performed) ++result.performed;
        if (r == LineOutcome::Failed) result.failed.push_back({number, lines[n], ctx.failure});
        // Unknown keywords, non-integer fields and out-of-range values are listed as not performed
        // and the run goes on.
        if (r == LineOutcome::Unknown || r == LineOutcome::InvalidField ||
            r == LineOutcome::OutOfRange)
            result.ignored.push_back({number, lines[n], LineOutcomeText(r)});
        if (ctx.abortRequested) {
            result.end = RunEnd::Aborted;
            break;
        }
        if (!ctx.endRun.empty()) {
            result.end = RunEnd::Ended;
            result.message = ctx.endRun;
            break;
        }
    }
    // The save mark is cleared only when the run was stopped or aborted, not when it completed or
    // was ended by a script line.
    if (result.end == RunEnd::Stopped || result.end == RunEnd::Aborted) host.ClearSaveMark();
    doc.state.BatchRunning = false;
    doc.state.SlideshowStopRequest = false;
    doc.state.CancelRequest = false;
    host.Ready();
    // An empty report, meaning no message and no listed lines, tells the host nothing.
    if (const std::string report = RunReport(result); !report.empty()) host.Tell(report);
    return result;
}

std::string RunReport(const BatchRunResult& result) {
    std::string text = result.message;
    const auto list = [&text](const char* title, const std::vector<BatchLineReport>& lines) {
        if (lines.empty()) return;
        if (!text.empty()) text += "\n\n";
        text += title;
        for (const BatchLineReport& l : lines)
            text += "\nline " + std::to_string(l.number) + ": " + l.reason + ": " + l.line;
    };
    list("Lines not performed:", result.ignored);
    list("Lines that failed:", result.failed);
    return text;
}

bool ScriptCarriesState(const std::vector<std::string>& lines) {
    // Keywords that move through files, save, prompt for a file string or copy to and from the
    // backup.
    static constexpr std::array<std::string_view, 7> kStateful = {
        "NEXT",         "PREVIOUS",      "SAVE", "PROMPT_FILESTRING", "PROMPT_HAS_FILESTRING",
        "COPYTOBACKUP", "COPYFROMBACKUP"};
    return scriptUses(lines, kStateful);
}

bool ScriptWalks(const std::vector<std::string>& lines) {
    static constexpr std::array<std::string_view, 2> kWalk = {"NEXT", "PREVIOUS"};
    return scriptUses(lines, kWalk);
}

} // namespace lumara
