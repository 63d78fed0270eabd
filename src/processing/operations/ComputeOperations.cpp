#include "processing/operations/OperationGroups.h"

#include "document/Document.h"
#include "processing/compute/Compute.h"

namespace lumara {

namespace {

// The second operand: the document's second picture when the row runs on the
// image, the work bitmap (the part of the second picture under the preview)
// when it runs on a preview pane.
Bitmap& SecondOf(OperationContext& c, const char* caller) {
    if (!c.document) throw EComputeError(std::string(caller) + ": there is no second picture");
    Document& doc = *c.document;
    return &c.picture == &doc.surface ? doc.DuplicateBitmap : doc.WorkBitmap;
}

constexpr OperationArgument Percent(std::string_view label, int initial) {
    // Up to 99: a larger share would give the current image a negative weight.
    return OperationArgument{"percent", 1, 99,         initial,     1,    99,
                             10,        1, "1 (less)", "99 (more)", label};
}

constexpr OperationArgument kField{"field", 0, 1, 1, 0, 1, 1, 1, "Even", "Odd", "&Field"};

constexpr std::array<OperationArgument, 3> ToneMask(int band) {
    return {
        OperationArgument{"band", 1, 500, band, 1, 500, 10, 1, "1 (narrow)", "500 (wide)", "&Band"},
        OperationArgument{"mask", 0, 99, 99, 0, 99, 10, 1, "0 (min)", "99 (max)", "&Mask"}};
}

// Each field band * 65536 + centre; the slider moves the band.
constexpr int kLargestPacked = 1800 * 65536 + 3600;
constexpr OperationArgument KeyBand(std::string_view name, int initial, std::string_view label) {
    return OperationArgument{name, 0, 1800, initial, 0, kLargestPacked, 60, 1, "0", "1800", label};
}
constexpr std::array<OperationArgument, 3> kColorKey = {KeyBand("hue", 120, "H&ue band"),
                                                        KeyBand("lum", 1200, "&Lum band"),
                                                        KeyBand("sat", 1500, "&Sat band")};

constexpr OperationArgument EdgeLevel(std::string_view name, int initial, std::string_view label) {
    return OperationArgument{name, 1, 255,        initial,        0,    255,
                             16,   1, "1 (weak)", "255 (strong)", label};
}

template <bool Background> void RunColorMask(OperationContext& c) {
    const ColorKey key = UnpackColorKey(c.values[0], c.values[1], c.values[2]);
    Bitmap& second = SecondOf(c, Background ? "MASK_HLS" : "MASK_HLSINV");
    DoColorMask(c.picture, second, key, Background);
    // The line's centres become the picked colour. The filter values keep
    // the packed fields, so the command after the dialog's Apply runs with
    // exactly the values its last Test used.
    c.document->PickedHue = key.hue;
    c.document->PickedLum = key.lum;
    c.document->PickedSat = key.sat;
}

// The dialog commands name no work of their own in the status bar.
constexpr std::string_view kBusy = "Busy...";

const Operation kComputeOperations[] = {
    Row("DUPLICATE", {}, {}, 0, {},
        [](OperationContext& c) {
            Bitmap& second = SecondOf(c, "DUPLICATE");
            if (&second == &c.document->DuplicateBitmap)
                DuplicateImage(*c.document);
            else
                second = c.picture;
        }),
    Row("SWAP", {}, {}, 0, {},
        [](OperationContext& c) { SwapImages(c.picture, SecondOf(c, "SWAP")); }),
    // The share lands in FilterValue2, where the dialog's Test puts it.
    Row(
        "AVERAGE", kBusy, "Compute Average Bitmap (%)", 1, {Percent({}, 50)},
        [](OperationContext& c) {
            DoAverageBitmap(c.picture, SecondOf(c, "AVERAGE"), c.values[0]);
            c.values = {c.values[0], c.values[0], 0};
        },
        2),
    Row(
        "INTERLACE", kBusy, "Compute Interlaced Bitmap (%)", 2, {Percent("&Blend", 99), kField},
        [](OperationContext& c) {
            DoAverageField(c.picture, SecondOf(c, "INTERLACE"), c.values[0], c.values[1]);
            c.values = {c.values[0], c.values[0], c.values[1]};
        },
        3),
    Row("MASK_SHADOWS", kBusy, "Mask Bitmap Shadows", 2, ToneMask(100),
        [](OperationContext& c) {
            DoCompositeMask(c.picture, SecondOf(c, "MASK_SHADOWS"), c.maps, c.values[0],
                            c.values[1], true);
        }),
    Row("MASK_MIDTONES", kBusy, "Mask Bitmap Midtones", 2, ToneMask(150),
        [](OperationContext& c) {
            DoCompositeMidTones(c.picture, SecondOf(c, "MASK_MIDTONES"), c.maps, c.values[0],
                                c.values[1]);
        }),
    Row("MASK_HIGHLIGHTS", kBusy, "Mask Bitmap Highlights", 2, ToneMask(100),
        [](OperationContext& c) {
            DoCompositeMask(c.picture, SecondOf(c, "MASK_HIGHLIGHTS"), c.maps, c.values[0],
                            c.values[1], false);
        }),
    Row("MASK_HLS", kBusy, "Mask Background Color Selection", 3, kColorKey, RunColorMask<true>),
    Row("MASK_HLSINV", kBusy, "Mask Foreground Color Selection", 3, kColorKey, RunColorMask<false>),
    Row("MASK_EDGES", "Masking edges ...", "Set Mask Edges effect to", 2,
        {EdgeLevel("threshold", 64, "&Filter"), EdgeLevel("effect", 255, "&Effect")},
        [](OperationContext& c) {
            DoMaskEdges(c.picture, SecondOf(c, "MASK_EDGES"), c.values[0], c.values[1], c.progress);
        }),
    Row("MASK_GRAYSCALE", {}, {}, 0, {},
        [](OperationContext& c) { DoCompositeGray(c.picture, SecondOf(c, "MASK_GRAYSCALE")); }),
    Row("MASK_CONTRAST", kBusy, "Mask Bitmap Contrast", 2, ToneMask(150),
        [](OperationContext& c) {
            DoCompositeContrast(c.picture, SecondOf(c, "MASK_CONTRAST"), c.maps, c.values[0],
                                c.values[1]);
        }),
    Row("MULTIPLY", {}, {}, 0, {},
        [](OperationContext& c) { MultiplyBitmaps(c.picture, SecondOf(c, "MULTIPLY")); }),
    Row("MINIMUM", {}, {}, 0, {},
        [](OperationContext& c) { MinimumBitmaps(c.picture, SecondOf(c, "MINIMUM")); }),
    Row("MAXIMUM", {}, {}, 0, {},
        [](OperationContext& c) { MaximumBitmaps(c.picture, SecondOf(c, "MAXIMUM")); }),
};

} // namespace

std::span<const Operation> ComputeOperations() {
    return kComputeOperations;
}

} // namespace lumara
