/*
 * Describes every numbered filter-dialog type in one table and turns a row into the dialog's
 * setup, its preview, its applied run, its batch line and its colour pick. A row names its
 * operation keyword and how a Test copies the sliders into the document's FilterValue1..3
 * (SetTestFilterValues). It also says which of those values the preview and the applied command
 * pass to the operation (DialogOperationValues), where the sliders start and how the batch line is
 * built. PrepareFilterDialog must run before the dialog shows, because the start positions read
 * the histograms it measures; RunFilterTest then writes the document values and fills the preview,
 * and BuildBatchLine reads the values the Test returned. The document's FilterValue, TestedValue,
 * Picked and WorkBitmap fields are the state the dialog, the preview and the commands share.
 */
#include "processing/dialogs/FilterDialogTypes.h"

#include "codecs/model/Palettes.h"
#include "document/Document.h"
#include "processing/auto/Statistics.h"
#include "processing/compute/Compute.h"
#include "processing/lut/Histograms.h"
#include "processing/lut/Hls.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumara {

namespace {

// Slider captions for the colour masks, one per band; the ampersand marks the access key.
constexpr std::array<std::string_view, 3> kHlsBandNames = {"H&ue band", "&Lum band", "&Sat band"};
// The two-slider filters show only two sliders, so the third caption is empty.
constexpr std::array<std::string_view, 3> kFilterNames = {"&Filter", "&Effect", ""};
constexpr std::array<std::string_view, 3> kMaskNames = {"&Band", "&Mask", ""};

constexpr std::string_view kHistogram = "Histogram";

// A one-slider type without a name or Reset.
FilterDialogType Plain(int type, std::string_view keyword = {}, BatchForm batch = BatchForm::None) {
    // Only the type, keyword and batch form are set; the operation stays empty, so
    // PreviewOperation gives null until a caller sets one.
    FilterDialogType row;
    row.type = type;
    row.batchKeyword = keyword;
    row.batch = batch;
    return row;
}

FilterDialogType Sliders(int type, int count, std::array<std::string_view, 3> names) {
    FilterDialogType row;
    row.type = type;
    row.sliderCount = count;
    row.sliderNames = names;
    // Every Sliders row offers Reset; the operation, write mode and preview are left to the
    // caller.
    row.reset = true;
    return row;
}

// Builder helpers, so each row reads as one line of the table.
FilterDialogType& Curve(FilterDialogType& row, CurveAction action, std::string_view caption) {
    // Changes the row in place and returns it, so it can be chained inside an expression or called
    // on its own.
    row.curve = action;
    row.curveCaption = caption;
    return row;
}

FilterDialogType With(FilterDialogType row, FilterWrite writes, PreviewValues preview,
                      std::string_view keyword, BatchForm batch) {
    // The row is taken by value and the changed copy returned, so builder calls nest as one
    // expression.
    row.writes = writes;
    row.preview = preview;
    row.batchKeyword = keyword;
    row.batch = batch;
    return row;
}

FilterDialogType WithHistogram(FilterDialogType row, Measure measure = Measure::Histogram) {
    // measure chooses what MeasureBeforeDialog computes; the curve button is always the plain
    // histogram one.
    row.measure = measure;
    return Curve(row, CurveAction::Histogram, kHistogram);
}

// A type that shows one slider per argument of its operation, named as the
// operation names them.
FilterDialogType OperationSliders(int type, std::string_view keyword) {
    const Operation* op = FindDialogOperation(keyword);
    std::array<std::string_view, 3> names{};
    // All three labels are read even when the operation has fewer arguments; only sliderCount
    // limits what the dialog shows.
    for (int i = 0; i < 3; ++i)
        names[size_t(i)] = op->params[size_t(i)].label;
    FilterDialogType row = Sliders(type, op->paramCount, names);
    row.operation = keyword;
    row.helpContext = op->helpContext;
    return row;
}

// A type whose one slider stands for every argument of its operation.
FilterDialogType OperationGlobal(int type, std::string_view keyword) {
    // The row keeps Plain's one unnamed slider whatever the operation's argument count; the write
    // mode decides how slider 1 reaches the arguments.
    FilterDialogType row = Plain(type);
    row.operation = keyword;
    row.helpContext = FindOperation(keyword)->helpContext;
    return row;
}

FilterDialogType Starting(FilterDialogType row, StartFrom start) {
    row.start = start;
    return row;
}

std::vector<FilterDialogType> BuildTable() {
    // FindFilterDialogType searches these rows in order, so a type listed twice would only find
    // its first row.
    std::vector<FilterDialogType> t;
    using W = FilterWrite;
    using P = PreviewValues;
    using B = BatchForm;
    using S = StartFrom;

    // Neighbourhood filters: one slider; the preview and the line take the
    // tested value.
    constexpr std::pair<int, std::string_view> oneValue[] = {
        {1, "OUTLIER"},         {3, "SOFTEN"},         {4, "DESPECKLE"},
        {30, "GAUSSIAN"},       {31, "DEFOCUS"},       {32, "MEANREMOVAL"},
        {33, "HIGHPASSMEDIUM"}, {34, "HIGHPASSLIGHT"}, {36, "UNSPOT"}};
    // With W::None a Test writes only TestedValue, and both the preview and the batch line take
    // that one value, giving e.g. SOFTEN= followed by the tested value.
    for (const auto& [type, keyword] : oneValue)
        t.push_back(With(OperationGlobal(type, keyword), W::None, P::Tested, keyword, B::Tested));

    // Gamma.
    t.push_back(
        With(OperationSliders(100, "GAMMA"), W::Sliders123, P::Values123, "GAMMA", B::Values123));
    // The global gamma shows one slider and copies it into all three values, so the preview and
    // the line carry three equal values.
    t.push_back(
        With(OperationGlobal(101, "GAMMA"), W::Slider1ToAll, P::Values123, "GAMMA", B::Values123));
    t.push_back(With(OperationSliders(102, "GAMMA_SUPRESS"), W::Sliders123, P::Values123,
                     "GAMMA_SUPRESS", B::Values123));
    // Slider 1 lands only in FilterValue3, and the preview passes it as the operation's first
    // value; the line uses the tested value, which is the same slider.
    t.push_back(With(OperationGlobal(103, "GAMMA_SATURATION"), W::Slider1To3, P::Value3,
                     "GAMMA_SATURATION", B::Tested));

    // Brightness, shift, zero, contrast.
    t.push_back(With(WithHistogram(OperationSliders(110, "BRIGHTNESS")), W::Sliders123,
                     P::Values123, "BRIGHTNESS", B::Values123));
    t.push_back(With(OperationGlobal(111, "BRIGHTNESS"), W::Slider1ToAll, P::Values123,
                     "BRIGHTNESS", B::Values123));
    // Measured as a histogram before the dialog, but without the histogram curve button.
    t.back().measure = Measure::Histogram;
    t.push_back(With(WithHistogram(OperationSliders(112, "SHIFT")), W::Sliders123, P::Values123,
                     "SHIFT", B::Values123));
    // Zero previews the shift of its sliders, which start at the measured
    // shifts; its line lets each image measure its own.
    t.push_back(
        With(Starting(WithHistogram(OperationSliders(113, "SHIFT"), Measure::HistogramSaturation),
                      S::ZeroShifts),
             W::Sliders123, P::Values123, "ZERO", B::Bare));
    // The contrast rows measure the histogram but add no curve button.
    t.push_back(With(OperationSliders(120, "CONTRAST"), W::Sliders123, P::Values123, "CONTRAST",
                     B::Values123));
    t.back().measure = Measure::Histogram;
    t.push_back(With(OperationGlobal(121, "CONTRAST"), W::Slider1ToAll, P::Values123, "CONTRAST",
                     B::Values123));
    t.back().measure = Measure::Histogram;

    // Enhance and supress: the sliders start at the levels the histogram shows.
    t.push_back(With(Starting(WithHistogram(OperationSliders(130, "ENHANCE")), S::Levels),
                     W::Sliders12, P::Values12, "ENHANCE", B::Values12));
    // LowLevelAll and HighLevelAll put all three sliders at the one measured level.
    t.push_back(With(Starting(WithHistogram(OperationSliders(131, "SHADOWS")), S::LowLevelAll),
                     W::Sliders123, P::Values123, "SHADOWS", B::Values123));
    t.push_back(With(Starting(WithHistogram(OperationSliders(132, "HIGHLIGHTS")), S::HighLevelAll),
                     W::Sliders123, P::Values123, "HIGHLIGHTS", B::Values123));
    t.push_back(With(Starting(WithHistogram(OperationSliders(133, "LIGHTING")), S::Levels),
                     W::Sliders12, P::Values12, "LIGHTING", B::Values12));
    t.push_back(With(Starting(WithHistogram(OperationSliders(134, "SUPRESS")), S::Levels),
                     W::Sliders12, P::Values12, "SUPRESS", B::Values12));
    {
        FilterDialogType row = Starting(
            WithHistogram(OperationSliders(135, "SATURATION"), Measure::HistogramSaturationStats),
            S::SaturationLevels);
        // The maps are reset before the saturation-and-statistics measure, and the sliders start
        // at the levels measured for saturation.
        row.resetMapsBeforeMeasure = true;
        t.push_back(With(row, W::Sliders12, P::Values12, "SATURATION", B::Values12));
    }

    // Parametric EQ.
    constexpr std::string_view eqKeywords[] = {"PARAMETRIC_EQ_ALL", "PARAMETRIC_EQ_RED",
                                               "PARAMETRIC_EQ_GRN", "PARAMETRIC_EQ_BLU"};
    // Types 140..143 follow the keyword order; each shows the EQ curve button and the colour
    // panel, and a picked colour moves slider 1 (see PickColour).
    for (int i = 0; i < 4; ++i) {
        FilterDialogType row = OperationSliders(140 + i, eqKeywords[i]);
        Curve(row, CurveAction::EqCurve, "E&Q Curve");
        row.colourPanel = true;
        // The centre moves to the picked colour's lightness, or its channel.
        constexpr PickSlider picks[] = {PickSlider::Lightness, PickSlider::Red, PickSlider::Green,
                                        PickSlider::Blue};
        row.pick = picks[i];
        t.push_back(With(row, W::Sliders123, P::Values123, eqKeywords[i], B::Values123));
    }

    // HLS; the colour masks have no operation yet.
    {
        FilterDialogType row = OperationSliders(150, "HLS");
        row.colourPanel = true;
        t.push_back(With(row, W::Sliders123, P::Values123, "HLS", B::Values123));
    }
    // Type 151 runs MASK_HLS and 152 MASK_HLSINV. A Test packs each band with its picked centre
    // into FilterValue1..3, the preview passes those three values, and the line is packed from the
    // tested bands.
    for (int type : {151, 152}) {
        FilterDialogType row = Sliders(type, 3, kHlsBandNames);
        row.colourPanel = true;
        row.maskWork = true;
        row.operation = type == 151 ? "MASK_HLS" : "MASK_HLSINV";
        Curve(row, CurveAction::ShowMask, "Show mask");
        t.push_back(With(row, W::PackedPicked, P::Values123, row.operation, B::PackedPicked123));
    }

    // White balance: the colour panel under its one slider; the command records its line.
    {
        FilterDialogType row = Sliders(160, 1, {"&Match", "", ""});
        row.colourPanel = true;
        row.colourPanelBelowSlider = true;
        row.operation = "WHITEBALANCE";
        // A Test turns the one slider and the picked balance colour into three values (the
        // BalanceColour case of SetTestFilterValues); no batch line is built here.
        t.push_back(With(row, W::BalanceColour, P::Values123, {}, B::None));
    }

    // Two-value filters: slider 2 starts at FilterValue2.
    constexpr std::pair<int, std::string_view> twoValue[] = {
        {230, "UNSHARPMASK"}, {231, "CLEAN"}, {241, "DEFOG"}, {520, "MASK_EDGES"}};
    // Types 230, 231, 241 and 520. Slider 2 starts at FilterValue2, and a Test writes only slider
    // 2 there, while slider 1 reaches the preview and the line as the tested value.
    for (const auto& [type, keyword] : twoValue) {
        FilterDialogType row = Sliders(type, 2, kFilterNames);
        row.slider2AtFilterValue2 = true;
        row.maskWork = type == 520;
        // Previewed through the keyword's operation (Mask Edges on the work
        // bitmap).
        const bool available = FindOperation(keyword) != nullptr;
        // A keyword without an operation leaves the row with no operation and no preview, though
        // the batch form is still TestedValue2.
        if (available) {
            row.operation = keyword;
            row.helpContext = FindOperation(keyword)->helpContext;
        }
        t.push_back(With(row, W::Slider2To2, available ? P::TestedValue2 : P::None, keyword,
                         B::TestedValue2));
    }
    // Mosaic: Tile with slider 1; the command records its own line.
    {
        FilterDialogType row = Plain(250);
        row.operation = "MOSAIC";
        // Mosaic keeps the one-slider layout; the preview passes the tested value, and a Test also
        // copies slider 2 into FilterValue2.
        t.push_back(With(row, W::Slider2To2, P::Tested, {}, B::None));
    }

    // Limit.
    constexpr std::string_view limitKeywords[] = {"LIMIT_ALL", "LIMIT_RED", "LIMIT_GRN",
                                                  "LIMIT_BLU"};
    // Types 400..403 follow the keyword order; the maps are reset before the saturation measure.
    for (int i = 0; i < 4; ++i) {
        FilterDialogType row = WithHistogram(OperationSliders(400 + i, limitKeywords[i]),
                                             Measure::HistogramSaturation);
        row.resetMapsBeforeMeasure = true;
        t.push_back(With(row, W::Sliders123, P::Values123, limitKeywords[i], B::Values123));
    }

    // Map.
    // Map: the sliders start at the measured mean and deviation; the preview
    // and the command remap with the statistics of the whole image.
    constexpr std::string_view mapKeywords[] = {"MAP_EQ",  "MAP_RED", "MAP_GRN",
                                                "MAP_BLU", "MAP_SAT", "MAP_LIT"};
    constexpr std::string_view mapOperations[] = {"Map Equalize", "Map Red",        "Map Green",
                                                  "Map Blue",     "Map Saturation", "Map Lighting"};
    // Types 410..415; the operation is looked up by the names in mapOperations, while the line
    // uses the matching entry of mapKeywords.
    for (int i = 0; i < 6; ++i) {
        FilterDialogType row = WithHistogram(OperationSliders(410 + i, mapOperations[i]),
                                             Measure::HistogramSaturationStats);
        row.resetMapsBeforeMeasure = true;
        row.start = S::MeasuredSpread;
        // Only Map Equalize records its values as they are; the others record each value less its
        // slider's start, e.g. 130 started at 128 gives 2.
        t.push_back(With(row, W::Sliders12, P::Values12, mapKeywords[i],
                         i == 0 ? B::Values12 : B::Values12LessInitial));
    }

    // Masks and compositing: the commands record their own lines.
    {
        // Average has one slider, written to FilterValue2 and passed as the only value; maskWork
        // makes the preview use the matching part of the second picture.
        FilterDialogType row = With(Plain(500), W::Slider1To2, P::Value2, {}, B::None);
        row.maskWork = true;
        row.operation = "AVERAGE";
        t.push_back(row);
    }
    constexpr std::pair<int, std::string_view> toneMasks[] = {{501, "MASK_MIDTONES"},
                                                              {502, "MASK_SHADOWS"},
                                                              {503, "MASK_HIGHLIGHTS"},
                                                              {531, "MASK_CONTRAST"}};
    // Types 501, 502, 503 and 531. Slider 2 starts at FilterValue2, which the commands set to 99,
    // and Reset returns the sliders to 100 and 99.
    for (const auto& [type, keyword] : toneMasks) {
        FilterDialogType row = Sliders(type, 2, kMaskNames);
        row.slider2AtFilterValue2 = true;
        row.maskWork = true;
        row.operation = keyword;
        row.resetPositions = std::array<int, 2>{100, 99};
        t.push_back(With(row, W::Sliders12, P::Values12, {}, B::None));
    }
    {
        FilterDialogType row = Sliders(510, 2, {"&Blend", "&Field", ""});
        row.maskWork = true;
        row.operation = "INTERLACE";
        // Interlace writes sliders 1 and 2 into FilterValue2 and FilterValue3, and the preview
        // passes those two.
        t.push_back(With(row, W::Sliders12To23, P::Values23, {}, B::None));
    }

    // The JPEG Compression Wizard.
    for (int type : {998, 999}) {
        // These rows have no operation, so PrepareFilterDialog takes this title and the preview
        // leaves the plain copy.
        FilterDialogType row = Plain(type);
        row.title = "JPEG Compression Wizard";
        row.jpegGroup = true;
        row.helpContext = 115;
        t.push_back(row);
    }
    return t;
}

const std::vector<FilterDialogType>& Table() {
    // Built on the first call and shared by every later lookup.
    static const std::vector<FilterDialogType> table = BuildTable();
    return table;
}

} // namespace

