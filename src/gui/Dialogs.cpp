/*
 * Sends every modal dialog through one process-wide ModalDialogs: Dialogs() returns the installed
 * replacement when one is set, otherwise a QtDialogs object built on first use. QtDialogs
 * translates the program's box kinds and buttons into QMessageBox icons and buttons and back
 * again. Every real dialog is parented to the widget given to SetDialogParent. The histogram
 * window is reached through an opener that SetHistogramWindow stores.
 */
#include "Dialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

namespace lumara {

namespace {
// Not owned: whoever installs a replacement keeps it alive until SetDialogs(nullptr).
ModalDialogs* gInstalled = nullptr;
// QPointer clears itself when the widget is destroyed, so later dialogs get a null parent and open
// top-level.
QPointer<QWidget> gParent;

// A function-local static, built on first use; stays empty until SetHistogramWindow stores an
// opener.
HistogramWindowOpener& HistogramOpener() {
    static HistogramWindowOpener opener;
    return opener;
}

// The message boxes carry the program's name, whatever the toolkit was told.
QString title() {
    return QStringLiteral("Lumara");
}
} // namespace

// The real dialogs are constructed on the first call even while a replacement is installed.
ModalDialogs& Dialogs() {
    static QtDialogs real;
    return gInstalled ? *gInstalled : real;
}

void SetDialogs(ModalDialogs* d) {
    gInstalled = d;
}
ModalDialogs* InstalledDialogs() {
    return gInstalled;
}
void SetDialogParent(QWidget* parent) {
    gParent = parent;
}

BoxResult QtDialogs::Message(const QString& text, BoxKind kind, BoxButtons buttons) {
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case BoxKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case BoxKind::Error:
        icon = QMessageBox::Critical;
        break;
    case BoxKind::Information:
        icon = QMessageBox::Information;
        break;
    case BoxKind::Confirmation:
        icon = QMessageBox::Question;
        break;
    }
    // The box is created with no buttons; the next switch sets exactly the requested set.
    QMessageBox box(icon, title(), text, QMessageBox::NoButton, gParent);
    switch (buttons) {
    case BoxButtons::OK:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxButtons::OKCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case BoxButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case BoxButtons::YesNoIgnore:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return BoxResult::OK;
    case QMessageBox::Yes:
        return BoxResult::Yes;
    case QMessageBox::No:
        return BoxResult::No;
    case QMessageBox::Ignore:
        return BoxResult::Ignore;
    default:
        // Any other result, such as Cancel, Escape or closing the window, counts as OK for an
        // OK-only box and as Cancel otherwise.
        return buttons == BoxButtons::OK ? BoxResult::OK : BoxResult::Cancel;
    }
}

bool QtDialogs::Input(const QString& caption, const QString& prompt, QString& value) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(gParent, caption, prompt, QLineEdit::Normal, value, &ok);
    // On Cancel, value is left as given, so the caller still holds its default.
    if (ok) value = answer;
    return ok;
}

QStringList QtDialogs::OpenFiles(FileDialogRequest& request) {
    if (request.multiple)
        return QFileDialog::getOpenFileNames(gParent, request.caption, request.directory,
                                             request.filter, &request.selectedFilter);
    const QString one = QFileDialog::getOpenFileName(gParent, request.caption, request.directory,
                                                     request.filter, &request.selectedFilter);
    // An empty name means Cancel, so both branches return an empty list in that case.
    return one.isEmpty() ? QStringList() : QStringList{one};
}

QString QtDialogs::SaveFile(FileDialogRequest& request) {
    // The program asks about replacing a file itself, through Message.
    return QFileDialog::getSaveFileName(gParent, request.caption, request.directory, request.filter,
                                        &request.selectedFilter, QFileDialog::DontConfirmOverwrite);
}

QString QtDialogs::ExistingDirectory(const QString& caption, const QString& directory) {
    return QFileDialog::getExistingDirectory(gParent, caption, directory);
}

bool QtDialogs::ChooseColor(QColor& color) {
    // QColorDialog returns an invalid colour on Cancel, and color is then left unchanged.
    const QColor c = QColorDialog::getColor(color, gParent);
    if (!c.isValid()) return false;
    color = c;
    return true;
}

int QtDialogs::ExecForm(QDialog& form) {
    return form.exec();
}

// False until an opener that is not empty has been registered.
bool QtDialogs::HasHistogramWindow() const {
    return bool(HistogramOpener());
}

void QtDialogs::ShowHistogram(const QString& title, const Histograms& histograms) {
    // Does nothing when no histogram window has registered.
    if (HistogramOpener()) HistogramOpener()(title, histograms);
}

void SetHistogramWindow(HistogramWindowOpener opener) {
    HistogramOpener() = std::move(opener);
}

} // namespace lumara
