#include "processing/dialogs/ui/AutoCommands.h"

#include "TFXdlg.h"
#include "THistogramDlg.h"
#include "document/Document.h"
#include "document/ui/BusyStatus.h"
#include "gui/CommandHost.h"
#include "gui/Dialogs.h"
#include "processing/auto/AutoCorrections.h"
#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/operations/Operations.h"

#include <QKeySequence>

namespace lumara {

namespace {

constexpr int kCancelled = -999;
constexpr int kBalanceType = 160;
constexpr int kDefogType = 241;

bool IsTuneKeyword(const std::string& k) {
    return k == "AUTO_CONTRAST" || k == "AUTO_LIGHTING" || k == "AUTO_SATURATE" ||
           k == "AUTO_BALANCE" || k == "AUTO_GAMMA" || k == "NORMALIZE" || k == "OPTIMIZE" ||
           k == "EQUALIZE";
}

// These end without the offer to go back to 256 colours.
bool SkipsAutoConvert(const std::string& k) {
    return k == "AUTO_GAMMA" || k == "OPTIMIZE" || k == "EQUALIZE";
}

// The hourglass for the length of a measurement, also when it throws.
struct Hourglass {
    Hourglass() { ShowHourglass(); }
    ~Hourglass() { ShowDefaultCursor(); }
};

} // namespace

std::function<void()> AutoCommands::Handler(int type, const std::string& keyword) {
    if (type == kBalanceType) return [this] { mnuWhiteBalance1Click(); };
    if (type == kDefogType) return [this] { mnuDefog1Click(); };
    if (type == 0 && IsTuneKeyword(keyword)) return [this, keyword] { RunTuneCommand(keyword); };
    return {};
}

std::vector<Command> AutoCommands::HistogramRows() {
    SetHistogramWindow(ShowHistogramDialog);
    Command c =
        MenuCommand("mnuHistogram1", "&Histogram", "mnuImage", [this] { mnuHistogram1Click(); },
                    rules::ImageMenus, {QKeySequence(Qt::CTRL | Qt::Key_H)});
    c.switchableShortcuts = true;
    c.helpContext = 450;
    return {c};
}

void AutoCommands::RunTuneCommand(const std::string& keyword) {
    Document& doc = host_.Doc();
    const Operation* op = FindOperation(keyword);
    if (!op || doc.surface.Empty()) return;
    if (!host_.BeginImageOperation()) return;
    if (!host_.RunOnSurface(QString::fromUtf8(op->busyText),
                            [&](Bitmap& bitmap) { RunOperation(doc, *op, bitmap, {}); }))
        return;
    // Recorded once the work is done, and never by a line a batch run performs.
    if (!doc.state.BatchRunning) host_.RecordBatchStep(keyword);
    if (!SkipsAutoConvert(keyword)) host_.AutoConvert();
}

void AutoCommands::mnuWhiteBalance1Click() {
    Document& doc = host_.Doc();
    if (doc.surface.Empty()) return;
    if (!host_.BeginImageOperation()) return;
    {
        // The colour panel starts with the picture's white point.
        Hourglass hourglass;
        const WhitePoint white = WhiteMax(doc.surface);
        doc.FilterValue1 = white.r;
        doc.FilterValue2 = white.g;
        doc.FilterValue3 = white.Packed();
    }
    FilterDialogSetup setup = PrepareFilterDialog(doc, kBalanceType);
    if (!setup.operation) return;
    setup.param.slider1.position = balanceTag_;
    const int result = ShowFilterDialog(
        doc, QString::fromStdString(setup.title), QString::fromStdString(setup.param.endLabels[0]),
        QString::fromStdString(setup.param.endLabels[1]), setup.param, host_.Window());
    if (result == kCancelled) {
        host_.UndoLastChange();
        return;
    }
    balanceTag_ = result;
    // The brightness of each channel is the one the last Test computed (the
    // dialog tests again when a colour was picked after it).
    if (!host_.RunOnSurface(QString::fromUtf8(setup.operation->busyText),
                            [&](Bitmap& bitmap) { RunDialogOperation(doc, kBalanceType, bitmap); }))
        return;
    host_.AutoConvert();
    if (!doc.state.BatchRunning)
        host_.RecordBatchStep("WHITEBALANCE=" + std::to_string(doc.FilterValue1) + "," +
                              std::to_string(doc.FilterValue2) + "," +
                              std::to_string(doc.FilterValue3));
}

void AutoCommands::mnuDefog1Click() {
    Document& doc = host_.Doc();
    if (doc.surface.Empty()) return;
    if (!host_.BeginImageOperation()) return;
    // Slider 2 opens at FilterValue2: the strength used last time.
    doc.FilterValue2 = defogStrength_;
    FilterDialogSetup setup = PrepareFilterDialog(doc, kDefogType);
    if (!setup.operation) return;
    setup.param.slider1.position = defogTag_;
    const int result = ShowFilterDialog(
        doc, QString::fromStdString(setup.title), QString::fromStdString(setup.param.endLabels[0]),
        QString::fromStdString(setup.param.endLabels[1]), setup.param, host_.Window());
    if (result == kCancelled) {
        host_.UndoLastChange();
        return;
    }
    defogTag_ = result;
    defogStrength_ = doc.FilterValue2;
    // The dialog's Apply recorded the line.
    if (!host_.RunOnSurface(QString::fromUtf8(setup.operation->busyText),
                            [&](Bitmap& bitmap) { RunDialogOperation(doc, kDefogType, bitmap); }))
        return;
    host_.AutoConvert();
}

void AutoCommands::mnuHistogram1Click() {
    Document& doc = host_.Doc();
    if (doc.surface.Empty()) return;
    {
        Hourglass hourglass;
        // Measuring changes nothing: a picture of another depth is measured
        // through a 24-bit copy, the picture itself stays as it is.
        if (doc.surface.Depth() == 24) {
            DoCalcHistogram(doc.surface, doc.histograms, true, false);
        } else {
            const Bitmap copy =
                CopyRegion24(doc.surface, {0, 0, doc.surface.Width(), doc.surface.Height()});
            DoCalcHistogram(copy, doc.histograms, true, false);
        }
    }
    if (!Dialogs().HasHistogramWindow()) return;
    Dialogs().ShowHistogram(QStringLiteral("Histogram [") + QString::fromStdString(doc.FileName()) +
                                QLatin1Char(']'),
                            doc.histograms);
}

} // namespace lumara
