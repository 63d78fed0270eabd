/*
 * Builds the Smooth, Descreen and Sharpen menu commands from one table and runs them on the
 * document's picture. Items with a dialog type open the filter dialog, with its sliders set to the
 * values last accepted for that type, and then apply the operation through the host. Items with
 * only a keyword run their operation directly. A command does nothing unless the picture is
 * non-empty and the host agrees to begin an image operation. Outside a batch run, the keyword
 * commands are recorded as batch steps.
 */
#include "FilterCommands.h"

#include "document/Document.h"
#include "gui/CommandHost.h"
#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/dialogs/ui/TFXdlg.h"
#include "processing/operations/Operations.h"

#include <string_view>

namespace lumara {

namespace {

// ShowFilterDialog returns this when the user cancels; any other result is the slider 1 position
// to remember.
constexpr int kCancelled = -999;

// The menus, in order. type is the filter dialog type, or 0 for the commands
// without a dialog, which keyword names.
struct FilterMenuItem {
    const char* id;
    const char* submenu;
    const char* text;
    int type;
    const char* keyword;
};

constexpr const char* kSmooth = "mnuFilters_Smooth";
constexpr const char* kDescreen = "mnuFilters_Descreen";
constexpr const char* kSharpen = "mnuFilters_Sharpen";

// Menu order within each submenu. The type numbers are checked by TwoSliders and looked up by
// DialogOperation.
constexpr FilterMenuItem kFilterMenu[] = {
    {"mnuClean", kSmooth, "&Clean", 231, nullptr},
    {"mnuFilters_Enrich", kSmooth, "&Enrich", 0, "ENRICH"},
    {"mnuGaussian1", kSmooth, "&Gaussian", 30, nullptr},
    {"mnuDefocus1", kSmooth, "De&Focus", 31, nullptr},
    {"mnuSoften1", kSmooth, "&Soften", 3, nullptr},
    {"mnuOutlier1", kSmooth, "&Outlier", 1, nullptr},
    {"mnuDespeckle1", kSmooth, "&Despeckle", 4, nullptr},
    {"mnuUnSpot1", kSmooth, "&UnSpot", 36, nullptr},
    {"mnuFilters_DeLace", kSmooth, "De&Lace", 0, "DELACE"},
    {"mnuFilters_DescreenLight", kDescreen, "&Light", 0, "DESCREEN_LIGHT"},
    {"mnuFilters_DescreenMedium", kDescreen, "&Medium", 0, "DESCREEN_MEDIUM"},
    {"mnuFilters_DescreenStrong", kDescreen, "&Strong", 0, "DESCREEN_STRONG"},
    {"mnuFilters_DescreenHigh", kDescreen, "&High res", 0, "DESCREEN_HIGH"},
    {"mnuUnsharpMask1", kSharpen, "&Unsharp mask", 230, nullptr},
    {"mnuMeanRemoval1", kSharpen, "&Mean removal", 32, nullptr},
    {"mnuHighpassMedium1", kSharpen, "High pass - m&edium", 33, nullptr},
    {"mnuHighpassLight1", kSharpen, "High pass - &light", 34, nullptr},
};

// Clean (231) and Unsharp mask (230) are the dialogs with a second slider for strength, whose
// value goes to and from the dialog through doc.FilterValue2.
bool TwoSliders(int type) {
    return type == 230 || type == 231;
}

} // namespace

std::vector<Command> FilterCommands::Rows() {
    std::vector<Command> rows = {Submenu(kSmooth, "S&mooth", "mnuImage"),
                                 Submenu(kDescreen, "&Descreen", "mnuImage"),
                                 Submenu(kSharpen, "S&harpen", "mnuImage")};
    for (const FilterMenuItem& item : kFilterMenu) {
        const int type = item.type;
        const std::string keyword = item.keyword ? item.keyword : "";
        const std::string menu = std::string("mnuImage/") + item.submenu;
        std::function<void()> run;
        // Dialog items open their dialog. Keyword items under Descreen go to Descreen, and the
        // rest (Enrich, DeLace) go to mnuDelace1Click.
        if (type != 0)
            run = [this, type] { RunFilterDialogCommand(type); };
        else if (std::string_view(item.submenu) == kDescreen)
            run = [this, keyword] { Descreen(keyword); };
        else
            run = [this, keyword] { mnuDelace1Click(keyword); };
        Command c = MenuCommand(item.id, item.text, menu.c_str(), std::move(run));
        c.helpContext = 400;
        rows.push_back(c);
    }
    return rows;
}

// The value accepted last time for this type; otherwise the operation's first parameter's initial
// value; otherwise 0.
int FilterCommands::RememberedPosition(int type) const {
    if (auto it = positions_.find(type); it != positions_.end()) return it->second;
    const Operation* op = DialogOperation(type);
    return op ? op->params[0].initial : 0;
}

int FilterCommands::RememberedStrength(int type) const {
    if (auto it = strengths_.find(type); it != strengths_.end()) return it->second;
    const Operation* op = DialogOperation(type);
    return op ? op->params[1].initial : 0;
}

void FilterCommands::RunFilterDialogCommand(int type) {
    Document& doc = host_.Doc();
    if (!DialogOperation(type) || doc.surface.Empty()) return;
    if (!host_.BeginImageOperation()) return;
    FilterDialogSetup setup = PrepareFilterDialog(doc, type);
    setup.param.slider1.position = RememberedPosition(type);
    // The dialog starts slider 2 at FilterValue2.
    if (TwoSliders(type)) doc.FilterValue2 = RememberedStrength(type);
    const int result = ShowFilterDialog(
        doc, QString::fromStdString(setup.title), QString::fromStdString(setup.param.endLabels[0]),
        QString::fromStdString(setup.param.endLabels[1]), setup.param, host_.Window());
    // On cancel the host's last change is undone, and neither slider value is remembered.
    if (result == kCancelled) {
        host_.UndoLastChange();
        return;
    }
    positions_[type] = result;
    if (TwoSliders(type)) strengths_[type] = doc.FilterValue2;
    // The dialog's Apply recorded the line; the values are those of the last
    // Test, so the picture gets exactly what the preview showed.
    if (!host_.RunOnSurface(QString::fromUtf8(setup.operation->busyText),
                            [&](Bitmap& bitmap) { RunDialogOperation(doc, type, bitmap); }))
        return;
    // Reached only when RunOnSurface succeeded; a failed run skips auto conversion.
    host_.AutoConvert();
}

// Returns false when the keyword names no operation, the picture is empty, the host refuses to
// begin, or the run fails. Callers then record nothing.
bool FilterCommands::RunWithoutDialog(const std::string& keyword) {
    Document& doc = host_.Doc();
    const Operation* op = FindOperation(keyword);
    if (!op || doc.surface.Empty()) return false;
    if (!host_.BeginImageOperation()) return false;
    // A failure (no memory for Enrich's enlarged copy) leaves the picture as
    // it was; RunOnSurface says so, and nothing is recorded.
    return host_.RunOnSurface(QString::fromUtf8(op->busyText),
                              [&](Bitmap& bitmap) { RunOperation(doc, *op, bitmap, {}); });
}

void FilterCommands::Descreen(const std::string& keyword) {
    if (!RunWithoutDialog(keyword)) return;
    // Recorded only when no batch is running. Unlike mnuDelace1Click, this path calls neither
    // ImageChanged nor AutoConvert.
    if (!host_.Doc().state.BatchRunning) host_.RecordBatchStep(keyword);
}

void FilterCommands::mnuDelace1Click(const std::string& keyword) {
    if (!RunWithoutDialog(keyword)) return;
    // The change is reported even during a batch run, while auto conversion and recording happen
    // only outside one.
    host_.ImageChanged();
    if (host_.Doc().state.BatchRunning) return;
    host_.AutoConvert();
    host_.RecordBatchStep(keyword);
}

} // namespace lumara
