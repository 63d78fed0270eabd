/*
 * Builds the Colors menu from a fixed table and runs its items. Rows makes one submenu entry the
 * first time each submenu name appears, then one command per table row. Each command is sent to
 * one of four paths: Negative, an AutoCommands handler, a filter dialog chosen by type, or a
 * dialogless operation chosen by keyword. The dialog and keyword paths both start an image
 * operation, run the work through RunOnSurface and may end with AutoConvert. Only the keyword and
 * Negative paths record their own batch line here.
 */
#include "ColorCommands.h"

#include "TFXdlg.h"
#include "document/Document.h"
#include "gui/CommandHost.h"
#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/operations/Operations.h"

#include <string>

namespace lumara {

namespace {

// The menu: one row per item, in menu order. type is the filter dialog type
// (0 for the commands without a dialog); keyword names the commands without a
// dialog; submenu "" puts the item on the Colors menu itself.
struct ColorMenuItem {
    const char* submenu;
    const char* text;
    int type;
    const char* keyword;
};

// The last row, HLS, comes after Negative but still lands in the Tune submenu, because a row's
// menu comes from its submenu name, not from its position.
constexpr ColorMenuItem kColorMenu[] = {
    {"&Tune", "Auto&Contrast", 0, "AUTO_CONTRAST"},
    {"&Tune", "Auto&Lighting", 0, "AUTO_LIGHTING"},
    {"&Tune", "Auto&Saturate", 0, "AUTO_SATURATE"},
    {"&Tune", "Auto&Balance", 0, "AUTO_BALANCE"},
    {"&Tune", "Auto&Gamma", 0, "AUTO_GAMMA"},
    {"&Tune", "&Normalize", 0, "NORMALIZE"},
    {"&Tune", "&Optimize", 0, "OPTIMIZE"},
    {"&Tune", "E&Qualize", 0, "EQUALIZE"},
    {"&Gamma", "&Global", 101, nullptr},
    {"&Gamma", "&RGB", 100, nullptr},
    {"&Gamma", "S&upress", 102, nullptr},
    {"&Gamma", "&Saturation", 103, nullptr},
    {"&Brightness", "&Global", 111, nullptr},
    {"&Brightness", "&RGB", 110, nullptr},
    {"&Brightness", "&Shift", 112, nullptr},
    {"&Brightness", "&Zero", 113, nullptr},
    {"&Brightness", "B&alance", 160, nullptr},
    {"&Contrast", "&Global", 121, nullptr},
    {"&Contrast", "&RGB", 120, nullptr},
    {"&Contrast", "&Supress", 134, nullptr},
    {"&Contrast", "Un&Wash", 0, "UNWASH"},
    {"&Contrast", "Un&Cook", 0, "UNCOOK"},
    {"&Contrast", "&Attenuate", 0, "ATTENUATE"},
    {"&Contrast", "De&Fog", 241, nullptr},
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
    {"&Map", "&Equalize", 410, nullptr},
    {"&Map", "&Red channel", 411, nullptr},
    {"&Map", "&Green channel", 412, nullptr},
    {"&Map", "&Blue channel", 413, nullptr},
    {"&Map", "&Saturation", 414, nullptr},
    {"&Map", "&Lighting", 415, nullptr},
    {"", "&Negative", 0, "NEGATIVE"},
    {"&Tune", "&HLS", 150, nullptr},
};

} // namespace

std::vector<Command> ColorCommands::Rows() {
    std::vector<Command> rows = {Submenu("mnuColors", "&Colors", "", rules::ImageMenus)};
    QStringList submenus;
    for (const ColorMenuItem& item : kColorMenu) {
        // Removing the ampersands turns "&Tune" into "Tune", which is then used both to find
        // submenus already made and to build ids.
        const QString sub = QString::fromUtf8(item.submenu).remove(QLatin1Char('&'));
        // A submenu's items need not be neighbours in the table: it is made once.
        if (!sub.isEmpty() && !submenus.contains(sub)) {
            submenus.append(sub);
            // The submenu keeps its ampersand caption, and its id is set afterwards as
            // "mnuColors_" plus the bare name, for example "mnuColors_Tune".
            Command m = Submenu("", item.submenu, "mnuColors");
            m.id = QStringLiteral("mnuColors_") + sub;
            rows.push_back(m);
        }
        const int type = item.type;
        const std::string keyword = item.keyword ? item.keyword : "";
        Command c;
        // The order of these checks matters. Balance (160) and DeFog (241) have types, but their
        // AutoCommands handler is tried before the generic dialog path, so they measure the
        // picture first.
        if (keyword == "NEGATIVE")
            c = MenuCommand(
                "", item.text, "", [this] { mnuNegativeClick(); }, rules::Negative);
        else if (std::function<void()> run = auto_.Handler(type))
            c = MenuCommand("", item.text, "", run);
        else if (type != 0)
            c = MenuCommand("", item.text, "", [this, type] { RunToneDialogCommand(type); });
        else
            c = MenuCommand("", item.text, "", [this, keyword] { RunToneCommand(keyword); });
        // For example, "mnuColors_Tune_AutoContrast". Negative has an empty submenu, so its id is
        // "mnuColors__Negative".
        c.id = QStringLiteral("mnuColors_%1_%2")
                   .arg(sub, QString::fromUtf8(item.text).remove(QLatin1Char('&')));
        // Rows with an empty submenu hang on the Colors menu itself; the others hang on
        // "mnuColors/mnuColors_<name>".
        c.menu = sub.isEmpty() ? QStringLiteral("mnuColors")
                               : QStringLiteral("mnuColors/mnuColors_") + sub;
        c.helpContext = 400;
        rows.push_back(c);
    }
    return rows;
}

void ColorCommands::RunToneDialogCommand(int type) {
    Document& doc = host_.Doc();
    // A type without an available operation, or an empty picture, returns before
    // BeginImageOperation, so nothing has been started that would need undoing.
    if (!DialogOperation(type) || doc.surface.Empty()) return;
    if (!host_.BeginImageOperation()) return;
    const FilterDialogSetup setup = PrepareFilterDialog(doc, type);
    // Cancel is told apart from the values: -999 is a hue the HLS dialog may apply.
    const FilterDialogOutcome outcome = RunFilterDialog(
        doc, QString::fromStdString(setup.title), QString::fromStdString(setup.param.endLabels[0]),
        QString::fromStdString(setup.param.endLabels[1]), setup.param, host_.Window());
    // On Cancel the host's last change is undone, and neither the operation nor AutoConvert runs.
    if (!outcome.applied) {
        host_.UndoLastChange();
        return;
    }
    // The dialog's Apply recorded the line; the values are those of the last Test.
    if (!host_.RunOnSurface(QString::fromUtf8(setup.operation->busyText),
                            [&](Bitmap& bitmap) { RunDialogOperation(doc, type, bitmap); }))
        return;
    // AutoConvert is reached only when RunOnSurface reports success.
    host_.AutoConvert();
}

void ColorCommands::RunToneCommand(const std::string& keyword) {
    Document& doc = host_.Doc();
    const Operation* op = FindOperation(keyword);
    if (!op || doc.surface.Empty()) return;
    if (!host_.BeginImageOperation()) return;
    // The dialogless operations run with empty values, so each one works from the picture alone.
    if (!host_.RunOnSurface(QString::fromUtf8(op->busyText),
                            [&](Bitmap& bitmap) { RunOperation(doc, *op, bitmap, {}); }))
        return;
    // While a batch is running no line is recorded, so replaying a batch does not add its own
    // steps again.
    if (!doc.state.BatchRunning) host_.RecordBatchStep(keyword);
    // AUTO_GAMMA, OPTIMIZE and EQUALIZE end here without AutoConvert.
    if (AutoCommands::OffersAutoConvert(keyword)) host_.AutoConvert();
}

void ColorCommands::mnuNegativeClick() {
    Document& doc = host_.Doc();
    const Operation* op = FindOperation("NEGATIVE");
    if (!op || doc.surface.Empty()) return;
    if (!host_.BeginImageOperation()) return;
    // Negative works on doc.surface directly rather than through RunOnSurface, so ImageChanged is
    // called explicitly, and it never offers AutoConvert.
    RunOperation(doc, *op, doc.surface, {});
    host_.ImageChanged();
    if (!doc.state.BatchRunning) host_.RecordBatchStep("NEGATIVE");
}

} // namespace lumara
