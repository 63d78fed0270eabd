// The frame every image command runs around its work: the 256-colour display
// question, the backup for Undo, the promotion to 24 bits, the busy status,
// the pass with painting suspended, and the offer to go back to 256 colours.

#include "TWebForm.h"

#include "codecs/model/Exceptions.h"
#include "document/ui/BusyStatus.h"
#include "document/ui/TPix.h"
#include "document/ui/UndoCommand.h"
#include "gui/Dialogs.h"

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

} // namespace

bool TWebForm::WarnSVGA() {
    // Only 8-bit displays are warned about, and only until Ignore is chosen once. The result is
    // true when the command should stop, which happens only on No.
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
    // Offers the reduction only when an 8-bit display shows a picture deeper than 8 bits.
    if (doc.state.DisplayBitsPerPixel != 8 || doc.state.ImageBitsPerPixel <= 8) return;
    if (Dialogs().Message(kConvertQuestion, BoxKind::Confirmation, BoxButtons::YesNo) ==
        BoxResult::Yes)
        ImageReduce(8);
}

bool TWebForm::BeginImageOperation() {
    // A running batch skips the warning, the backup and the promotion.
    if (doc.state.BatchRunning) return true;
    if (WarnSVGA()) return false;
    // The backup comes before Ensure24, so Undo brings back the picture at its original depth.
    if (!BackUpForUndo()) return false;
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
    // RecordMark is the batch length before the command's work. RunOnSurface trims the batch back
    // to it when the work runs out of memory.
    RecordMark = doc.RecordedBatch.size();
    return true;
}

bool TWebForm::RunOnSurface(const QString& busyText, const std::function<void(Bitmap&)>& work) {
    // An empty text falls back to "Busy...".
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
    // The view repaints whether the work finished or not.
    Repaint();
    if (!done) {
        busy->SetStatusText(QStringLiteral("Error."));
        ShowDefaultCursor();
        ShowError(kNotEnoughMemory);
        // The dialog recorded the line at Apply; the operation did not happen.
        if (doc.RecordedBatch.size() > RecordMark) doc.RecordedBatch.resize(RecordMark);
        return false;
    }
    doc.state.ImageModified = true;
    StatusReady();
    return true;
}

bool TWebForm::BackUpForUndo() {
    Sky95->Stretch = true;
    const bool backedUp = AutoBackUpWithMessage(doc, busy.get());
    // Refreshed after the backup, so the Undo command reflects whether a backup now exists.
    RefreshCommandState();
    return backedUp;
}

void TWebForm::SelectHandTool() {
    mnuHandToolClick();
}

QColor TWebForm::WindowColour() const {
    return palette().color(QPalette::Base);
}

void TWebForm::ImageReduce(int tag) {
    colourDepthCommands_->ImageReduce(tag);
}

} // namespace lumara
