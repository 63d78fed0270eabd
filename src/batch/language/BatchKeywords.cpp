#include "BatchKeywords.h"

#include "codecs/model/Exceptions.h"
#include "document/Document.h"
#include "document/Selection.h"
#include "processing/geometry/TextMark.h"
#include "processing/operations/Operations.h"

#include <exception>

#include <vector>

namespace lumara {

namespace {

void ensure24(Document& doc) {
    if (doc.surface.Depth() != 24 || doc.surface.handleType != HandleType::DIB) doc.Ensure24();
}

std::vector<BatchKeyword> buildTable() {
    std::vector<BatchKeyword> rows;
    // Flow and files.
    rows.push_back(
        {"SAVE", 0, {}, nullptr, "[suffix]", [](BatchContext& c, const BatchInstruction& i) {
             c.host.Save(i.hasArgument ? i.text : std::string());
         }});
    rows.push_back({"RELOAD", 0, {}, nullptr, {}, [](BatchContext& c, const BatchInstruction&) {
                        if (c.host.Reload()) ensure24(c.doc);
                    }});
    rows.push_back(
        {"NOMODIFYFLAG", 0, {}, nullptr, {}, [](BatchContext& c, const BatchInstruction&) {
             c.doc.state.ImageModified = false;
         }});
    rows.push_back({"NEXT", 0, {}, nullptr, {}, [](BatchContext& c, const BatchInstruction&) {
                        c.host.Next();
                    }});
    rows.push_back({"PREVIOUS", 0, {}, nullptr, {}, [](BatchContext& c, const BatchInstruction&) {
                        c.host.Previous();
                    }});
    rows.push_back({"PROMPT_FILESTRING",
                    0,
                    {},
                    nullptr,
                    "text",
                    [](BatchContext& c, const BatchInstruction& i) {
                        if (c.doc.state.CurrentFile.find(i.text) == std::string::npos)
                            c.abortRequested = c.host.AskAbort(i.text);
                    }});
    rows.push_back({"PROMPT_HAS_FILESTRING",
                    0,
                    {},
                    nullptr,
                    "text",
                    [](BatchContext& c, const BatchInstruction& i) {
                        if (c.doc.state.CurrentFile.find(i.text) != std::string::npos)
                            c.abortRequested = c.host.AskAbort(i.text);
                    }});

    // The operations declare their own keywords and ranges.
    for (const Operation& op : Operations()) {
        BatchKeyword row;
        row.keyword = op.keyword;
        row.argCount = op.paramCount;
        row.operation = &op;
        for (int k = 0; k < op.paramCount; ++k)
            row.ranges[size_t(k)] = {op.params[size_t(k)].batchMin, op.params[size_t(k)].batchMax};
        row.perform = [opp = &op](BatchContext& c, const BatchInstruction& i) {
            ensure24(c.doc);
            // A row that refuses leaves the picture as it was and throws;
            // PerformBatchLine reports it with the keyword.
            RunOperation(c.doc, *opp, c.doc.surface, i.fields);
            c.doc.state.ImageModified = true;
            c.host.Refresh();
        };
        rows.push_back(std::move(row));
    }

    // Text marks carry their text, not numbers.
    static constexpr std::string_view kTextMarks[] = {
        "TEXTMARK_TOPLEFT", "TEXTMARK_TOPRIGHT", "TEXTMARK_BOTTOMLEFT", "TEXTMARK_BOTTOMRIGHT"};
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
                        PerformCropLine(c.doc, i.text);
                        c.host.Refresh();
                    }});
    return rows;
}

} // namespace

std::span<const BatchKeyword> BatchKeywords() {
    static const std::vector<BatchKeyword> table = buildTable();
    return table;
}

const BatchKeyword* FindBatchKeyword(std::string_view keyword) {
    for (const BatchKeyword& k : BatchKeywords())
        if (k.keyword == keyword) return &k;
    return nullptr;
}

namespace {

// The keyword row of a parsed line, or the outcome that stops it.
LineOutcome Check(const BatchInstruction& ins, const BatchKeyword*& k) {
    k = nullptr;
    if (!ins.valid) return LineOutcome::InvalidField;
    // Text lines: "TEXTMARK_TOPLEFT=..." is keyword TEXTMARK_TOPLEFT; a bare
    // "SAVE" line stands for itself.
    k = FindBatchKeyword(ins.keyword);
    if (!k)
        return ins.keyword.find_first_not_of(' ') == std::string::npos ? LineOutcome::Empty
                                                                       : LineOutcome::Unknown;
    for (int a = 0; a < k->argCount; ++a) {
        const int v = ins.fields[size_t(a)];
        if (v < k->ranges[size_t(a)].min || v > k->ranges[size_t(a)].max)
            return LineOutcome::OutOfRange;
    }
    return LineOutcome::Performed;
}

} // namespace

LineOutcome CheckBatchLine(const std::string& line, BatchLineParser& parser) {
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
    const bool wasRunning = ctx.doc.state.BatchRunning;
    ctx.doc.state.BatchRunning = true;
    for (size_t n = 0; n < lines.size() && !ctx.abortRequested; ++n) {
        const LineOutcome r = PerformBatchLine(lines[n], parser, ctx);
        if (onLine) onLine(int(n + 1), lines[n], r);
    }
    ctx.doc.state.BatchRunning = wasRunning;
}

} // namespace lumara
