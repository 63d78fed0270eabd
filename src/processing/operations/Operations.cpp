/*
 * Joins the per-group row spans into the lookup tables and runs rows. Operations and
 * DialogOnlyOperations each build their table once, on first call, into a function-local static
 * vector that FindOperation and FindDialogOperation scan in order. RunOperation wraps the
 * document's maps, histograms, background and the arguments in an OperationContext, calls the row,
 * then brings the document's size and depth up to date and copies the row's results into
 * FilterValue1..3.
 */
#include "processing/operations/Operations.h"

#include "document/Document.h"
#include "processing/operations/OperationGroups.h"

#include <vector>

namespace lumara {

// No progress, no cancel, background 0 and no document, so a row that needs a second picture
// throws EComputeError here; values go in by copy and come back after the call.
void OperationEntry::operator()(Bitmap& picture, ChannelMaps& maps, Histograms& histograms,
                                OperationValues& values) const {
    OperationContext context{picture, maps, histograms, values, {}, {}, 0, nullptr};
    function(context);
    values = context.values;
}

namespace {

// Each group of commands keeps its rows in a file of its own; the table is
// their concatenation, in this order.
using OperationGroup = std::span<const Operation> (*)();
// This order is the table order, so if two groups shared a keyword, FindOperation would return the
// row of the earlier group.
constexpr OperationGroup kGroups[] = {
    ToneOperations, GeometryOperations, FilterOperations,
    AutoOperations, ComputeOperations,  ColourOperations,
};
constexpr OperationGroup kDialogGroups[] = {
    AutoDialogOperations,
};

template <size_t N> std::vector<Operation> JoinGroups(const OperationGroup (&groups)[N]) {
    std::vector<Operation> all;
    for (OperationGroup group : groups) {
        const std::span<const Operation> rows = group();
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

} // namespace

std::span<const Operation> Operations() {
    // A function-local static is built once even with concurrent first calls, and the span points
    // into it for the rest of the run.
    static const std::vector<Operation> table = JoinGroups(kGroups);
    return table;
}

// A linear scan with exact comparison; the first match wins.
const Operation* FindOperation(std::string_view keyword) {
    for (const Operation& op : Operations())
        if (op.keyword == keyword) return &op;
    return nullptr;
}

std::span<const Operation> DialogOnlyOperations() {
    static const std::vector<Operation> table = JoinGroups(kDialogGroups);
    return table;
}

const Operation* FindDialogOperation(std::string_view name) {
    // A batch keyword is found before a dialog-only name.
    if (const Operation* op = FindOperation(name)) return op;
    for (const Operation& op : DialogOnlyOperations())
        if (op.keyword == name) return &op;
    return nullptr;
}

// Only the first paramCount values are checked, against the batch range rather than the slider; a
// row with no arguments always passes.
bool ArgumentsInRange(const Operation& op, const OperationValues& values) {
    for (int i = 0; i < op.paramCount; ++i) {
        const OperationArgument& a = op.params[size_t(i)];
        const int v = values[size_t(i)];
        if (v < a.batchMin || v > a.batchMax) return false;
    }
    return true;
}

OperationValues RunOperation(Document& doc, const Operation& op, Bitmap& picture,
                             const OperationValues& arguments, std::function<void(int)> progress,
                             std::function<bool()> cancelled) {
    // The arguments are copied into the context, so the caller's array is never changed.
    OperationContext context{picture,
                             doc.maps,
                             doc.histograms,
                             arguments,
                             std::move(progress),
                             std::move(cancelled),
                             doc.state.BackColor,
                             &doc};
    op.run(context);
    // A row may hand back a picture of another depth or size (GRAYSCALE
    // promotes a palette picture): the document describes what it now holds.
    if (&picture == &doc.surface && !picture.Empty()) {
        doc.state.ImageBitsPerPixel = int16_t(picture.Depth());
        doc.state.ImageWidth = picture.Width();
        doc.state.ImageHeight = picture.Height();
    }
    // At most three filter values are written; a row declaring 2 leaves FilterValue3 as it was.
    int* filter[3] = {&doc.FilterValue1, &doc.FilterValue2, &doc.FilterValue3};
    for (int i = 0; i < op.filterValues && i < 3; ++i)
        *filter[i] = context.values[size_t(i)];
    return context.values;
}

} // namespace lumara
