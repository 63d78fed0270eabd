#pragma once
// The run engine: one pass over a script's lines on the document, as the
// viewer's Perform and `lumara-cli run` both do it. The host supplies what
// lies around the document (saving, the list of pictures, questions, the
// busy status); the engine owns the order of things, the stop requests and
// what the user is told at the end.

#include "batch/language/BatchKeywords.h"

#include <string>
#include <vector>

namespace lumara {

class Document;

enum class RunEnd {
    Completed, // after the last line
    Stopped,   // a stop request (Esc, a click, the slideshow stop) before a line
    Aborted,   // a prompt answered Yes
    Ended,     // a line after which the run could not go on (NEXT that did not move)
    Refused,   // a run was already active: runs do not nest
};

struct BatchLineReport {
    int number = 0; // 1-based
    std::string line;
    std::string reason;
};

struct BatchRunResult {
    RunEnd end = RunEnd::Completed;
    // Lines that were not performed (unknown keyword, a field that is no
    // integer, a value out of range), each once.
    std::vector<BatchLineReport> ignored;
    // Lines whose work was refused; the picture is as it was before each.
    std::vector<BatchLineReport> failed;
    // Why the run ended early (Ended, Refused); empty otherwise.
    std::string message;
    int performed = 0;
};

// What an outcome other than Performed/Empty/Failed means, for the reports.
const char* LineOutcomeText(LineOutcome outcome);

// One run over lines (a copy: edits meanwhile do not reach it). Clears the
// stop requests first, sets BatchRunning around the run; a stop request seen
// between lines ends it and clears the batch-save mark, as a prompt answered
// Yes does. At the end the host is told, in one message, why the run ended
// early and which lines it left out and why.
BatchRunResult RunBatchScript(std::vector<std::string> lines, Document& doc, BatchHost& host);

// The message RunBatchScript tells the host; empty when there is nothing to say.
std::string RunReport(const BatchRunResult& result);

// The script has lines whose effect reaches past the picture they work on
// (NEXT, PREVIOUS, SAVE, PROMPT_*, the backup keywords): it must run on one
// worker, in order.
bool ScriptCarriesState(const std::vector<std::string>& lines);
// The script moves through the list of pictures itself (NEXT, PREVIOUS).
bool ScriptWalks(const std::vector<std::string>& lines);

} // namespace lumara
