#pragma once
// The tests' answer to every modal question and form: answers from queues,
// drivers for forms, and a record of everything asked. A question with no
// queued answer gets the safe one (OK, Cancel, No); a form without a driver
// is cancelled.

#include "gui/Dialogs.h"

#include <QDialog>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace lumara {

class ScriptedDialogs : public ModalDialogs {
  public:
    struct Asked {
        QString text;
        BoxKind kind;
        BoxButtons buttons;
    };
    std::vector<Asked> asked;
    std::deque<BoxResult> messageAnswers;
    std::deque<std::pair<bool, QString>> inputAnswers;
    std::deque<QStringList> fileAnswers;
    // The save dialog's file type: the filter entry starting with the text
    // becomes the selected one (an empty queue leaves the proposed one).
    std::deque<QString> filterAnswers;
    std::deque<QString> directoryAnswers;
    std::deque<std::pair<bool, QColor>> colorAnswers;
    std::vector<FileDialogRequest> fileRequests;
    // Object names of the forms shown, in order.
    std::vector<QString> formsShown;
    // Set: the program has a histogram window, and this hears what it is asked to show.
    std::function<void(const QString& title, const Histograms& histograms)> histogramWindow;

    // Runs driver every time a form of that object name is shown, once its
    // modal loop runs, so the driver can type and press buttons; an empty
    // driver removes it.
    template <class Form> void Drive(const QString& formName, std::function<void(Form&)> driver) {
        if (!driver) {
            forms_.erase(formName);
            return;
        }
        forms_[formName] = [driver](QDialog& d) { driver(static_cast<Form&>(d)); };
    }

    BoxResult Message(const QString& text, BoxKind kind, BoxButtons buttons) override;
    bool Input(const QString& caption, const QString& prompt, QString& value) override;
    QStringList OpenFiles(FileDialogRequest& request) override;
    QString SaveFile(FileDialogRequest& request) override;
    QString ExistingDirectory(const QString& caption, const QString& directory) override;
    bool ChooseColor(QColor& color) override;
    int ExecForm(QDialog& form) override;
    bool HasHistogramWindow() const override { return bool(histogramWindow); }
    void ShowHistogram(const QString& title, const Histograms& histograms) override;

    // Installs itself for the lifetime of the object; the one it replaced
    // comes back after it.
    ScriptedDialogs() : previous_(InstalledDialogs()) { SetDialogs(this); }
    ~ScriptedDialogs() override { SetDialogs(previous_); }
    // The one installed now (a test that has none installed fails here).
    static ScriptedDialogs& Installed();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  private:
    ModalDialogs* previous_ = nullptr;
    std::map<QString, std::function<void(QDialog&)>> forms_;
};

} // namespace lumara
