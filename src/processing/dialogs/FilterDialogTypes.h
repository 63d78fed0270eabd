#pragma once
// The filter dialog's types: one row per dialog type saying how the dialog
// looks (sliders, names, buttons), what its command measures before it opens,
// which filter values its Test writes, which operation (by keyword) previews
// it and which batch line its Apply records. The dialog, its tests and the
// commands read this table; nothing else switches on the type.
//
// Also the dialog's work that needs no widgets: the setup a command opens it
// with, the preview copy, the Test, Reset, the colour pick, the maps behind
// the E&Q Curve button and the operation the command runs after Apply.

#include "codecs/model/Bitmap.h"
#include "processing/operations/Operations.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumara {

class Document;

// One slider group of the record.
struct FilterSliderSetup {
    int32_t minimum = 0;
    int32_t maximum = 255;
    int32_t position = 0;
    int32_t largeStep = 8;
    int32_t smallStep = 1;
};

// What a command fills before it opens the filter dialog.
struct TFilterDlgParam {
    FilterSliderSetup slider1;
    FilterSliderSetup slider2; // only with separateGroups
    FilterSliderSetup slider3; // only with separateGroups
    int32_t dialogType = 0;
    // true: each slider has its own range, steps and end labels; false:
    // sliders 2 and 3 copy slider 1 and all show the label arguments.
    bool separateGroups = false;
    // Minimum and maximum labels of sliders 1, 2 and 3 (with separateGroups).
    std::array<std::string, 6> endLabels;
};

// Which filter values a Test writes from the slider positions s1..s3.
enum class FilterWrite {
    None,
    Sliders123,    // 1..3 = s1..s3
    Slider1ToAll,  // 1..3 = s1
    Slider1To3,    // 3 = s1
    Sliders12,     // 1 = s1, 2 = s2
    Slider2To2,    // 2 = s2
    Slider1To2,    // 2 = s1
    Sliders12To23, // 2 = s1, 3 = s2
    PackedPicked,  // i = si * 65536 + PickedHue, PickedLum, PickedSat
    BalanceColour, // i = (s1 + 127) * (255 - colour component i) div 255
};

// Which filter values the preview's point operation receives, in its order.
// Tested: TestedValue alone.
enum class PreviewValues {
    None,
    Values123,
    Values12,
    Value3,
    Tested,
    Value2,       // FilterValue2 alone
    Values23,     // FilterValue2, FilterValue3
    TestedValue2, // TestedValue, FilterValue2
};

// The shape of Apply's batch line after its keyword.
enum class BatchForm {
    None,                // nothing: the command records its own line, or none
    Bare,                // the keyword alone
    Tested,              // keyword=t
    Values12,            // keyword=f1,f2
    Values123,           // keyword=f1,f2,f3
    TestedValue2,        // keyword=t,f2
    Values12LessInitial, // keyword=f1-initial1,f2-initial2
    PackedPicked123,     // keyword=band1*65536+PickedHue,... (see BuildBatchLine)
};

// What the command measures before the dialog opens; the Histogram button
// shows it and the starting positions may come from it.
enum class Measure {
    None,
    Histogram,                // no saturation, no statistics
    HistogramSaturation,      // with saturation
    HistogramSaturationStats, // with saturation and statistics
};

// Where the sliders start.
enum class StartFrom {
    Defaults,         // the operation's defaults
    ZeroShifts,       // each channel at its ZeroStartShifts value
    Levels,           // EnhanceStartLevels: 1 = low, 2 = high, 3 = low
    SaturationLevels, // the same from the saturation histogram
    LowLevelAll,      // all three at low
    HighLevelAll,     // all three at high
    MeasuredSpread,   // 1, 2 = the measured mean and deviation of the Map type's channel
};

// What picking a colour in the before pane does to slider 1.
enum class PickSlider { Keep, Lightness, Red, Green, Blue };

enum class CurveAction {
    None,
    Histogram, // the histogram of the unchanged image
    EqCurve,   // the maps of the Parametric EQ as curves
    ShowMask,  // a Test that shows the key region
};

struct FilterDialogType {
    int type = 0;
    int sliderCount = 1;
    std::array<std::string_view, 3> sliderNames{};
    bool reset = false;
    CurveAction curve = CurveAction::None;
    std::string_view curveCaption; // btnCurve's caption; "" = hidden
    bool colourPanel = false;
    bool colourPanelBelowSlider = false; // Balance: the panel sits under its one slider
    bool slider2AtFilterValue2 = false;
    bool jpegGroup = false;
    int helpContext = 400;
    FilterWrite writes = FilterWrite::None;
    // The keyword of the operation row the Test previews and the command runs
    // after Apply, with these filter values; None: the type's operation is not
    // available, and Test shows the plain copy.
    std::string_view operation;
    PreviewValues preview = PreviewValues::None;
    Measure measure = Measure::None;
    bool resetMapsBeforeMeasure = false;
    StartFrom start = StartFrom::Defaults;
    // The dialog's title when the type has no operation row to give it.
    std::string_view title;
    std::string_view batchKeyword;
    BatchForm batch = BatchForm::None;
    // Mask types work on the duplicated work bitmap rather than the image.
    bool maskWork = false;
    PickSlider pick = PickSlider::Keep;
    // Reset puts sliders 1 and 2 here instead of at their initial positions.
    std::optional<std::array<int, 2>> resetPositions;
};

