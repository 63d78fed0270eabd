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

// The hourglass for the length of a measurement, also when it throws.
struct Hourglass {
    Hourglass() { ShowHourglass(); }
    ~Hourglass() { ShowDefaultCursor(); }
};

} // namespace

bool AutoCommands::OffersAutoConvert(const std::string& keyword) {
    return keyword != "AUTO_GAMMA" && keyword != "OPTIMIZE" && keyword != "EQUALIZE";
}

std::function<void()> AutoCommands::Handler(int type) {
    if (type == kBalanceType) return [this] { mnuWhiteBalance1Click(); };
    if (type == kDefogType) return [this] { mnuDefog1Click(); };
    return {};
}

bool AutoCommands::RunDialog(int type, int& slider1) {
    Document& doc = host_.Doc();
    FilterDialogSetup setup = PrepareFilterDialog(doc, type);
    if (!setup.operation) return false;
    setup.param.slider1.position = slider1;
    const int result = ShowFilterDialog(
        doc, QString::fromStdString(setup.title), QString::fromStdString(setup.param.endLabels[0]),
        QString::fromStdString(setup.param.endLabels[1]), setup.param, host_.Window());
    if (result == kCancelled) {
        host_.UndoLastChange();
        return false;
    }
    slider1 = result;
    // The values are those of the last Test (the dialog tests again when a
    // slider moved or a colour was picked after it).
    if (!host_.RunOnSurface(QString::fromUtf8(setup.operation->busyText),
                            [&](Bitmap& bitmap) { RunDialogOperation(doc, type, bitmap); }))
        return false;
    host_.AutoConvert();
    return true;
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
    if (!RunDialog(kBalanceType, balanceTag_)) return;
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
    if (!RunDialog(kDefogType, defogTag_)) return;
    // The dialog's Apply recorded the line.
    defogStrength_ = doc.FilterValue2;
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
