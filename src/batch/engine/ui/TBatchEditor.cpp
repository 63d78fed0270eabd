/*
 * A Qt main window around one plain-text memo whose lines go in and out as vectors of std::string,
 * for runs and recording. The menu's actions are built from a table and wired to the mnu handlers.
 * Open and Save ask the shared file dialogs for a path, then hand it to OpenScript or SaveScript,
 * which read and write CRLF lines. Perform, Help and Esc only forward to the host. Closing hides
 * the window unless CloseForExit set exiting_ first.
 */
#include "TBatchEditor.h"

#include "gui/Dialogs.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStandardPaths>

namespace lumara {

namespace {

const QString kCaption = QStringLiteral("Batch Editor");
const QString kFilter = QStringLiteral("BIP (Batch Image Processor) (*.bip)");

} // namespace

// Returns an empty string rather than a path that is not a directory; the folder is never created
// here.
QString BatchScriptFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/lumara/bipfiles");
    return QFileInfo(folder).isDir() ? folder : QString();
}

TBatchEditor::TBatchEditor(BatchEditorHost& host, QWidget* parent)
    : QMainWindow(parent, Qt::Window), host_(host) {
    setObjectName(QStringLiteral("TBatchEditor"));
    setWindowTitle(kCaption);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    setCentralWidget(Memo);
    // Each id becomes the action's object name, and the member pointer is what the action's
    // triggered signal calls.
    const struct {
        const char* id;
        const char* text;
        void (TBatchEditor::*run)();
    } items[] = {{"mnuOpenB", "&Open", &TBatchEditor::mnuOpenBClick},
                 {"mnuSaveB", "&Save", &TBatchEditor::mnuSaveBClick},
                 {"mnuPerformB", "&Perform", &TBatchEditor::mnuPerformBClick},
                 {"mnuCloseB", "&Close", &TBatchEditor::mnuCloseBClick},
                 {"mnuHelpB", "&Help", &TBatchEditor::mnuHelpBClick}};
    for (const auto& item : items) {
        QAction* a = menuBar()->addAction(QString::fromUtf8(item.text));
        a->setObjectName(QString::fromUtf8(item.id));
        connect(a, &QAction::triggered, this, item.run);
    }
}

// An empty memo gives no lines, not one empty line; otherwise a trailing newline yields a final
// empty line, so "A\nB\n" gives "A", "B" and "".
std::vector<std::string> TBatchEditor::Lines() const {
    std::vector<std::string> lines;
    const QString text = Memo->toPlainText();
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines.push_back(line.toStdString());
    return lines;
}

void TBatchEditor::SetLines(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines)
        list << QString::fromStdString(line);
    // Joined with '\n', so Lines() returns the same list, except that no lines and one empty line
    // both give empty text.
    Memo->setPlainText(list.join(QLatin1Char('\n')));
}

void TBatchEditor::AppendLines(const std::vector<std::string>& lines) {
    // Each recorded line becomes its own paragraph after the existing text.
    for (const std::string& line : lines)
        Memo->appendPlainText(QString::fromStdString(line));
}

QString TBatchEditor::ScriptFolder() const {
    return BatchScriptFolder();
}

void TBatchEditor::SetFileCaption(const QString& path) {
    setWindowTitle(kCaption + QStringLiteral(" - ") + QFileInfo(path).fileName());
}

bool TBatchEditor::OpenScript(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The lines in the memo may be all the user has of a script: keep them.
        ShowError(QFileInfo(path).fileName() + QStringLiteral(": cannot read the script (") +
                  file.errorString() + QStringLiteral(")"));
        return false;
    }
    std::vector<std::string> lines;
    // Splitting on '\n' and dropping a trailing '\r' reads LF and CRLF files alike: "A\r\nB\r\n"
    // splits into "A", "B" and "", and the last empty piece is dropped below.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        QByteArray line = raw;
        if (line.endsWith('\r')) line.chop(1);
        lines.push_back(line.toStdString());
    }
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    SetLines(lines);
    SetFileCaption(path);
    return true;
}

bool TBatchEditor::SaveScript(const QString& path) {
    // Written beside the target and renamed over it once complete.
    QSaveFile file(path);
    // After the first failed open or write, ok stays false and no further line is written; each
    // line is written with CRLF, which OpenScript strips again.
    bool ok = file.open(QIODevice::WriteOnly);
    for (const std::string& line : Lines()) {
        if (!ok) break;
        ok = file.write(QByteArray::fromStdString(line + "\r\n")) >= 0;
    }
    // commit is reached only when every write succeeded; cancelWriting drops the partial file, so
    // the target is not replaced.
    if (!ok || !file.commit()) {
        file.cancelWriting();
        ShowWarning(QStringLiteral("Save aborted."));
        return false;
    }
    SetFileCaption(path);
    return true;
}

void TBatchEditor::mnuOpenBClick() {
    FileDialogRequest request;
    request.caption = QStringLiteral("Open Batch Commands");
    request.directory = ScriptFolder();
    request.filter = kFilter;
    request.selectedFilter = kFilter;
    const QStringList chosen = Dialogs().OpenFiles(request);
    // Only the first chosen file is opened; a cancelled dialog leaves the memo as it was.
    if (!chosen.isEmpty()) OpenScript(chosen.first());
}

void TBatchEditor::mnuSaveBClick() {
    FileDialogRequest request;
    request.caption = QStringLiteral("Save Batch Commands");
    request.directory = ScriptFolder();
    request.filter = kFilter;
    request.selectedFilter = kFilter;
    QString path = Dialogs().SaveFile(request);
    if (path.isEmpty()) return;
    // A suffix is added only when the name has none: "run" becomes "run.bip", while "run.txt" is
    // kept.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".bip");
    SaveScript(path);
}

void TBatchEditor::mnuPerformBClick() {
    host_.PerformBatch();
}

void TBatchEditor::mnuCloseBClick() {
    close();
}

void TBatchEditor::mnuHelpBClick() {
    host_.ShowHelp(kBatchEditorHelpContext);
}

void TBatchEditor::CloseForExit() {
    // The flag must be set before close(), because closeEvent reads it to decide between closing
    // and hiding.
    exiting_ = true;
    close();
}

void TBatchEditor::closeEvent(QCloseEvent* event) {
    if (exiting_) {
        event->accept();
        return;
    }
    // Only hidden: the lines stay and recording goes on.
    event->ignore();
    hide();
}

void TBatchEditor::keyPressEvent(QKeyEvent* event) {
    // Esc is consumed here and never reaches QMainWindow; every other key goes on to the base
    // class.
    if (event->key() == Qt::Key_Escape) {
        host_.RequestStop();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TBatchEditor::event(QEvent* event) {
    // Each activation tells the host and gives the memo focus; the event still goes to QMainWindow
    // below.
    if (event->type() == QEvent::WindowActivate) {
        host_.BatchEditorActivated();
        Memo->setFocus();
    }
    return QMainWindow::event(event);
}

} // namespace lumara