std::span<const FilterDialogType> FilterDialogTypes() {
    return Table();
}

FilterDialogType FindFilterDialogType(int type) {
    // Returns a copy of the first row with this type; an unknown type gets a bare Plain row, which
    // has no operation.
    for (const FilterDialogType& row : Table())
        if (row.type == type) return row;
    return Plain(type);
}

const Operation* PreviewOperation(const FilterDialogType& row) {
    // Null for rows that preview nothing (including two-value keywords without an operation) and
    // for rows with no keyword.
    if (row.preview == PreviewValues::None || row.operation.empty()) return nullptr;
    return FindDialogOperation(row.operation);
}

const Operation* DialogOperation(int type) {
    return PreviewOperation(FindFilterDialogType(type));
}

void MeasureBeforeDialog(Document& doc, const FilterDialogType& row) {
    // The maps are reset even for rows that then measure nothing.
    if (row.resetMapsBeforeMeasure) ResetMaps(doc.maps);
    if (row.measure == Measure::None) return;
    // The second argument asks for saturation in every measure except the plain histogram; the
    // third asks for statistics only in the statistics measure.
    DoCalcHistogram(doc.surface, doc.histograms, row.measure != Measure::Histogram,
                    row.measure == Measure::HistogramSaturationStats);
}

TFilterDlgParam DialogParam(const Document& doc, const FilterDialogType& row) {
    // Without an operation only dialogType is set, and the sliders keep their defaults.
    TFilterDlgParam p;
    p.dialogType = row.type;
    const Operation* op = PreviewOperation(row);
    if (!op) return p;
    FilterSliderSetup* sliders[3] = {&p.slider1, &p.slider2, &p.slider3};
    for (int i = 0; i < 3; ++i) {
        // Rows with fewer arguments repeat their first slider.
        const OperationArgument& src = op->params[size_t(i < op->paramCount ? i : 0)];
        *sliders[i] = {src.min, src.max, src.initial, src.largeStep, src.smallStep};
        // End labels are stored in pairs, low then high, at 2i and 2i + 1; with one argument,
        // sliders 2 and 3 copy argument 0's range and labels.
        p.endLabels[size_t(2 * i)] = std::string(src.lowLabel);
        p.endLabels[size_t(2 * i + 1)] = std::string(src.highLabel);
    }
    switch (row.start) {
    // Defaults keeps each argument's initial value as the slider's position.
    case StartFrom::Defaults:
        break;
    case StartFrom::ZeroShifts: {
        // Each slider starts at its own measured shift.
        const std::array<int, 3> shifts = ZeroStartShifts(doc.histograms);
        for (int i = 0; i < 3; ++i)
            sliders[i]->position = shifts[size_t(i)];
        break;
    }
    case StartFrom::Levels:
    case StartFrom::SaturationLevels:
    case StartFrom::LowLevelAll:
    case StartFrom::HighLevelAll: {
        const LevelRange levels =
            EnhanceStartLevels(doc.histograms, row.start == StartFrom::SaturationLevels);
        // SaturationLevels places the sliders like Levels, but from levels measured for
        // saturation.
        const int first = row.start == StartFrom::HighLevelAll ? levels.high : levels.low;
        const bool all =
            row.start == StartFrom::LowLevelAll || row.start == StartFrom::HighLevelAll;
        p.slider1.position = first;
        p.slider2.position = all ? first : levels.high;
        p.slider3.position = first;
        break;
    }
    case StartFrom::MeasuredSpread: {
        // 410 Equalize (the brightest channel), 411..413 red, green, blue,
        // 414 saturation, 415 lighting.
        constexpr int channels[] = {StatBrightest, StatRed,        StatGreen,
                                    StatBlue,      StatSaturation, StatLightness};
        // Types 410..415 index the channel list, and the clamp keeps any other type inside it.
        const int index = std::clamp(row.type - 410, 0, 5);
        const std::array<int, 2> measured =
            RoundedSpread(doc.histograms.Stats, channels[size_t(index)]);
        // The measured mean and deviation are clamped into each slider's range.
        p.slider1.position = std::clamp(measured[0], p.slider1.minimum, p.slider1.maximum);
        p.slider2.position = std::clamp(measured[1], p.slider2.minimum, p.slider2.maximum);
        break;
    }
    }
    // Sliders sharing slider 1's range, steps and labels are one group.
    const auto same = [&](int i) {
        const FilterSliderSetup& a = p.slider1;
        const FilterSliderSetup& b = *sliders[i];
        return a.minimum == b.minimum && a.maximum == b.maximum && a.position == b.position &&
               a.largeStep == b.largeStep && a.smallStep == b.smallStep &&
               p.endLabels[0] == p.endLabels[size_t(2 * i)] &&
               p.endLabels[1] == p.endLabels[size_t(2 * i + 1)];
    };
    // The sliders form one group only when sliders 2 and 3 match slider 1 in range, steps, labels
    // and start position; any difference, even in the start position alone, shows separate groups.
    p.separateGroups = !(same(1) && same(2));
    return p;
}

