/*
 * Builds the constant table of tone operations and hands it out through ToneOperations() as a
 * span. Each row pairs a name, a busy message, a dialog title, an argument count and argument
 * descriptors with a callback. The callback reads c.values by position and runs one point
 * operation on c.picture and c.maps. The constexpr helpers above the table build the descriptors.
 * Rgb turns one descriptor into red, green and blue copies. The per-channel EQ and limit rows
 * share one template callback that is instantiated per channel constant.
 */
#include "processing/operations/OperationGroups.h"

#include "processing/lut/PointOperations.h"

namespace lumara {

namespace {

// The range is 1..500 with an initial 100. batchMin lands in the fifth field, but no caller shown
// here passes it, so it stays 1.
constexpr OperationArgument GammaParam(std::string_view name, std::string_view lowLabel,
                                       std::string_view highLabel, int batchMin = 1) {
    // The label is left empty here. Rgb fills it in for the two per-channel gamma rows, so only
    // the saturation row keeps it empty.
    return OperationArgument{name, 1, 500, 100, batchMin, 500, 10, 1, lowLabel, highLabel, {}};
}

// This has no name or label of its own. All three uses (brightness, shift, contrast) go through
// Rgb, which supplies both. The range is -127..127, centred on 0.
constexpr OperationArgument SignedParam() {
    return OperationArgument{{}, -127, 127, 0, -127, 127, 8, 1, "-127 (less)", "+127 (more)", {}};
}

// Both value pairs span 0..255. Only the initial value, the name and the three labels vary between
// callers.
constexpr OperationArgument LevelParam(std::string_view name, int initial,
                                       std::string_view lowLabel, std::string_view highLabel,
                                       std::string_view label) {
    return OperationArgument{name, 0, 255, initial, 0, 255, 8, 1, lowLabel, highLabel, label};
}

// The shadow level starts at 0 and the highlight level at 255. The highlight labels run the other
// way round, with 0 marked "more".
constexpr OperationArgument kLowLevel = LevelParam("low", 0, "0 (less)", "255 (more)", "&Shadows");
constexpr OperationArgument kHighLevel =
    LevelParam("high", 255, "0 (more)", "255 (less)", "High&Light");

// Each copy differs from p only in name and label, so the range and initial value are shared by
// all three. The labels are padded to six characters each. Rgb(kLowLevel) replaces the "low" name
// and the "&Shadows" label.
constexpr std::array<OperationArgument, 3> Rgb(OperationArgument p) {
    OperationArgument red = p, green = p, blue = p;
    red.name = "red";
    green.name = "green";
    blue.name = "blue";
    red.label = "&Red  ";
    green.label = "&Green";
    blue.label = "&Blue ";
    return {red, green, blue};
}

// These are passed to ApplyParametricEq as values[0..2] in this order: centre 0..255 (127), band
// 7..127 (63), gain -127..127 (0).
constexpr std::array<OperationArgument, 3> kEqParams = {
    OperationArgument{"centre", 0, 255, 127, 0, 255, 8, 1, "0 (dark)", "255 (bright)", "&Center"},
    OperationArgument{"band", 7, 127, 63, 7, 127, 8, 1, "7 (narrow)", "127 (wide)", "&Band"},
    OperationArgument{"gain", -127, 127, 0, -127, 127, 8, 1, "-127 (cut)", "+127 (boost)", "&Gain"},
};

// The initial values are shadows 0, median 128 and highlight 255. RunLimit passes them to
// ApplyLimit in this order.
constexpr std::array<OperationArgument, 3> kLimitParams = {
    LevelParam("shadows", 0, "0 (less)", "255 (more)", "&Shadows"),
    LevelParam("median", 128, "0 (low)", "255 (high)", "&Median"),
    LevelParam("highlight", 255, "0 (more)", "255 (less)", "High&Light"),
};

// The channel is a template argument, so each per-channel row gets a distinct callback that takes
// only the context, like the lambdas in the table.
template <int Channel> void RunEq(OperationContext& c) {
    ApplyParametricEq(c.picture, c.maps, c.values[0], c.values[1], c.values[2], Channel);
}

template <int Channel> void RunLimit(OperationContext& c) {
    ApplyLimit(c.picture, c.maps, c.values[0], c.values[1], c.values[2], Channel);
}

// These busy messages are shared by several rows each.
constexpr std::string_view kBusyBrightness = "Adjusting Brightness ...";
constexpr std::string_view kBusyEnhance = "Enhancing ...";
constexpr std::string_view kBusyEq = "Parametric EQ ...";
constexpr std::string_view kBusyLimit = "Limiting ...";

// Each row's argument count matches its descriptor count, and each callback reads c.values in
// descriptor order. ZERO and CENTER take no arguments; their callbacks overwrite c.values with
// what the operation returns. These two rows alone pass the trailing 3.
const Operation kToneOperations[] = {
    Row("GAMMA", "Gamma ...", "Adjust Gamma (1/100)", 3,
        Rgb(GammaParam({}, "1 (dark)", "500 (bright)")),
        [](OperationContext& c) {
            ApplyGamma(c.picture, c.maps, c.values[0], c.values[1], c.values[2]);
        }),
    Row("GAMMA_SUPRESS", "Gamma ...", "Supress Gamma (1/100)", 3,
        Rgb(GammaParam({}, "1 (bright)", "500 (dark)")),
        [](OperationContext& c) {
            ApplyGammaSupress(c.picture, c.maps, c.values[0], c.values[1], c.values[2]);
        }),
    Row("GAMMA_SATURATION", "Gamma ...", "Saturation  Gamma (1/100)", 1,
        {GammaParam("saturation", "1 (less)", "500 (more)")},
        [](OperationContext& c) { ApplyGammaSaturation(c.picture, c.maps, c.values[0]); }),
    Row("BRIGHTNESS", kBusyBrightness, "Adjust Brightness", 3, Rgb(SignedParam()),
        [](OperationContext& c) {
            ApplyBrightness(c.picture, c.maps, c.values[0], c.values[1], c.values[2]);
        }),
    Row("SHIFT", kBusyBrightness, "Adjust Brightness (by Shifting)", 3, Rgb(SignedParam()),
        [](OperationContext& c) {
            ApplyShift(c.picture, c.maps, c.values[0], c.values[1], c.values[2]);
        }),
    Row("CONTRAST", "Adjusting Contrast ...", "Adjust Contrast", 3, Rgb(SignedParam()),
        [](OperationContext& c) {
            ApplyContrast(c.picture, c.maps, c.values[0], c.values[1], c.values[2]);
        }),
    Row(
        "ZERO", kBusyBrightness, {}, 0, {},
        [](OperationContext& c) { c.values = ApplyZero(c.picture, c.maps, c.histograms); }, 3),
    Row("SUPRESS", kBusyEnhance, "Supress Shadows/Highlights (Lighting)", 2,
        {kLowLevel, kHighLevel},
        [](OperationContext& c) { ApplySupress(c.picture, c.maps, c.values[0], c.values[1]); }),
    Row("ENHANCE", kBusyEnhance, "Enhance Shadows/Highlights (Global)", 2, {kLowLevel, kHighLevel},
        [](OperationContext& c) { ApplyEnhance(c.picture, c.maps, c.values[0], c.values[1]); }),
    Row("LIGHTING", kBusyEnhance, "Enhance Shadows/Highlights (Lighting)", 2,
        {kLowLevel, kHighLevel},
        [](OperationContext& c) { ApplyLighting(c.picture, c.maps, c.values[0], c.values[1]); }),
    Row("SATURATION", kBusyEnhance, "Enhance Shadows/Highlights (Saturation)", 2,
        {kLowLevel, kHighLevel},
        [](OperationContext& c) { ApplySaturation(c.picture, c.maps, c.values[0], c.values[1]); }),
    Row("SHADOWS", kBusyEnhance, "Enhance Shadows (RGB)", 3, Rgb(kLowLevel),
        [](OperationContext& c) {
            ApplyShadows(c.picture, c.maps, c.values[0], c.values[1], c.values[2]);
        }),
    Row("HIGHLIGHTS", kBusyEnhance, "Enhance Highlights (RGB)", 3, Rgb(kHighLevel),
        [](OperationContext& c) {
            ApplyHighlights(c.picture, c.maps, c.values[0], c.values[1], c.values[2]);
        }),
    Row("UNWASH", {}, {}, 0, {}, [](OperationContext& c) { ApplyUnWash(c.picture); }),
    Row("UNCOOK", {}, {}, 0, {}, [](OperationContext& c) { ApplyUnCook(c.picture); }),
    Row("ATTENUATE", {}, {}, 0, {}, [](OperationContext& c) { ApplyAttenuate(c.picture); }),
    Row("PARAMETRIC_EQ_ALL", kBusyEq, "Parametric Equalizer [All channels]", 3, kEqParams,
        RunEq<kAllChannels>),
    Row("PARAMETRIC_EQ_RED", kBusyEq, "Parametric Equalizer [Red channel]", 3, kEqParams,
        RunEq<ChannelRed>),
    Row("PARAMETRIC_EQ_GRN", kBusyEq, "Parametric Equalizer [Green channel]", 3, kEqParams,
        RunEq<ChannelGreen>),
    Row("PARAMETRIC_EQ_BLU", kBusyEq, "Parametric Equalizer [Blue channel]", 3, kEqParams,
        RunEq<ChannelBlue>),
    Row("LIMIT_ALL", kBusyLimit, "Limit Intensities (All)", 3, kLimitParams,
        RunLimit<kAllChannels>),
    Row("LIMIT_RED", kBusyLimit, "Limit Intensities (Red)", 3, kLimitParams, RunLimit<ChannelRed>),
    Row("LIMIT_GRN", kBusyLimit, "Limit Intensities (Green)", 3, kLimitParams,
        RunLimit<ChannelGreen>),
    Row("LIMIT_BLU", kBusyLimit, "Limit Intensities (Blue)", 3, kLimitParams,
        RunLimit<ChannelBlue>),
    Row("ZEROMAP", {}, {}, 0, {},
        [](OperationContext& c) { ApplyMapZero(c.picture, c.maps, c.histograms); }),
    Row(
        "CENTER", {}, {}, 0, {},
        [](OperationContext& c) { c.values = ApplyCenter(c.picture, c.maps, c.histograms); }, 3),
    Row("NEGATIVE", {}, {}, 0, {}, [](OperationContext& c) { ApplyNegative(c.picture); }),
};

} // namespace

// The span views a namespace-scope array, so it stays valid for the life of the program.
std::span<const Operation> ToneOperations() {
    return kToneOperations;
}

} // namespace lumara
