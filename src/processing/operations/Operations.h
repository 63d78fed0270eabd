#pragma once
// The operation table: one row per batch keyword that changes the picture,
// declaring its typed arguments, busy text, dialog title, help context and the
// entry that does the work. The menu commands, the batch interpreter,
// lumara-cli (its `list` prints this table) and the filter dialog's preview
// all run a row through RunOperation, so the values an operation leaves in
// FilterValue1..3 are the same whoever asked for it.

#include "processing/lut/ChannelMaps.h"
#include "processing/lut/Histograms.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace lumara {

class Bitmap;
class Document;

using OperationValues = std::array<int, 3>;

// One integer argument of a batch line. [batchMin, batchMax] is the range a
// line may carry (outside it the line does nothing) and initial the default;
// the slider fields are what a filter dialog shows for it.
struct OperationArgument {
    std::string_view name;
    int min = 0; // slider range, inside the batch range
    int max = 0;
    int initial = 0; // the default, and the slider's starting position
    int batchMin = 0;
    int batchMax = 0;
    int largeStep = 8;
    int smallStep = 1;
    std::string_view lowLabel;
    std::string_view highLabel;
    // The slider's name in a dialog that shows one slider per argument.
    std::string_view label;
};

// What an entry works on. The entry may replace picture with one of another
// size or depth (a rotation, a colour reduction); everything else it reaches
// through the references.
struct OperationContext {
    Bitmap& picture;
    ChannelMaps& maps;
    Histograms& histograms;
    // In: the arguments (and, after them, what the caller's filter values
    // held); out: the values the row leaves in the filter values. Rows that
    // measure their own values (ZERO, CENTER) write them here.
    OperationValues values{};
    // Optional: percent done, and a question whether to stop early.
    std::function<void(int)> progress;
    std::function<bool()> cancelled;
    // The background colour setting (0x00RRGGBB): what a rotation fills the
    // uncovered corners with.
    uint32_t background = 0;
    // The document the row runs for (RunOperation sets it), for the rows that
    // combine the picture with its second picture; nullptr for a bare picture.
    Document* document = nullptr;
};

using OperationFunction = void (*)(OperationContext&);

// The entry of a row, callable with a context or, for a bare picture with
// its own maps and histograms, with those and the values.
struct OperationEntry {
    OperationFunction function = nullptr;

    void operator()(OperationContext& context) const { function(context); }
    void operator()(Bitmap& picture, ChannelMaps& maps, Histograms& histograms,
                    OperationValues& values) const;
    friend bool operator==(const OperationEntry& e, std::nullptr_t) { return !e.function; }
};

struct Operation {
    std::string_view keyword;
    int paramCount = 0;
    std::array<OperationArgument, 3> params{};
    std::string_view busyText; // status-bar text during the pass; "" = none
    std::string_view title;    // the title of its filter dialog; "" = no dialog
    int helpContext = 400;
    // How many filter values the row leaves behind: at least its arguments;
    // 3 for the rows that measure their own shifts.
    int filterValues = 0;
    OperationEntry run;
    // The row may give the picture another size (a rotation, a resize); it
    // refuses sizes it cannot make by throwing, with the picture unchanged.
    bool changesSize = false;
    // How many pixels around a pixel its result depends on (0: only its
    // own); a preview of part of the picture filters that much more.
    int reach = 0;
};

std::span<const Operation> Operations();
// nullptr when no row has that keyword (exact, upper case).
const Operation* FindOperation(std::string_view keyword);

// Rows that only a filter dialog runs, under names that are no batch
// keywords: previews whose values are not those of any batch line (the Map
// dialogs choose a mean and deviation, their lines carry the change).
std::span<const Operation> DialogOnlyOperations();
// A batch row by keyword or a dialog-only row by name; nullptr when none.
const Operation* FindDialogOperation(std::string_view name);

// Values of the row's arguments that a batch line may carry.
bool ArgumentsInRange(const Operation& op, const OperationValues& values);

// Runs the row on picture with doc's maps, histograms and background
// colour, then sets FilterValue1..filterValues from the values the row ends
// with; when picture is doc's surface, the document's size and depth follow
// it. An exception from the row passes through with nothing changed. Every caller
// (menu command, batch line, lumara-cli, dialog preview) comes through here.
// Returns the values the row ended with.
OperationValues RunOperation(Document& doc, const Operation& op, Bitmap& picture,
                             const OperationValues& arguments,
                             std::function<void(int)> progress = {},
                             std::function<bool()> cancelled = {});

} // namespace lumara