// The row of a type; types without a row of their own get the plain
// one-slider row (no name, no Reset, no operation, no batch line) with that type.
FilterDialogType FindFilterDialogType(int type);
// Every type with a row, for tests that walk the table.
std::span<const FilterDialogType> FilterDialogTypes();

// The operation row a type's Test runs, or nullptr.
const Operation* PreviewOperation(const FilterDialogType& row);
// The same by type number.
const Operation* DialogOperation(int type);

// The record and title a command opens the dialog with, after it measured
// what the type needs (histograms for the Histogram button and the starting
// positions). operation is nullptr, and nothing is measured, for a type whose
// operation is not available.
struct FilterDialogSetup {
    std::string title;
    TFilterDlgParam param;
    const Operation* operation = nullptr;
};
FilterDialogSetup PrepareFilterDialog(Document& doc, int type);

// The measurement alone, and the record built from the row and what was
// measured (PrepareFilterDialog is these two).
void MeasureBeforeDialog(Document& doc, const FilterDialogType& row);
TFilterDlgParam DialogParam(const Document& doc, const FilterDialogType& row);

// After Apply: runs the type's operation on picture (the image) with the
// filter values of the last Test, as the preview took them. False for a type
// whose operation is not available.
bool RunDialogOperation(Document& doc, int type, Bitmap& picture);

// Part of the image shown in the after pane: at most box (the after box's
// client size) from offset, moved back inside the image when the before
// pane's offset would run past its right or bottom edge.
struct PreviewRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
PreviewRegion VisibleRegion(int imageWidth, int imageHeight, int offsetX, int offsetY, int boxWidth,
                            int boxHeight);

// region grown by margin on every side, kept inside the image.
PreviewRegion PadRegion(const PreviewRegion& region, int margin, int imageWidth, int imageHeight);

// A new 24-bit bitmap holding that region of source (any depth).
Bitmap CopyRegion24(const Bitmap& source, const PreviewRegion& region);

// What the last Test set: Apply records its line from it.
struct TestedValues {
    int tested = 0;               // TestedValue: s1
    std::array<int, 3> sliders{}; // s1..s3
    std::array<int, 3> filter{};  // FilterValue1..3 after the Test
    std::array<int, 3> initial{}; // the positions at opening
    std::array<int, 3> picked{};  // PickedHue, PickedLum, PickedSat at the Test
};

// Sets TestedValue and the filter values of a Test from the slider positions.
// balanceColour is the colour panel's colour (0x00RRGGBB), read by Balance only.
void SetTestFilterValues(Document& doc, const FilterDialogType& row,
                         const std::array<int, 3>& sliders, uint32_t balanceColour = 0);

// The values the type's point operation takes from the document's filter
// values, in the operation's order: the preview and the command after Apply
// both run the operation with these.
OperationValues DialogOperationValues(const Document& doc, const FilterDialogType& row);

// Runs the type's preview operation on after with the document's filter
// values, maps and histograms. Returns false, leaving after unchanged, for a
// type whose operation is not available.
bool RunPreviewOperation(Document& doc, const FilterDialogType& row, Bitmap& after);

// The whole Test without the widgets: the visible part of doc.surface copied
// at the offset, the filter values set, the operation run. doc.surface is
// never changed.
struct FilterTestResult {
    Bitmap after;
    bool previewed = false; // false: after is the plain copy
    TestedValues values;
};
// For the mask types the part of the second picture under the same region
// goes into doc.WorkBitmap first, and the operation combines the two; when
// the second picture does not fit the image the after pane keeps the plain
// copy. showMask (the colour-key types' "Show mask") paints the key region
// instead of the composite.
FilterTestResult RunFilterTest(Document& doc, const FilterDialogType& row,
                               const std::array<int, 3>& sliders, const std::array<int, 3>& initial,
                               int offsetX, int offsetY, int boxWidth, int boxHeight,
                               uint32_t balanceColour = 0, bool showMask = false);

// Apply's batch line for the type ("" when the type records none).
std::string BuildBatchLine(const FilterDialogType& row, const TestedValues& values);

// Slider positions after Reset.
std::array<int, 3> ResetPositions(const FilterDialogType& row, const std::array<int, 3>& initial);

// Picking a colour in the before pane.
struct PickResult {
    uint32_t colour = 0;        // 0x00RRGGBB
    uint32_t textColour = 0;    // each component inverted
    std::string text;           // "H=h L=l S=s"
    std::optional<int> slider1; // the new slider 1 position for the EQ types
};
// Sets PickedHue/Lum/Sat and FilterValue1..3 = r, g, b.
PickResult PickColour(Document& doc, const FilterDialogType& row, uint32_t colour);

// The E&Q Curve / Histogram button: FilterValue1..3 = sliders, then for the
// EQ types the maps built as the Test builds them and copied into the
// histogram arrays. Returns the histogram window's title.
std::string PrepareCurve(Document& doc, const FilterDialogType& row,
                         const std::array<int, 3>& sliders);

} // namespace lumara
