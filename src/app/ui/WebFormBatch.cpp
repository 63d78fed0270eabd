// The batch editor's window side and the run engine's host in the viewer:
// Tools > Batch > Editor and Perform, recording, and what a script's lines
// ask of the window (saving, the browsing list, questions, busy status).
#include "TWebForm.h"

#include "batch/engine/BatchRun.h"
#include "batch/engine/EditorPlacement.h"
#include "document/ui/SaveCommands.h"
#include "gui/Dialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>

namespace lumara {

namespace {

// What the lines of a run ask of the viewer.
class WindowBatchHost : public BatchHost {
  public:
    explicit WindowBatchHost(TWebForm& w) : w_(w) {}

    bool Save(const std::string& suffix) override { return w_.saveCommands->BatchSave(suffix); }

    bool Reload() override {
        if (!w_.CommandStateNow().fileLoaded) return false;
        w_.doc.state.ImageModified = false;
        return w_.OpenWithoutDialog();
    }

    bool Next() override { return Moved(w_.NavigateNext()); }
    bool Previous() override { return Moved(w_.NavigatePrevious()); }

    bool AskAbort(const std::string& question) override {
        return Dialogs().Message(QString::fromStdString(question), BoxKind::Warning,
                                 BoxButtons::YesNo) == BoxResult::Yes;
    }

    void Refresh() override { w_.Repaint(); }
    void LetMessagesRun() override { QCoreApplication::processEvents(); }
    void Busy(const std::string& text) override { w_.Busy(QString::fromStdString(text)); }
    void Ready() override { w_.StatusReady(); }
    void ClearSaveMark() override { w_.saveCommands->BatchSaveMark = false; }
    void Tell(const std::string& message) override { ShowWarning(QString::fromStdString(message)); }

  private:
    // The picture a move opened can be undone to as it was opened: Undo
    // after the run takes back what the run did to the picture on screen.
    bool Moved(bool moved) {
        if (moved) AutoBackUp(w_.doc);
        return moved;
    }

    TWebForm& w_;
};

} // namespace

std::vector<Command> TWebForm::BatchRows() {
    return {
        Submenu("mnuBatch", "&Batch", "mnuTools"),
        MenuCommand("mnuBatchEditor", "&Editor", "mnuTools/mnuBatch",
                    [this] { mnuBatchEditorClick(); }, nullptr,
                    {QKeySequence(Qt::ALT | Qt::Key_B)}),
        MenuCommand("mnuPerformBatch1", "&Perform", "mnuTools/mnuBatch",
                    [this] { mnuPerformBatch1Click(); }, nullptr, {QKeySequence(Qt::Key_F9)}),
    };
}

void TWebForm::mnuBatchEditorClick() {
    if (!BatchEditor) {
        BatchEditor = new TBatchEditor(*this, this);
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        const TRect r = PlaceBatchEditor(options.BatchEditorBounds, area.width(), area.height());
        BatchEditor->setGeometry(area.left() + r.Left, area.top() + r.Top, r.Width(), r.Height());
    }
    BatchEditor->show();
    BatchEditor->raise();
    BatchEditor->activateWindow();
    // Recording starts with the editor; the window system may not activate it.
    doc.state.BatchRecording = true;
    TakeRecordedLines();
}

void TWebForm::mnuPerformBatch1Click() {
    // F9 before the editor was ever opened does nothing.
    if (doc.state.BatchRecording) PerformBatch();
}

void TWebForm::PerformBatch() {
    if (!BatchEditor) return;
    // Runs do not nest, and a slideshow owns the window while it runs.
    if (doc.state.BatchRunning || doc.state.SlideshowRunning) return;
    TakeRecordedLines();
    const std::vector<std::string> lines = BatchEditor->Lines();
    if (lines.empty()) return;
    show();
    QCoreApplication::processEvents();
    // The run as a whole can be undone; without the backup it does not start.
    if (!BackUpForUndo()) return;
    // While the run lets messages run, no command may start inside it.
    DisableAllCommands();
    BatchEditor->menuBar()->setEnabled(false);
    WindowBatchHost host(*this);
    RunBatchScript(lines, doc, host);
    BatchEditor->menuBar()->setEnabled(true);
    // The picture may have another size now; its modified flag is the run's.
    FitOrRedisplay();
    StatusReady();
    RefreshCaption();
    RefreshCommandState();
}

void TWebForm::BatchEditorActivated() {
    doc.state.BatchRecording = true;
    BatchEditorFocused = true;
    DisableShortcuts();
    for (const char* id : {"mnuFile", "mnuView"})
        if (QMenu* m = commands.Menu(QString::fromLatin1(id))) m->menuAction()->setEnabled(false);
}

void TWebForm::BatchEditorDeactivated() {
    if (!BatchEditorFocused) return;
    BatchEditorFocused = false;
    for (const char* id : {"mnuFile", "mnuView"})
        if (QMenu* m = commands.Menu(QString::fromLatin1(id)))
            m->menuAction()->setEnabled(!doc.state.BatchRunning);
}

void TWebForm::DisableAllCommands() {
    for (const Command& row : commands.Commands()) {
        if (QAction* a = commands.Action(row.id)) a->setEnabled(false);
        if (QAction* a = commands.PopupAction(row.id)) a->setEnabled(false);
    }
}

void TWebForm::TakeRecordedLines() {
    // Without the editor the lines stay with the document.
    if (doc.RecordedBatch.empty() || !BatchEditor) return;
    BatchEditor->AppendLines(doc.RecordedBatch);
    doc.RecordedBatch.clear();
    RecordMark = 0;
}

const TRect* TWebForm::BatchEditorBounds() {
    if (!BatchEditor) return nullptr;
    const QRect g = BatchEditor->geometry();
    options.BatchEditorBounds = TRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    return &options.BatchEditorBounds;
}

} // namespace lumara
