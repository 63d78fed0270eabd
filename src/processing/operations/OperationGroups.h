#pragma once
// For the files that hold the rows of one group of commands: the row
// builder, and each group's rows. A new group is a file of rows here plus one
// line in kGroups (Operations.cpp).

#include "processing/operations/Operations.h"

namespace lumara {

// A row; filterValues defaults to the argument count.
constexpr Operation Row(std::string_view keyword, std::string_view busy, std::string_view title,
                        int count, std::array<OperationArgument, 3> params, OperationFunction run,
                        int filterValues = -1) {
    Operation op;
    op.keyword = keyword;
    op.busyText = busy;
    op.title = title;
    op.paramCount = count;
    op.params = params;
    op.filterValues = filterValues < 0 ? count : filterValues;
    op.run = OperationEntry{run};
    return op;
}

std::span<const Operation> ToneOperations();
std::span<const Operation> GeometryOperations();
std::span<const Operation> FilterOperations();
std::span<const Operation> AutoOperations();
// Rows only a filter dialog runs (DialogOnlyOperations).
std::span<const Operation> AutoDialogOperations();
std::span<const Operation> ComputeOperations();
std::span<const Operation> ColourOperations();

} // namespace lumara