FilterDialogSetup PrepareFilterDialog(Document& doc, int type) {
    FilterDialogSetup setup;
    const FilterDialogType row = FindFilterDialogType(type);
    // The row's operation decides both the title and whether anything is measured.
    setup.operation = PreviewOperation(row);
    setup.title = std::string(setup.operation ? setup.operation->title : row.title);
    // The measure comes before DialogParam, because the start positions read doc.histograms.
    if (setup.operation) MeasureBeforeDialog(doc, row);
    setup.param = DialogParam(doc, row);
    return setup;
}

bool RunDialogOperation(Document& doc, int type, Bitmap& picture) {
    // The applied counterpart of the preview: the same row and the same document values, run on
    // the whole picture; false when the type has no operation.
    const FilterDialogType row = FindFilterDialogType(type);
    const Operation* op = PreviewOperation(row);
    if (!op) return false;
    RunOperation(doc, *op, picture, DialogOperationValues(doc, row));
    return true;
}

PreviewRegion VisibleRegion(int imageWidth, int imageHeight, int offsetX, int offsetY, int boxWidth,
                            int boxHeight) {
    PreviewRegion r;
    // Worked: an 800x600 image in a 300x200 box at offset 700,0 gives width 300 and an x clamped
    // to 500; a box wider than the image shows the image's full width at x 0.
    r.width = std::max(0, std::min(imageWidth, boxWidth));
    r.height = std::max(0, std::min(imageHeight, boxHeight));
    // The before pane may show less than the after box (its scroll bars take
    // room), so its offset can reach past what a full box allows.
    r.x = std::clamp(offsetX, 0, std::max(0, imageWidth - r.width));
    r.y = std::clamp(offsetY, 0, std::max(0, imageHeight - r.height));
    return r;
}

