#include "ColorCommands.h"

#include "TFXdlg.h"
#include "document/Document.h"
#include "gui/CommandHost.h"
#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/lut/Histograms.h"
#include "processing/lut/PointOperations.h"

#include <string>

namespace lumara {

namespace {

constexpr int kCancelled = -999;

// The menu: one row per item, in menu order. type is the filter dialog type
// (0 for the commands without a dialog); keyword names the commands without a
// dialog; submenu "" puts the item on the Colors menu itself.
struct ColorMenuItem {
    const char* submenu;
    const char* text;
    int type;
    const char* keyword;
};

constexpr ColorMenuItem kColorMenu[] = {
    {"&Gamma", "&Global", 101, nullptr},
    {"&Gamma", "&RGB", 100, nullptr},
    {"&Gamma", "S&upress", 102, nullptr},
    {"&Gamma", "&Saturation", 103, nullptr},
    {"&Brightness", "&Global", 111, nullptr},
    {"&Brightness", "&RGB", 110, nullptr},
    {"&Brightness", "&Shift", 112, nullptr},
    {"&Brightness", "&Zero", 113, nullptr},
    {"&Contrast", "&Global", 121, nullptr},
    {"&Contrast", "&RGB", 120, nullptr},
    {"&Contrast", "&Supress", 134, nullptr},
    {"&Contrast", "Un&Wash", 0, "UNWASH"},
    {"&Contrast", "Un&Cook", 0, "UNCOOK"},
    {"&Contrast", "&Attenuate", 0, "ATTENUATE"},
    {"&Enhance", "&Global", 130, nullptr},
    {"&Enhance", "&Lighting", 133, nullptr},
    {"&Enhance", "S&hadows", 131, nullptr},
    {"&Enhance", "&Highlights", 132, nullptr},
    {"&Enhance", "&Saturation", 135, nullptr},
    {"Parametric &EQ", "&All channels", 140, nullptr},
    {"Parametric &EQ", "&Red channel", 141, nullptr},
    {"Parametric &EQ", "&Green channel", 142, nullptr},
    {"Parametric &EQ", "&Blue channel", 143, nullptr},
    {"&Limit", "&All channels", 400, nullptr},
    {"&Limit", "&Red channel", 401, nullptr},
    {"&Limit", "&Green channel", 402, nullptr},
    {"&Limit", "&Blue channel", 403, nullptr},
    {"&Map", "&Zero", 0, "ZEROMAP"},
    {"&Map", "&Center", 0, "CENTER"},
    {"", "&Negative", 0, "NEGATIVE"},
};

// Titles of the dialog types.
struct ToneTitle {
    int type;
    const char* title;
};
constexpr ToneTitle kTitles[] = {
    {100, "Adjust Gamma (1/100)"},
    {101, "Adjust Gamma (1/100)"},
    {102, "Supress Gamma (1/100)"},
    {103, "Saturation  Gamma (1/100)"},
    {110, "Adjust Brightness"},
    {111, "Adjust Brightness"},
    {112, "Adjust Brightness (by Shifting)"},
    {113, "Adjust Brightness (by Shifting)"},
    {120, "Adjust Contrast"},
    {121, "Adjust Contrast"},
    {130, "Enhance Shadows/Highlights (Global)"},
    {131, "Enhance Shadows (RGB)"},
    {132, "Enhance Highlights (RGB)"},
    {133, "Enhance Shadows/Highlights (Lighting)"},
    {134, "Supress Shadows/Highlights (Lighting)"},
    {135, "Enhance Shadows/Highlights (Saturation)"},
    {140, "Parametric Equalizer [All channels]"},
    {141, "Parametric Equalizer [Red channel]"},
    {142, "Parametric Equalizer [Green channel]"},
    {143, "Parametric Equalizer [Blue channel]"},
    {400, "Limit Intensities (All)"},
    {401, "Limit Intensities (Red)"},
    {402, "Limit Intensities (Green)"},
    {403, "Limit Intensities (Blue)"},
};

QString TitleOf(int type) {
    for (const ToneTitle& t : kTitles)
        if (t.type == type) return QString::fromUtf8(t.title);
    return {};
}

// What the command measures before its dialog opens: the starting positions of
// Zero and Enhance come from it, and the dialog's Histogram button shows it.
void MeasureBeforeDialog(Document& doc, int type) {
    const bool zero = type == 113;
    const bool brightness = type >= 110 && type <= 121;
    const bool enhance = type >= 130 && type <= 135;
    const bool limit = type >= 400 && type <= 403;
    if (type == 135 || limit) ResetMaps(doc.maps);
    if (brightness || enhance || limit)
        DoCalcHistogram(doc.surface, doc.histograms, zero || type == 135 || limit, type == 135);
}

// The dialog record from the operation row's sliders and what was measured.
TFilterDlgParam DialogParamFor(const Document& doc, const PointOperation& op, int type) {
    TFilterDlgParam p;
    p.dialogType = type;
    FilterSliderSetup* sliders[3] = {&p.slider1, &p.slider2, &p.slider3};
    for (int i = 0; i < 3; ++i) {
        // Rows with fewer parameters repeat their first slider.
        const PointParameter& src = op.params[size_t(i < op.paramCount ? i : 0)];
        *sliders[i] = {src.min, src.max, src.initial, src.largeStep, src.smallStep};
        p.endLabels[size_t(2 * i)] = std::string(src.lowLabel);
        p.endLabels[size_t(2 * i + 1)] = std::string(src.highLabel);
    }
    if (type == 113) {
        const std::array<int, 3> shifts = ZeroStartShifts(doc.histograms);
        for (int i = 0; i < 3; ++i)
            sliders[i]->position = shifts[size_t(i)];
    }
    if (type >= 130 && type <= 135) {
        const LevelRange levels = EnhanceStartLevels(doc.histograms, type == 135);
        const int first = type == 132 ? levels.high : levels.low;
        p.slider1.position = first;
        p.slider2.position = type == 131 || type == 132 ? first : levels.high;
        p.slider3.position = first;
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
    p.separateGroups = !(same(1) && same(2));
    return p;
}

std::string LineOf(std::string_view keyword, const PointValues& v, int count) {
    std::string line(keyword);
    for (int i = 0; i < count; ++i)
        line += (i == 0 ? "=" : ",") + std::to_string(v[size_t(i)]);
    return line;
}

} // namespace

std::vector<Command> ColorCommands::Rows() {
    std::vector<Command> rows;
    Command top;
    top.id = QStringLiteral("mnuColors");
    top.text = QStringLiteral("&Colors");
    top.kind = CommandKind::Menu;
    top.rule = rules::ImageMenus;
    rows.push_back(top);
    QString submenu;
    for (const ColorMenuItem& item : kColorMenu) {
        const QString sub = QString::fromUtf8(item.submenu).remove(QLatin1Char('&'));
        QString menu = QStringLiteral("mnuColors");
        if (!sub.isEmpty()) {
            menu += QStringLiteral("/mnuColors_") + sub;
            if (sub != submenu) {
                submenu = sub;
                Command m;
                m.id = QStringLiteral("mnuColors_") + sub;
                m.text = QString::fromUtf8(item.submenu);
                m.kind = CommandKind::Menu;
                m.menu = QStringLiteral("mnuColors");
                rows.push_back(m);
            }
        }
        Command c;
        c.id = QStringLiteral("mnuColors_%1_%2")
                   .arg(sub, QString::fromUtf8(item.text).remove(QLatin1Char('&')));
        c.text = QString::fromUtf8(item.text);
        c.menu = menu;
        c.helpContext = 400;
        const int type = item.type;
        const std::string keyword = item.keyword ? item.keyword : "";
        if (keyword == "NEGATIVE") {
            c.rule = rules::Negative;
            c.run = [this] { mnuNegativeClick(); };
        } else if (type != 0) {
            c.run = [this, type] { RunToneDialogCommand(type); };
        } else {
            c.run = [this, keyword] { RunToneCommand(keyword); };
        }
        rows.push_back(c);
    }
    return rows;
}

void ColorCommands::RunToneDialogCommand(int type) {
    Document& doc = host_.Doc();
    const PointOperation* op = FindPointOperationForDialog(type);
    if (!op || doc.surface.Empty()) return;
    if (!host_.BeginImageOperation()) return;
    MeasureBeforeDialog(doc, type);
    const TFilterDlgParam param = DialogParamFor(doc, *op, type);
    const int result =
        ShowFilterDialog(doc, TitleOf(type), QString::fromStdString(param.endLabels[0]),
                         QString::fromStdString(param.endLabels[1]), param, host_.Window());
    if (result == kCancelled) {
        host_.UndoLastChange();
        return;
    }
    // The values of the last Test, taken as the preview took them.
    PointValues values = OperationValues(doc, FindFilterDialogType(type));
    const bool done = host_.RunOnSurface(QString::fromUtf8(op->busyText), [&](Bitmap& bitmap) {
        op->run(bitmap, doc.maps, doc.histograms, values);
    });
    if (!done) return;
    // Limit records its own line; the others were recorded by the dialog's Apply.
    if (type >= 400 && type <= 403 && !doc.state.BatchRunning)
        host_.RecordBatchStep(LineOf(op->keyword, values, op->paramCount));
    host_.AutoConvert();
}

void ColorCommands::RunToneCommand(const std::string& keyword) {
    Document& doc = host_.Doc();
    const PointOperation* op = FindPointOperation(keyword);
    if (!op || doc.surface.Empty()) return;
    if (!host_.BeginImageOperation()) return;
    PointValues values{};
    if (!host_.RunOnSurface(QString::fromUtf8(op->busyText), [&](Bitmap& bitmap) {
            op->run(bitmap, doc.maps, doc.histograms, values);
        }))
        return;
    if (keyword == "CENTER") {
        // The shifts it chose, for a command that reads the filter values.
        doc.FilterValue1 = values[0];
        doc.FilterValue2 = values[1];
        doc.FilterValue3 = values[2];
    }
    if (!doc.state.BatchRunning) host_.RecordBatchStep(keyword);
    host_.AutoConvert();
}

void ColorCommands::mnuNegativeClick() {
    Document& doc = host_.Doc();
    const PointOperation* op = FindPointOperation("NEGATIVE");
    if (!op || doc.surface.Empty()) return;
    if (!host_.BeginImageOperation()) return;
    PointValues values{};
    op->run(doc.surface, doc.maps, doc.histograms, values);
    host_.ImageChanged();
    if (!doc.state.BatchRunning) host_.RecordBatchStep("NEGATIVE");
}

} // namespace lumara
