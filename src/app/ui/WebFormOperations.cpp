// The frame every image command runs around its work: the 256-colour display
// question, the backup for Undo, the promotion to 24 bits, the busy status,
// the pass with painting suspended, and the offer to go back to 256 colours.

#include "TWebForm.h"

#include "codecs/model/Exceptions.h"
#include "document/ui/BusyStatus.h"
#include "document/ui/TPix.h"
#include "document/ui/UndoCommand.h"
#include "gui/Dialogs.h"
#include "processing/dialogs/ui/TXScrlDlg.h"

#include <QAction>
#include <QCoreApplication>

#include <new>

namespace lumara {

namespace {

const QString kSvgaWarning = QStringLiteral("256 color displays cannot show subtle changes.\n"
                                            "True color video mode is highly recommended.\n"
                                            "Continue anyway?  [Ignore] avoids this message.");
const QString kConvertQuestion = QStringLiteral("Convert to 256 colors?");
const QString kNotEnoughMemory = QStringLiteral("Not enough memory for this operation.");

// Colours and library method codes of the reductions, by menu tag; method
// codes from "Regular" (0) to "Optimal" (highest).
struct Reduction {
    int tag;
    int colors;
    int highestMethod;
    int methodCodes[4];
};
constexpr Reduction kReductions[] = {
    {8, 256, 3, {20, 36, 4, 68}},
    {4, 16, 2, {20, 36, 4, 0}},
    {1, 2, 2, {1, 2, 4, 0}},
};

QString LibraryError() {
    const std::string status = ImgGetStatus();
    return QString::fromStdString(status.empty() ? std::string("The imaging library failed.")
                                                 : status);
}

} // namespace

bool TWebForm::WarnSVGA() {
    if (doc.state.DisplayBitsPerPixel != 8 || SvgaWarningSilenced) return false;
    switch (Dialogs().Message(kSvgaWarning, BoxKind::Information, BoxButtons::YesNoIgnore)) {
    case BoxResult::No:
        return true;
    case BoxResult::Ignore:
        SvgaWarningSilenced = true;
        return false;
    default:
        return false;
    }
}

void TWebForm::AutoConvert() {
    if (doc.state.DisplayBitsPerPixel != 8 || doc.state.ImageBitsPerPixel <= 8) return;
    if (Dialogs().Message(kConvertQuestion, BoxKind::Confirmation, BoxButtons::YesNo) ==
        BoxResult::Yes)
        ImageReduce(8);
}

bool TWebForm::BeginImageOperation() {
    if (doc.state.BatchRunning) return true;
    if (WarnSVGA()) return false;
    Sky95->Stretch = true;
    const bool backedUp = AutoBackUpWithMessage(doc, busy.get());
    RefreshCommandState();
    if (!backedUp) return false;
    try {
        doc.Ensure24();
    } catch (const EOutOfMemory&) {
        ShowError(kNotEnoughMemory);
        return false;
    } catch (const std::bad_alloc&) {
        ShowError(kNotEnoughMemory);
        return false;
    }
    RefreshCaption();
    return true;
}

bool TWebForm::RunOnSurface(const QString& busyText, const std::function<void(Bitmap&)>& work) {
    Busy(busyText.isEmpty() ? QStringLiteral("Busy...") : busyText);
    Sky95->SuspendPainting(true);
    bool done = true;
    try {
        work(doc.surface);
    } catch (const std::bad_alloc&) {
        done = false;
    } catch (const EOutOfMemory&) {
        done = false;
    }
    Repaint();
    if (!done) {
        busy->SetStatusText(QStringLiteral("Error."));
        ShowDefaultCursor();
        ShowError(kNotEnoughMemory);
        return false;
    }
    doc.state.ImageModified = true;
    StatusReady();
    return true;
}

bool TWebForm::BackUpImage() {
    Sky95->Stretch = true;
    const bool backedUp = AutoBackUpWithMessage(doc, busy.get());
    RefreshCommandState();
    return backedUp;
}

void TWebForm::SelectHandTool() {
    mnuHandToolClick();
}

QColor TWebForm::WindowColour() const {
    return palette().color(QPalette::Base);
}

int TWebForm::SetColorQuality(const QString& title, int highest, int initial) {
    TValueDlgParam p;
    p.minimum = 0;
    p.maximum = highest;
    p.position = initial;
    p.largeStep = 1;
    p.smallStep = 1;
    p.showPresets = false;
    p.useTrackBar = true;
    return ShowValueDialog(title, QStringLiteral("Regular"), QStringLiteral("Optimal"), p);
}

void TWebForm::ImageReduce(int tag) {
    const Reduction* r = nullptr;
    for (const Reduction& candidate : kReductions)
        if (candidate.tag == tag) r = &candidate;
    if (!r) return;
    const int method = SetColorQuality(QStringLiteral("Select Color reduction method"),
                                       r->highestMethod, r->highestMethod);
    if (method == -999) return;
    const int colors = tag == 8 && doc.state.DisplayBitsPerPixel == 8 ? 236 : r->colors;

    const bool backedUp = AutoBackUpWithMessage(doc, busy.get());
    RefreshCommandState();
    if (!backedUp) return;
    doc.CloseLibraryImage();
    doc.state.ImgHandle = ImgFromBitmap(doc.surface);
    if (doc.state.ImgHandle == 0) {
        ShowError(LibraryError());
        return;
    }
    Busy(QStringLiteral("Converting..."));
    const HIMG reduced = ImgReduceColors(doc.state.ImgHandle, colors, r->methodCodes[method]);
    doc.CloseLibraryImage();
    doc.state.ImgHandle = reduced;
    if (reduced == 0 || !doc.TransferFromLibrary(true, false)) {
        doc.CloseLibraryImage();
        StatusReady();
        ShowError(LibraryError());
        return;
    }
    ImageChanged();
    // Shown as it is: the reduced depth stays the image's depth.
    doc.surface.handleType = HandleType::DDB;
    StatusReady(); // the description names the display-ready form
}

} // namespace lumara
