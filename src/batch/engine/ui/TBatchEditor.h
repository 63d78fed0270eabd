#pragma once
// The batch editor: a window with the script's lines, Open and Save of .bip
// files, Perform, Close and Help. It is created on first use and kept until
// the program ends; closing it only hides it, and recording goes on.

#include <QMainWindow>

#include <string>
#include <vector>

class QPlainTextEdit;

namespace lumara {

// What the editor asks of the main window.
class BatchEditorHost {
  public:
    virtual ~BatchEditorHost() = default;
    // "&Perform": the script on the current picture.
    virtual void PerformBatch() = 0;
    // The editor became the active window: recording on, the main window's
    // File and View menus and its switchable keys off.
    virtual void BatchEditorActivated() = 0;
    virtual void ShowHelp(int context) = 0;
    // Esc in the editor: a run in progress stops before its next line.
    virtual void RequestStop() = 0;
};

inline constexpr int kBatchEditorHelpContext = 700;

class TBatchEditor : public QMainWindow {
    Q_OBJECT
  public:
    TBatchEditor(BatchEditorHost& host, QWidget* parent = nullptr);

    QPlainTextEdit* Memo = nullptr;

    // The memo's lines, as a run copies them.
    std::vector<std::string> Lines() const;
    void SetLines(const std::vector<std::string>& lines);
    // Recorded lines go to the end of the memo.
    void AppendLines(const std::vector<std::string>& lines);

    // The menu's commands, callable by tests.
    void mnuOpenBClick();
    void mnuSaveBClick();
    void mnuPerformBClick();
    void mnuCloseBClick();
    void mnuHelpBClick();
    // The file parts of Open and Save. A file that cannot be read leaves the
    // memo as it was and says why; a failed save says "Save aborted." and
    // leaves any earlier file of that name as it was.
    bool OpenScript(const QString& path);
    bool SaveScript(const QString& path);

    // At program exit the window really closes.
    void CloseForExit();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void SetFileCaption(const QString& path);
    QString ScriptFolder() const;

    BatchEditorHost& host_;
    bool exiting_ = false;
};

// The folder "bipfiles" in the program's data folder, or "" when it does not exist.
QString BatchScriptFolder();

} // namespace lumara