PreviewRegion PadRegion(const PreviewRegion& region, int margin, int imageWidth, int imageHeight) {
    PreviewRegion r;
    // Grows the region by margin on each side and clips it to the image, e.g. x 0 and width 300
    // with margin 4 in an 800-wide image give x 0 and width 304.
    r.x = std::max(0, region.x - margin);
    r.y = std::max(0, region.y - margin);
    r.width = std::min(imageWidth, region.x + region.width + margin) - r.x;
    r.height = std::min(imageHeight, region.y + region.height + margin) - r.y;
    return r;
}

Bitmap CopyRegion24(const Bitmap& source, const PreviewRegion& region) {
    Bitmap out;
    // An empty source or a region without area gives an empty bitmap.
    if (source.Empty() || region.width <= 0 || region.height <= 0) return out;
    // The copy is always 24-bit and keeps the source's resolution.
    out.Create(region.width, region.height, 24);
    out.xPelsPerMeter = source.xPelsPerMeter;
    out.yPelsPerMeter = source.yPelsPerMeter;
    if (source.Depth() == 24) {
        const size_t rowBytes = size_t(region.width) * 3;
        for (int y = 0; y < region.height; ++y)
            std::memcpy(out.ScanLine(y), source.ScanLine(region.y + y) + size_t(region.x) * 3,
                        rowBytes);
        return out;
    }
    // Palette images: the commands promote to 24 bits before opening the
    // dialog, so this is not a path that needs to be fast.
    for (int y = 0; y < region.height; ++y) {
        uint8_t* row = out.ScanLine(y);
        for (int x = 0; x < region.width; ++x) {
            const uint32_t c = source.PixelColor(region.x + x, region.y + y);
            // The colour's low byte goes to the pixel's first byte, the next byte to the second
            // and the third byte to the last.
            row[3 * x] = static_cast<uint8_t>(c);
            row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
    return out;
}

void SetTestFilterValues(Document& doc, const FilterDialogType& row, const std::array<int, 3>& s,
                         uint32_t balanceColour) {
    // TestedValue is slider 1 for every write mode, including None.
    doc.TestedValue = s[0];
    switch (row.writes) {
    case FilterWrite::None:
        break;
    case FilterWrite::Sliders123:
        doc.FilterValue1 = s[0];
        doc.FilterValue2 = s[1];
        doc.FilterValue3 = s[2];
        break;
    case FilterWrite::Slider1ToAll:
        doc.FilterValue1 = doc.FilterValue2 = doc.FilterValue3 = s[0];
        break;
    case FilterWrite::Slider1To3:
        doc.FilterValue3 = s[0];
        break;
    case FilterWrite::Sliders12:
        doc.FilterValue1 = s[0];
        doc.FilterValue2 = s[1];
        break;
    case FilterWrite::Slider2To2:
        doc.FilterValue2 = s[1];
        break;
    case FilterWrite::Slider1To2:
        doc.FilterValue2 = s[0];
        break;
    case FilterWrite::Sliders12To23:
        doc.FilterValue2 = s[0];
        doc.FilterValue3 = s[1];
        break;
    case FilterWrite::PackedPicked:
        // Worked: band 20 with a picked hue of 120 gives 20 * 65536 + 120 = 1310840, which
        // UnpackColorKey splits back into band and centre.
        doc.FilterValue1 = s[0] * 65536 + doc.PickedHue;
        doc.FilterValue2 = s[1] * 65536 + doc.PickedLum;
        doc.FilterValue3 = s[2] * 65536 + doc.PickedSat;
        break;
    case FilterWrite::BalanceColour:
        // Worked: slider 0 and a balance colour with red 200 give (0 + 127) * 55 / 255 = 27 after
        // truncation.
        doc.FilterValue1 = (s[0] + 127) * (255 - RedOf(balanceColour)) / 255;
        doc.FilterValue2 = (s[0] + 127) * (255 - GreenOf(balanceColour)) / 255;
        doc.FilterValue3 = (s[0] + 127) * (255 - BlueOf(balanceColour)) / 255;
        break;
    }
}

OperationValues DialogOperationValues(const Document& doc, const FilterDialogType& row) {
    // Both the preview and RunDialogOperation take their values from here, so the applied result
    // uses the values the last Test previewed.
    switch (row.preview) {
    case PreviewValues::Values123:
        return {doc.FilterValue1, doc.FilterValue2, doc.FilterValue3};
    case PreviewValues::Values12:
        return {doc.FilterValue1, doc.FilterValue2, 0};
    case PreviewValues::Value3:
        return {doc.FilterValue3, 0, 0};
    case PreviewValues::Tested:
        return {doc.TestedValue, 0, 0};
    case PreviewValues::Value2:
        return {doc.FilterValue2, 0, 0};
    case PreviewValues::Values23:
        return {doc.FilterValue2, doc.FilterValue3, 0};
    case PreviewValues::TestedValue2:
        return {doc.TestedValue, doc.FilterValue2, 0};
    case PreviewValues::None:
        break;
    }
    // PreviewValues::None gives an empty value set.
    return {};
}

bool RunPreviewOperation(Document& doc, const FilterDialogType& row, Bitmap& after) {
    const Operation* op = PreviewOperation(row);
    // Types whose operation is not available yet (filters, HLS, masks, maps,
    // balance, JPEG) leave the plain copy: showing something else would claim
    // a result Apply cannot deliver.
    if (!op) return false;
    RunOperation(doc, *op, after, DialogOperationValues(doc, row));
    return true;
}

FilterTestResult RunFilterTest(Document& doc, const FilterDialogType& row,
                               const std::array<int, 3>& sliders, const std::array<int, 3>& initial,
                               int offsetX, int offsetY, int boxWidth, int boxHeight,
                               uint32_t balanceColour, bool showMask) {
    FilterTestResult result;
    const PreviewRegion region = VisibleRegion(doc.surface.Width(), doc.surface.Height(), offsetX,
                                               offsetY, boxWidth, boxHeight);
    // The document values are written first, so every branch below previews the values just
    // tested.
    SetTestFilterValues(doc, row, sliders, balanceColour);
    const Operation* op = PreviewOperation(row);
    // The maskWork rows blend with the second picture, so its matching part goes to WorkBitmap for
    // the operation; the fit check here compares only width and height.
    if (row.maskWork) {
        result.after = CopyRegion24(doc.surface, region);
        // The part of the second picture under the same region; a second
        // picture that does not match the image gives no preview.
        const Bitmap& second = doc.DuplicateBitmap;
        const bool fits = !second.Empty() && second.Width() == doc.surface.Width() &&
                          second.Height() == doc.surface.Height();
        doc.WorkBitmap = fits ? CopyRegion24(second, region) : Bitmap();
        // Show mask paints the key region on the copy of the image even when the second picture
        // does not fit; type 151 passes background, which paints outside the key.
        if (showMask && row.curve == CurveAction::ShowMask) {
            MaskColors(result.after,
                       UnpackColorKey(doc.FilterValue1, doc.FilterValue2, doc.FilterValue3),
                       row.type == 151);
            result.previewed = true;
        } else if (fits) {
            result.previewed = RunPreviewOperation(doc, row, result.after);
        }
    } else if (op && op->reach > 0) {
        // A neighbourhood filter needs the pixels around the visible part:
        // filtered with a margin (one more than its reach, for the wider
        // bottom border of the fixed windows) and then cut back, the preview
        // equals the same part of the applied picture.
        const PreviewRegion padded =
            PadRegion(region, op->reach + 1, doc.surface.Width(), doc.surface.Height());
        // Worked: an operation with reach 2 gets a margin of 3, so a region at x 10 is filtered
        // from x 7 and cut back from offset 3.
        Bitmap work = CopyRegion24(doc.surface, padded);
        result.previewed = RunPreviewOperation(doc, row, work);
        // The cut-back region is given relative to the padded copy.
        result.after = CopyRegion24(
            work, {region.x - padded.x, region.y - padded.y, region.width, region.height});
    } else {
        result.after = CopyRegion24(doc.surface, region);
        result.previewed = RunPreviewOperation(doc, row, result.after);
    }
    // These are the values BuildBatchLine reads when the dialog records its line.
    result.values.tested = doc.TestedValue;
    result.values.sliders = sliders;
    result.values.filter = {doc.FilterValue1, doc.FilterValue2, doc.FilterValue3};
    result.values.initial = initial;
    result.values.picked = {doc.PickedHue, doc.PickedLum, doc.PickedSat};
    return result;
}

std::string BuildBatchLine(const FilterDialogType& row, const TestedValues& v) {
    const auto n = [](int value) { return std::to_string(value); };
    // Every form except None and Bare starts with the keyword and an equals sign.
    const std::string head = std::string(row.batchKeyword) + "=";
    const auto& f = v.filter;
    switch (row.batch) {
    case BatchForm::None:
        // BatchForm::None gives an empty line.
        return {};
    case BatchForm::Bare:
        return std::string(row.batchKeyword);
    case BatchForm::Tested:
        return head + n(v.tested);
    case BatchForm::Values12:
        return head + n(f[0]) + "," + n(f[1]);
    case BatchForm::Values123:
        return head + n(f[0]) + "," + n(f[1]) + "," + n(f[2]);
    case BatchForm::TestedValue2:
        return head + n(v.tested) + "," + n(f[1]);
    case BatchForm::Values12LessInitial:
        // Negative differences are written with a minus sign, as std::to_string gives them.
        return head + n(f[0] - v.initial[0]) + "," + n(f[1] - v.initial[1]);
    case BatchForm::PackedPicked123:
        // Each field is a band and its picked centre packed as band * 65536 +
        // centre. Packed from the tested bands, not from the filter values: a
        // mask operation unpacks those in place, and packing an already packed
        // value again would overflow.
        return head + n(v.sliders[0] * 65536 + v.picked[0]) + "," +
               n(v.sliders[1] * 65536 + v.picked[1]) + "," + n(v.sliders[2] * 65536 + v.picked[2]);
    }
    return {};
}

std::array<int, 3> ResetPositions(const FilterDialogType& row, const std::array<int, 3>& initial) {
    // Without reset positions, Reset returns to the start positions; with them, sliders 1 and 2
    // take the row's pair and slider 3 keeps its start, e.g. 100, 99 and the start.
    if (!row.resetPositions) return initial;
    return {(*row.resetPositions)[0], (*row.resetPositions)[1], initial[2]};
}

PickResult PickColour(Document& doc, const FilterDialogType& row, uint32_t colour) {
    PickResult pick;
    const int r = RedOf(colour), g = GreenOf(colour), b = BlueOf(colour);
    // Only the low 24 bits of the colour are kept.
    pick.colour = colour & 0xFFFFFF;
    // The text colour inverts each channel, e.g. 200,100,50 gives 55,155,205.
    pick.textColour = MakeColor(255 - r, 255 - g, 255 - b);
    const HlsColor hls = RgbToHls(r, g, b);
    pick.text = "H=" + std::to_string(hls.H) + " L=" + std::to_string(hls.L) +
                " S=" + std::to_string(hls.S);
    doc.PickedHue = hls.H;
    doc.PickedLum = hls.L;
    doc.PickedSat = hls.S;
    // The raw channels overwrite FilterValue1..3 for every row, whatever its pick mode.
    doc.FilterValue1 = r;
    doc.FilterValue2 = g;
    doc.FilterValue3 = b;
    switch (row.pick) {
    case PickSlider::Keep:
        // Keep sets no slider position.
        break;
    case PickSlider::Lightness:
        // Worked: 200,100,50 gives (200 + 50) / 2 = 125.
        pick.slider1 = (std::max({r, g, b}) + std::min({r, g, b})) / 2;
        break;
    case PickSlider::Red:
        pick.slider1 = r;
        break;
    case PickSlider::Green:
        pick.slider1 = g;
        break;
    case PickSlider::Blue:
        pick.slider1 = b;
        break;
    }
    return pick;
}

std::string PrepareCurve(Document& doc, const FilterDialogType& row,
                         const std::array<int, 3>& sliders) {
    doc.FilterValue1 = sliders[0];
    doc.FilterValue2 = sliders[1];
    doc.FilterValue3 = sliders[2];
    // The curve follows the current sliders, and the maps are reset before anything is built.
    ResetMaps(doc.maps);
    if (row.curve == CurveAction::EqCurve) {
        // The Test's own row on an empty bitmap: the maps are built exactly as
        // the Test builds them and the pass over the pixels has nothing to do.
        if (const Operation* op = PreviewOperation(row)) {
            Bitmap none;
            RunOperation(doc, *op, none, {sliders[0], sliders[1], sliders[2]});
        }
        // Turns the maps just built into the histograms the curve window shows.
        LUT2Histogram(doc.maps, doc.histograms);
        return "Parametric EQ Curve";
    }
    // Every other row shows the measured histogram, with the maps left reset.
    return "Histogram [Unmodified image]";
}

} // namespace lumara
