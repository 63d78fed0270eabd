/*
 * Wraps backup and restore of the document with the busy status, the cursor and the Undo action.
 * AutoBackUpWithMessage runs before an edit and reports a failure to the user. RunUndo restores
 * the backup and hands off to the image-changed routine. Both then re-read BackupExists to set the
 * Undo action.
 */
#include "UndoCommand.h"

#include "BusyStatus.h"
#include "document/Document.h"
#include "document/Undo.h"
#include "gui/Dialogs.h"

#include <QAction>

namespace lumara {

QString BackupFailedMessage() {
    return QString::fromUtf8(kBackupFailedMessage);
}

void UpdateUndoAction(const Document& doc, QAction* undoAction) {
    if (undoAction) undoAction->setEnabled(BackupExists(doc));
}

bool AutoBackUpWithMessage(Document& doc, BusyStatus* busy, QAction* undoAction) {
    // Disabled before Busy lets messages run, so no Undo slips in meanwhile.
    if (undoAction) undoAction->setEnabled(false);
    if (busy)
        busy->Busy(QStringLiteral("Creating backup..."));
    else
        ShowHourglass();

    const BackupStatus status = AutoBackUp(doc);
    UpdateUndoAction(doc, undoAction);
    if (status == BackupStatus::Done) {
        if (busy)
            busy->Ready();
        else
            ShowDefaultCursor();
        return true;
    }
    // Reset even when busy is given, since the failure path skips Ready.
    ShowDefaultCursor();
    if (busy)
        busy->SetStatusText(QStringLiteral("Error."));
    else
        doc.state.StatusText = "Error.";
    ShowError(BackupFailedMessage());
    return false;
}

bool RunUndo(Document& doc, BusyStatus* busy, const std::function<void()>& imageChanged,
             QAction* undoAction) {
    if (!BackupExists(doc)) {
        UpdateUndoAction(doc, undoAction);
        return false;
    }
    if (busy) busy->Busy(QStringLiteral("Loading backup..."));
    // Busy lets messages run: an Undo handled meanwhile may have taken the backup.
    if (!RestoreBackUp(doc)) {
        UpdateUndoAction(doc, undoAction);
        if (busy) busy->Ready();
        ShowDefaultCursor();
        return false;
    }
    // Read right after the restore, before imageChanged can change it.
    const bool modified = doc.state.ImageModified;
    UpdateUndoAction(doc, undoAction);
    // Ready is called here only when no imageChanged routine is given.
    if (imageChanged)
        imageChanged();
    else if (busy)
        busy->Ready();
    ShowDefaultCursor();
    // The image-changed routine marks the image modified; Undo decides.
    doc.state.ImageModified = modified;
    return true;
}

} // namespace lumara
