#include "processing/operations/OperationGroups.h"

#include "processing/colour/ColourTune.h"

namespace lumara {

namespace {

constexpr OperationArgument HlsParam(std::string_view name, std::string_view lowLabel,
                                     std::string_view highLabel, std::string_view label) {
    return OperationArgument{name, -999, 999, 0, -999, 999, 10, 1, lowLabel, highLabel, label};
}

constexpr std::array<OperationArgument, 3> kHlsParams = {
    HlsParam("hue", "-999 (mag)", "+999 (yel)", "H&ue"),
    HlsParam("lum", "-999 (less)", "+999 (more)", "&Lum"),
    HlsParam("sat", "-999 (less)", "+999 (more)", "&Sat"),
};

const Operation kColourOperations[] = {
    // Hue and lightness are used as they are; the saturation value is scaled
    // to the full range.
    Row("HLS", "Adjusting HLS ...", "Adjust Hue-Luminance-Saturation", 3, kHlsParams,
        [](OperationContext& c) {
            ColorTuneHLS(c.picture, c.values[0], c.values[1], HlsSaturationShift(c.values[2]));
        }),
    // A palette picture comes back at 24 bits.
    Row("GRAYSCALE", {}, {}, 0, {}, [](OperationContext& c) { DoGray(c.picture); }),
};

} // namespace

std::span<const Operation> ColourOperations() {
    return kColourOperations;
}

} // namespace lumara
