/*
 * Defines two tables of rows: the automatic corrections and channel remaps that batch lines can
 * run, and dialog-only Map rows that preview with statistics measured earlier. Each row pairs a
 * keyword with its argument descriptions and a function that calls into AutoCorrections. Many
 * functions then write the levels, targets or white point they measured into c.values, and
 * RunOperation copies the first filterValues of them (the last Row argument, or the argument
 * count) into the document's filter values. AutoOperations and AutoDialogOperations hand out the
 * two tables as spans for Operations.cpp to join.
 */
#include "processing/operations/OperationGroups.h"

#include "processing/auto/AutoCorrections.h"

namespace lumara {

namespace {

// The small step is always 1, and the dialog label stays empty unless given.
constexpr OperationArgument Arg(std::string_view name, int min, int max, int initial, int batchMin,
                                int batchMax, int largeStep, std::string_view lowLabel,
                                std::string_view highLabel, std::string_view label = {}) {
    // The braces follow OperationArgument's field order: name, slider range, initial, batch range,
    // large step, small step, the two end labels, dialog label.
    return OperationArgument{name,      min, max,      initial,   batchMin, batchMax,
                             largeStep, 1,   lowLabel, highLabel, label};
}

// Balance writes up to (127 + 127) (255 - 0) div 255 = 254 per channel, three
// times the level; anything beyond that is no brightness and the line does
// nothing.
constexpr OperationArgument BalanceArg(std::string_view name) {
    // The slider is symmetric around 0, but a batch line may carry up to 254, so 200 passes
    // ArgumentsInRange while 255 fails it.
    return Arg(name, -127, 127, 0, -127, 254, 8, "-127 (less)", "+127 (more)");
}

// The Map dialogs choose a mean and a deviation themselves.
constexpr std::array<OperationArgument, 3> kMapDialogParams = {
    Arg("mean", 1, 254, 128, 1, 254, 8, "8 (min)", "240 (max)", "&Center"),
    Arg("deviation", 3, 127, 64, 3, 127, 8, "3 (min)", "127 (max)", "&Band"),
};

// MAP_EQ carries them; the one-channel lines carry the change from the
// measured values.
constexpr std::array<OperationArgument, 3> kMapEqParams = {
    Arg("mean", 1, 254, 128, 0, 255, 8, "8 (min)", "240 (max)"),
    Arg("deviation", 3, 127, 64, 0, 255, 8, "3 (min)", "127 (max)"),
};
// Signed changes let a line move the measured mean or deviation either way by up to 254; the third
// element stays default because the MAP rows take two arguments.
constexpr std::array<OperationArgument, 3> kMapOffsetParams = {
    Arg("mean change", -254, 254, 0, -254, 254, 8, "-254 (darker)", "+254 (brighter)"),
    Arg("deviation change", -254, 254, 0, -254, 254, 8, "-254 (flatter)", "+254 (wider)"),
};

// A batch line may carry 0 for either value, although the slider starts at 1.
constexpr std::array<OperationArgument, 3> kDefogParams = {
    Arg("darkening", 1, 255, 255, 0, 255, 16, "1 (weak)", "255 (strong)", "&Filter"),
    Arg("saturation", 1, 255, 64, 0, 255, 16, "1 (weak)", "255 (strong)", "&Effect"),
};

// Shared status-bar texts, so rows doing the same kind of pass show the same message.
constexpr std::string_view kBusyEnhance = "Enhancing ...";
constexpr std::string_view kBusyRemap = "Remapping ...";

// Channel is a template argument so that each channel gets its own plain function pointer, as
// OperationFunction cannot capture; values[0] and values[1] are the mean and deviation changes.
template <int Channel> void RunMapChannel(OperationContext& c) {
    ApplyMapChannel(c.picture, c.maps, c.histograms, Channel, c.values[0], c.values[1]);
}

// The dialogs' previews, and their commands after Apply, remap with the
// statistics measured on the whole image before the dialog opened.
template <int Channel> void RunMapMeasured(OperationContext& c) {
    // StatBrightest selects the equalize dialog, which remaps all three channels together; every
    // other channel goes through DoNormalize on its own. Both read histograms.Stats as they stand,
    // so the statistics must already have been measured.
    if (Channel == StatBrightest)
        NormalizeRgb(c.picture, c.maps, c.histograms.Stats, c.values[0], c.values[1]);
    else
        DoNormalize(c.picture, c.maps, c.histograms.Stats, Channel, c.values[0], c.values[1]);
}

// Only the first two values change; the third keeps what the caller passed, and the rows using
// this declare 2 filter values, so it is not written back.
void SetLevels(OperationContext& c, const LevelRange& levels) {
    c.values = {levels.low, levels.high, c.values[2]};
}

// The last Row argument (2 or 3) on rows with no arguments is how many measured values end up in
// the filter values.
const Operation kAutoOperations[] = {
    Row(
        "AUTO_CONTRAST", kBusyEnhance, {}, 0, {},
        [](OperationContext& c) {
            SetLevels(c, ApplyAutoContrast(c.picture, c.maps, c.histograms));
        },
        2),
    Row(
        "AUTO_LIGHTING", kBusyEnhance, {}, 0, {},
        [](OperationContext& c) {
            SetLevels(c, ApplyAutoLighting(c.picture, c.maps, c.histograms));
        },
        2),
    Row(
        "AUTO_SATURATE", kBusyEnhance, {}, 0, {},
        [](OperationContext& c) {
            SetLevels(c, ApplyAutoSaturate(c.picture, c.maps, c.histograms));
        },
        2),
    Row(
        "AUTO_BALANCE", {}, {}, 0, {},
        [](OperationContext& c) {
            // The white point fills all three values, which is why this row declares 3 filter
            // values.
            const WhitePoint white = ApplyAutoBalance(c.picture, c.maps);
            c.values = {white.r, white.g, white.b};
        },
        3),
    Row("AUTO_GAMMA", {}, {}, 0, {},
        [](OperationContext& c) { ApplyAutoGamma(c.picture, c.maps, c.histograms); }),
    Row(
        "NORMALIZE", kBusyRemap, {}, 0, {},
        [](OperationContext& c) {
            const std::array<int, 2> target = ApplyNormalize(c.picture, c.maps, c.histograms);
            c.values = {target[0], target[1], c.values[2]};
        },
        2),
    Row(
        "OPTIMIZE", {}, {}, 0, {},
        [](OperationContext& c) {
            const std::array<int, 2> target = ApplyOptimize(c.picture, c.maps, c.histograms);
            c.values = {target[0], target[1], c.values[2]};
        },
        2),
    Row(
        "EQUALIZE", {}, {}, 0, {},
        [](OperationContext& c) {
            ApplyEqualize(c.picture, c.maps, c.histograms);
            // Constant results, so the filter values after EQUALIZE are the same whatever the
            // picture.
            c.values = {128, 127, c.values[2]};
        },
        2),
    Row("MAP_EQ", kBusyRemap, {}, 2, kMapEqParams,
        [](OperationContext& c) {
            // The values pass through untouched, and the default filterValues of 2 writes the mean
            // and deviation back as given.
            ApplyMapEqualize(c.picture, c.maps, c.histograms, c.values[0], c.values[1]);
        }),
    Row("MAP_RED", kBusyRemap, {}, 2, kMapOffsetParams, RunMapChannel<StatRed>),
    Row("MAP_GRN", kBusyRemap, {}, 2, kMapOffsetParams, RunMapChannel<StatGreen>),
    Row("MAP_BLU", kBusyRemap, {}, 2, kMapOffsetParams, RunMapChannel<StatBlue>),
    Row("MAP_LIT", kBusyRemap, {}, 2, kMapOffsetParams, RunMapChannel<StatLightness>),
    Row("MAP_SAT", kBusyRemap, {}, 2, kMapOffsetParams, RunMapChannel<StatSaturation>),
    Row("WHITEBALANCE", "White balance ...", "White Balance", 3,
        {BalanceArg("red"), BalanceArg("green"), BalanceArg("blue")},
        [](OperationContext& c) {
            // Each channel's level goes through as given; all three land in the filter values.
            ApplyWhiteBalance(c.picture, c.maps, c.values[0], c.values[1], c.values[2]);
        }),
    Row("DEFOG", "Defogging ...", "Set DeFog effect to", 2, kDefogParams,
        [](OperationContext& c) { DoDefog(c.picture, c.values[0], c.values[1]); }),
};

// Names with spaces and mixed case never match a batch keyword in FindOperation; only
// FindDialogOperation reaches these, after the batch rows. Their batch range equals the slider
// range.
const Operation kAutoDialogOperations[] = {
    Row("Map Equalize", kBusyRemap, "Normalize Map (Equalize)", 2, kMapDialogParams,
        RunMapMeasured<StatBrightest>),
    Row("Map Red", kBusyRemap, "Normalize Map (Red)", 2, kMapDialogParams, RunMapMeasured<StatRed>),
    Row("Map Green", kBusyRemap, "Normalize Map (Green)", 2, kMapDialogParams,
        RunMapMeasured<StatGreen>),
    Row("Map Blue", kBusyRemap, "Normalize Map (Blue)", 2, kMapDialogParams,
        RunMapMeasured<StatBlue>),
    Row("Map Saturation", kBusyRemap, "Normalize Map (Saturation)", 2, kMapDialogParams,
        RunMapMeasured<StatSaturation>),
    Row("Map Lighting", kBusyRemap, "Normalize Map (Lighting)", 2, kMapDialogParams,
        RunMapMeasured<StatLightness>),
};

} // namespace

std::span<const Operation> AutoOperations() {
    return kAutoOperations;
}

// The arrays have static storage, so the spans returned stay valid for the whole run.
std::span<const Operation> AutoDialogOperations() {
    return kAutoDialogOperations;
}

} // namespace lumara
