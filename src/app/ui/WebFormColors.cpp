// The Colors menu's tone commands: Gamma, Brightness, Contrast, Enhance,
// Parametric EQ, Limit, Map and Negative. Each runs the image-operation frame
// around one row of the operation table, the same row the filter dialog's
// preview and the batch interpreter run; the dialog's title, sliders and
// what is measured before it opens come from the filter dialog's table.

#include "TWebForm.h"

#include "document/ui/TPix.h"
#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/dialogs/ui/TFXdlg.h"
#include "processing/operations/Operations.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <string>

namespace lumara {

namespace {

// Compared with ShowFilterDialog's result to tell a cancelled dialog from an applied one.
constexpr int kCancelled = -999;

// The menu: one row per item, in menu order. type is the filter dialog type
// (0 for the commands without a dialog); keyword names the commands without a
// dialog; submenu "" puts the item on the Colors menu itself.
enum class Handler {
    // Chooses which click method a menu row calls. Gamma, Brightness, Equalize, ParametricEq and
    // Limit all pass the row's type on to RunToneDialogCommand, so the Contrast rows filed under
    // Brightness reach the same code.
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

// A single menu row. type is given only to dialog handlers, and keyword only to UnWash. The other
// keyword handlers name their operation in their own click method.
struct ColorMenuItem {
    const char* submenu;
    const char* text;
    Handler handler;
    int type;
    const char* keyword;
};

// Rows of one submenu must sit next to each other. CreateColorCommands opens a new submenu
// whenever the name differs from the previous row's, so a name that came back later would make a
// second submenu.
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

} // namespace

// Builds the Colors menu from kColorMenu in table order and wires each action to its row's
// handler.
void TWebForm::CreateColorCommands() {
    menuColors = menuBar()->addMenu(QStringLiteral("&Colors"));
    QMenu* submenu = nullptr;
    QString submenuName;
    for (const ColorMenuItem& item : kColorMenu) {
        QMenu* target = menuColors;
        // An empty submenu string puts the item on the Colors menu itself. The current submenu is
        // kept, so rows after it would still group correctly.
        if (*item.submenu) {
            if (submenuName != QString::fromUtf8(item.submenu)) {
                submenuName = QString::fromUtf8(item.submenu);
                submenu = menuColors->addMenu(submenuName);
            }
            target = submenu;
        }
        QAction* action = target->addAction(QString::fromUtf8(item.text));
        // The object name drops the '&' marks. For example "&Gamma" and "&RGB" give
        // "mnuColors_Gamma_RGB", and Negative gives "mnuColors__Negative", with an empty submenu
        // part.
        action->setObjectName(QStringLiteral("mnuColors_%1_%2")
                                  .arg(QString::fromUtf8(item.submenu).remove(QLatin1Char('&')),
                                       QString::fromUtf8(item.text).remove(QLatin1Char('&'))));
        const int type = item.type;
        // A null keyword becomes an empty string, so the lambda always has a QString to copy.
        const QString keyword = QString::fromUtf8(item.keyword ? item.keyword : "");
        // The row is captured by value. Its strings point into the static table, so they outlive
        // the action.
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

// Shared path for every dialog row. It stops with no image or no dialog operation for the type.
// Otherwise it opens the frame, shows the dialog set up from the filter dialog's table, then runs
// the operation on the surface and converts.
void TWebForm::RunToneDialogCommand(int type) {
    if (!DialogOperation(type) || doc.surface.Empty()) return;
    if (!BeginImageOperation()) return;
    const FilterDialogSetup setup = PrepareFilterDialog(doc, type);
    const int result = ShowFilterDialog(
        doc, QString::fromStdString(setup.title), QString::fromStdString(setup.param.endLabels[0]),
        QString::fromStdString(setup.param.endLabels[1]), setup.param, this);
    // A cancelled dialog ends in the Undo command instead of the run below, after
    // BeginImageOperation has already started the frame.
    if (result == kCancelled) {
        mnuUndoClick();
        return;
    }
    // The dialog's Apply recorded the line; the values are those of the last Test.
    if (!RunOnSurface(QString::fromUtf8(setup.operation->busyText),
                      [&](Bitmap& bitmap) { RunDialogOperation(doc, type, bitmap); }))
        return;
    // Reached only when RunOnSurface reports success.
    AutoConvert();
}

// Same frame for keyword operations that have no dialog. The operation is looked up by name, and
// it stops quietly if the name is unknown.
void TWebForm::RunToneCommand(const char* keyword) {
    const Operation* op = FindOperation(keyword);
    if (!op || doc.surface.Empty()) return;
    if (!BeginImageOperation()) return;
    if (!RunOnSurface(QString::fromUtf8(op->busyText),
                      [&](Bitmap& bitmap) { RunOperation(doc, *op, bitmap, {}); }))
        return;
    // The step is recorded only outside a batch run, so replaying a batch does not append its own
    // steps again.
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

// Unlike the other keyword commands, Negative runs straight on doc.surface without RunOnSurface's
// busy text, calls ImageChanged and skips AutoConvert.
void TWebForm::mnuNegativeClick() {
    const Operation* op = FindOperation("NEGATIVE");
    if (!op || doc.surface.Empty()) return;
    if (!BeginImageOperation()) return;
    RunOperation(doc, *op, doc.surface, {});
    ImageChanged();
    if (!doc.state.BatchRunning) doc.RecordBatchStep("NEGATIVE");
}

} // namespace lumara
