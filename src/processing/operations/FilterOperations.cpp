/*
 * Holds the table of neighbourhood filter rows: blurs, median cleaners, sharpeners, the two mask
 * filters and descreen passes. Small constexpr builders make the argument descriptions, and
 * WithReach stamps most rows with how many pixels around a pixel their result depends on, so a
 * preview of part of the picture can filter that margin too. Several functions pass 255 minus the
 * slider value to the filter, turning the slider around for those filters. ENRICH and DELACE get
 * no reach and keep 0.
 */
#include "processing/operations/OperationGroups.h"

#include "processing/filters/NeighbourhoodFilters.h"

namespace lumara {

namespace {

// One strength slider with steps 16/1 or 1/1 and the weak/strong labels.
constexpr OperationArgument Strength(int min, int max, int initial, int largeStep,
                                     std::string_view lowLabel, std::string_view highLabel,
                                     int batchMin, int batchMax) {
    // The name is fixed to "strength" and the dialog label left empty; callers rename where
    // needed.
    return OperationArgument{"strength", min, max,      initial,   batchMin, batchMax,
                             largeStep,  1,   lowLabel, highLabel, {}};
}

// The batch range equals the slider range, 1..255.
constexpr OperationArgument Wide(int initial) {
    return Strength(1, 255, initial, 16, "1 (weak)", "255 (strong)", 1, 255);
}

// The steps are 1/1 and the batch range is 1..max; the name override lets DESPECKLE call its
// argument "level".
constexpr OperationArgument Narrow(int max, int initial, std::string_view highLabel,
                                   std::string_view name = "strength") {
    OperationArgument a = Strength(1, max, initial, 1, "1 (weak)", highLabel, 1, max);
    a.name = name;
    return a;
}

// The two sliders of Clean and Unsharp mask: "&Filter" (the threshold) and
// "&Effect" (the strength); a batch line may carry 0 for either.
constexpr std::array<OperationArgument, 3> MaskParams(int filter, int effect) {
    // f is built first, with a batch range starting at 0, then copied into e, so both sliders
    // share range, steps and end labels and differ only in name, label and initial; the third slot
    // is empty because these rows take two arguments.
    OperationArgument f = Strength(1, 255, filter, 16, "1 (weak)", "255 (strong)", 0, 255);
    OperationArgument e = f;
    f.name = "filter";
    f.label = "&Filter";
    e.name = "effect";
    e.label = "&Effect";
    e.initial = effect;
    return {f, e, {}};
}

// The row is taken by value and returned changed, so this works in constant expressions.
constexpr Operation WithReach(Operation op, int reach) {
    op.reach = reach;
    return op;
}

// Shared status-bar texts for rows doing the same kind of pass.
constexpr std::string_view kCleaning = "Cleaning ...";
constexpr std::string_view kSharpening = "Sharpening ...";
constexpr std::string_view kDescreening = "Descreening...";

// Reach is 1, 2 or 3 as each row declares. GAUSSIAN's default 192 reaches GaussianBlur3x3 as 255 -
// 192 = 63. UNSPOT's slider runs -8..8, but a line may carry -127..127.
const Operation kFilterOperations[] = {
    WithReach(
        Row("GAUSSIAN", "Blurring ...", "Set Smoothing (Gaussian) effect to", 1, {Wide(192)},
            [](OperationContext& c) { GaussianBlur3x3(c.picture, 255 - c.values[0], false, 9); }),
        1),
    WithReach(
        Row("OUTLIER", kCleaning, "Set Outlier effect to", 1, {Wide(255)},
            [](OperationContext& c) { GaussianBlur3x3(c.picture, 255 - c.values[0], true, 8); }),
        1),
    WithReach(Row("DEFOCUS", "Defocusing ...", "Set Smoothing (Defocus) effect to", 1, {Wide(112)},
                  [](OperationContext& c) { DeFocus(c.picture, 255 - c.values[0]); }),
              1),
    WithReach(Row("SOFTEN", "Softening ...", "Set Soften (Low Pass) effect to", 1,
                  {Narrow(10, 7, "10 (strong)")},
                  [](OperationContext& c) { Soften(c.picture, c.values[0]); }),
              1),
    WithReach(Row("DESPECKLE", kCleaning, "Set Despeckle (Median) effect to", 1,
                  {Narrow(9, 4, "9 (strong)", "level")},
                  [](OperationContext& c) { Median(c.picture, c.values[0], 0); }),
              3),
    WithReach(
        Row("UNSPOT", kCleaning, "Set Spot Remover to clean", 1,
            {OperationArgument{"spot", -8, 8, -7, -127, 127, 1, 1, "-8 pepper", "+8 salt", {}}},
            [](OperationContext& c) { Median(c.picture, 1, c.values[0]); }),
        1),
    WithReach(Row("MEANREMOVAL", kSharpening, "Set Sharpening (Mean Removal) effect to", 1,
                  {Narrow(8, 4, "8 (strong)")},
                  [](OperationContext& c) { MeanRemoval(c.picture, c.values[0]); }),
              1),
    WithReach(Row("HIGHPASSMEDIUM", kSharpening, "Set Sharpening (Medium High Pass) effect to", 1,
                  {Narrow(4, 3, "4 (strong)")},
                  [](OperationContext& c) { HighPassMedium(c.picture, c.values[0]); }),
              1),
    WithReach(Row("HIGHPASSLIGHT", kSharpening, "Set Sharpening (Light High Pass) effect to", 1,
                  {Narrow(4, 3, "4 (strong)")},
                  [](OperationContext& c) { HighPassLight(c.picture, c.values[0]); }),
              1),
    WithReach(
        Row("CLEAN", "Cleaning mask ...", "Set Cleaning Mask effect to", 2, MaskParams(240, 64),
            [](OperationContext& c) { SharpGaussianBlur5x5(c.picture, c.values[0], c.values[1]); }),
        2),
    WithReach(Row("UNSHARPMASK", "Unsharp mask ...", "Set UnSharp Mask effect to", 2,
                  MaskParams(160, 48),
                  [](OperationContext& c) {
                      // Only the threshold is turned around: the default 160 arrives as 95, while
                      // the effect 48 passes unchanged; CLEAN passes both as they are.
                      UnSharpGaussianBlur5x5(c.picture, 255 - c.values[0], c.values[1]);
                  }),
              2),
    WithReach(Row("DESCREEN_LIGHT", kDescreening, {}, 0, {},
                  [](OperationContext& c) { Soften(c.picture, 7); }),
              1),
    WithReach(Row("DESCREEN_MEDIUM", kDescreening, {}, 0, {},
                  [](OperationContext& c) { DeScreen5x5(c.picture, 0); }),
              2),
    WithReach(Row("DESCREEN_STRONG", kDescreening, {}, 0, {},
                  [](OperationContext& c) { DeScreen5x5(c.picture, 1); }),
              2),
    WithReach(Row("DESCREEN_HIGH", kDescreening, {}, 0, {},
                  [](OperationContext& c) { DeScreen5x5(c.picture, 2); }),
              2),
    Row("ENRICH", "Enriching...", {}, 0, {}, [](OperationContext& c) { Enrich(c.picture); }),
    Row("DELACE", "Delacing...", {}, 0, {}, [](OperationContext& c) { DeLace(c.picture); }),
};

} // namespace

// The array has static storage, so the span stays valid.
std::span<const Operation> FilterOperations() {
    return kFilterOperations;
}

} // namespace lumara
