// The Colors menu's tone commands: Gamma, Brightness, Contrast, Enhance,
// Parametric EQ, Limit, Map and Negative. Each runs the image-operation frame
// around one row of the point-operation table, the same row the filter
// dialog's preview and the batch interpreter run.

#include "TWebForm.h"

#include "document/ui/TPix.h"
#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/dialogs/ui/TFXdlg.h"
#include "processing/lut/Histograms.h"
#include "processing/lut/PointOperations.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <string>

namespace lumara {

namespace {

constexpr int kCancelled = -999;

// The menu: one row per item, in menu order. type is the filter dialog type
// (0 for the commands without a dialog); keyword names the commands without a
// dialog; submenu "" puts the item on the Colors menu itself.
enum class Handler {
    Gamma,
    Brightness,
    Equalize,
    UnWash,
    ParametricEq,
    Limit,
    MapZero,
    Center,
    Negative
};

struct ColorMenuItem {
    const char* submenu;
    const char* text;
    Handler handler;
    int type;
    const char* keyword;
};

constexpr ColorMenuItem kColorMenu[] = {
    {"&Gamma", "&Global", Handler::Gamma, 101, nullptr},
    {"&Gamma", "&RGB", Handler::Gamma, 100, nullptr},
    {"&Gamma", "S&upress", Handler::Gamma, 102, nullptr},
    {"&Gamma", "&Saturation", Handler::Gamma, 103, nullptr},
    {"&Brightness", "&Global", Handler::Brightness, 111, nullptr},
    {"&Brightness", "&RGB", Handler::Brightness, 110, nullptr},
    {"&Brightness", "&Shift", Handler::Brightness, 112, nullptr},
    {"&Brightness", "&Zero", Handler::Brightness, 113, nullptr},
    {"&Contrast", "&Global", Handler::Brightness, 121, nullptr},
    {"&Contrast", "&RGB", Handler::Brightness, 120, nullptr},
    {"&Contrast", "&Supress", Handler::Equalize, 134, nullptr},
    {"&Contrast", "Un&Wash", Handler::UnWash, 0, "UNWASH"},
    {"&Contrast", "Un&Cook", Handler::UnWash, 0, "UNCOOK"},
    {"&Contrast", "&Attenuate", Handler::UnWash, 0, "ATTENUATE"},
    {"&Enhance", "&Global", Handler::Equalize, 130, nullptr},
    {"&Enhance", "&Lighting", Handler::Equalize, 133, nullptr},
    {"&Enhance", "S&hadows", Handler::Equalize, 131, nullptr},
    {"&Enhance", "&Highlights", Handler::Equalize, 132, nullptr},
    {"&Enhance", "&Saturation", Handler::Equalize, 135, nullptr},
    {"Parametric &EQ", "&All channels", Handler::ParametricEq, 140, nullptr},
    {"Parametric &EQ", "&Red channel", Handler::ParametricEq, 141, nullptr},
    {"Parametric &EQ", "&Green channel", Handler::ParametricEq, 142, nullptr},
    {"Parametric &EQ", "&Blue channel", Handler::ParametricEq, 143, nullptr},
    {"&Limit", "&All channels", Handler::Limit, 400, nullptr},
    {"&Limit", "&Red channel", Handler::Limit, 401, nullptr},
    {"&Limit", "&Green channel", Handler::Limit, 402, nullptr},
    {"&Limit", "&Blue channel", Handler::Limit, 403, nullptr},
    {"&Map", "&Zero", Handler::MapZero, 0, "ZEROMAP"},
    {"&Map", "&Center", Handler::Center, 0, "CENTER"},
    {"", "&Negative", Handler::Negative, 0, "NEGATIVE"},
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

void TWebForm::CreateColorCommands() {
    menuColors = menuBar()->addMenu(QStringLiteral("&Colors"));
    QMenu* submenu = nullptr;
    QString submenuName;
    for (const ColorMenuItem& item : kColorMenu) {
        QMenu* target = menuColors;
        if (*item.submenu) {
            if (submenuName != QString::fromUtf8(item.submenu)) {
                submenuName = QString::fromUtf8(item.submenu);
                submenu = menuColors->addMenu(submenuName);
            }
            target = submenu;
        }
        QAction* action = target->addAction(QString::fromUtf8(item.text));
        action->setObjectName(QStringLiteral("mnuColors_%1_%2")
                                  .arg(QString::fromUtf8(item.submenu).remove(QLatin1Char('&')),
                                       QString::fromUtf8(item.text).remove(QLatin1Char('&'))));
        const int type = item.type;
        const QString keyword = QString::fromUtf8(item.keyword ? item.keyword : "");
        connect(action, &QAction::triggered, this, [this, item, type, keyword] {
            switch (item.handler) {
            case Handler::Gamma:
                mnuGammaFilterClick(type);
                break;
            case Handler::Brightness:
                mnuBrightnessClick(type);
                break;
            case Handler::Equalize:
                mnuEqualize1Click(type);
                break;
            case Handler::UnWash:
                mnuUnWash1Click(keyword);
                break;
            case Handler::ParametricEq:
                mnuParametricEQ1Click(type);
                break;
            case Handler::Limit:
                mnuMapGlobal1Click(type);
                break;
            case Handler::MapZero:
                mnuInitialize1Click();
                break;
            case Handler::Center:
                mnuCenter1Click();
                break;
            case Handler::Negative:
                mnuNegativeClick();
                break;
            }
        });
    }
}

void TWebForm::RunToneDialogCommand(int type) {
    const PointOperation* op = FindPointOperationForDialog(type);
    if (!op || doc.surface.Empty()) return;
    if (!BeginImageOperation()) return;
    MeasureBeforeDialog(doc, type);
    const TFilterDlgParam param = DialogParamFor(doc, *op, type);
    const int result =
        ShowFilterDialog(doc, TitleOf(type), QString::fromStdString(param.endLabels[0]),
                         QString::fromStdString(param.endLabels[1]), param, this);
    if (result == kCancelled) {
        mnuUndoClick();
        return;
    }
    // The values of the last Test, taken as the preview took them.
    PointValues values = OperationValues(doc, FindFilterDialogType(type));
    const bool done = RunOnSurface(QString::fromUtf8(op->busyText), [&](Bitmap& bitmap) {
        op->run(bitmap, doc.maps, doc.histograms, values);
    });
    if (!done) return;
    // Limit records its own line; the others were recorded by the dialog's Apply.
    if (type >= 400 && type <= 403 && !doc.state.BatchRunning)
        doc.RecordBatchStep(LineOf(op->keyword, values, op->paramCount));
    AutoConvert();
}

void TWebForm::RunToneCommand(const char* keyword) {
    const PointOperation* op = FindPointOperation(keyword);
    if (!op || doc.surface.Empty()) return;
    if (!BeginImageOperation()) return;
    PointValues values{};
    if (!RunOnSurface(QString::fromUtf8(op->busyText),
                      [&](Bitmap& bitmap) { op->run(bitmap, doc.maps, doc.histograms, values); }))
        return;
    if (std::string_view(keyword) == "CENTER") {
        // The shifts it chose, for a command that reads the filter values.
        doc.FilterValue1 = values[0];
        doc.FilterValue2 = values[1];
        doc.FilterValue3 = values[2];
    }
    if (!doc.state.BatchRunning) doc.RecordBatchStep(keyword);
    AutoConvert();
}

void TWebForm::mnuGammaFilterClick(int type) {
    RunToneDialogCommand(type);
}
void TWebForm::mnuBrightnessClick(int type) {
    RunToneDialogCommand(type);
}
void TWebForm::mnuEqualize1Click(int type) {
    RunToneDialogCommand(type);
}
void TWebForm::mnuParametricEQ1Click(int type) {
    RunToneDialogCommand(type);
}
void TWebForm::mnuMapGlobal1Click(int type) {
    RunToneDialogCommand(type);
}

void TWebForm::mnuUnWash1Click(const QString& keyword) {
    RunToneCommand(keyword.toUtf8().constData());
}

void TWebForm::mnuInitialize1Click() {
    RunToneCommand("ZEROMAP");
}

void TWebForm::mnuCenter1Click() {
    RunToneCommand("CENTER");
}

void TWebForm::mnuNegativeClick() {
    const PointOperation* op = FindPointOperation("NEGATIVE");
    if (!op || doc.surface.Empty()) return;
    if (!BeginImageOperation()) return;
    PointValues values{};
    op->run(doc.surface, doc.maps, doc.histograms, values);
    ImageChanged();
    if (!doc.state.BatchRunning) doc.RecordBatchStep("NEGATIVE");
}

} // namespace lumara
