#pragma once
// The keywords of the batch language: one row each, naming the argument
// ranges and what the line performs. The interpreter, lumara-cli and the
// recording commands all go through this table.

#include "BatchLine.h"

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumara {

class Document;
struct Operation;

// What a batch line may ask of the program around the document (saving,
// the browsing list, questions). The defaults do nothing and report that.
class BatchHost {
  public:
    virtual ~BatchHost() = default;
    // SAVE: Save As in batch mode with the file-name suffix.
    virtual bool Save(const std::string& suffix) {
        (void)suffix;
        return false;
    }
    virtual bool Reload() { return false; }
    virtual bool Next() { return false; }
    virtual bool Previous() { return false; }
    // A question whose Yes ends the run (the whole text, as the user reads
    // it); true = end it.
    virtual bool AskAbort(const std::string& question) {
        (void)question;
        return false;
    }
    // The surface changed and may be repainted.
    virtual void Refresh() {}
    // Between lines: lets pending window messages run, so that a stop
    // request can reach the run.
    virtual void LetMessagesRun() {}
    // Busy status for the line's work ("Gamma ...") and Ready at the end.
    virtual void Busy(const std::string& text) { (void)text; }
    virtual void Ready() {}
    // A run ended early (a stop request, a prompt answered Yes): later SAVE
    // lines must ask for their folder and type again.
    virtual void ClearSaveMark() {}
    // Something the user must read once the run is over (invalid lines, why
    // the run ended early).
    virtual void Tell(const std::string& message) { (void)message; }
};

struct BatchContext {
    Document& doc;
    BatchHost& host;
    bool abortRequested = false;
    // Why the last line that could not be performed failed (LineOutcome::Failed).
    std::string failure{};
    // Set by a line after which the run cannot go on (NEXT that did not
    // move): why, as the user is told.
    std::string endRun{};
};

struct ArgumentRange {
    int min = 0;
    int max = 0;
};

struct BatchKeyword {
    std::string_view keyword;
    int argCount = 0; // integer fields checked against ranges
    std::array<ArgumentRange, 3> ranges{};
    // The operation row behind the keyword; nullptr for the flow keywords.
    const Operation* operation = nullptr;
    // What a flow keyword's line carries, as `lumara-cli list` shows it.
    std::string_view textArgument;
    // Performs the line (its fields already in range).
    std::function<void(BatchContext&, const BatchInstruction&)> perform;
};

std::span<const BatchKeyword> BatchKeywords();

// Why a SAVE suffix cannot be part of a file name beside its source (a
// folder separator or a control character); empty when it can.
std::string BatchSuffixProblem(const std::string& suffix);

// The question of PROMPT_FILESTRING (contains = false) and
// PROMPT_HAS_FILESTRING (contains = true) for the file at path.
std::string PromptQuestion(const std::string& path, const std::string& text, bool contains);
// nullptr for an unknown keyword.
const BatchKeyword* FindBatchKeyword(std::string_view keyword);

// Failed: the line was valid but its work refused (the reason in
// BatchContext::failure); the picture is as it was before the line.
enum class LineOutcome { Performed, Empty, Unknown, InvalidField, OutOfRange, Failed };

// Parses and checks one line without performing it (parser carries fields
// between lines as in a run); Performed means the line would be performed.
LineOutcome CheckBatchLine(const std::string& line, BatchLineParser& parser);

// Parses and performs one line in a run (parser carries fields between lines).
LineOutcome PerformBatchLine(const std::string& line, BatchLineParser& parser, BatchContext& ctx);

// Performs every line; onLine (if set) hears each line's outcome with its
// 1-based number. Stops early when a line asked to end the run.
void PerformBatchScript(
    const std::vector<std::string>& lines, BatchContext& ctx,
    const std::function<void(int, const std::string&, LineOutcome)>& onLine = {});

} // namespace lumara
