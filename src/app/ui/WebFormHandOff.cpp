// Files handed over by a later start of the program (a double-click in the
// file manager while the window runs).
#include "TWebForm.h"

#include <QApplication>
#include <QTimer>

namespace lumara {

void TWebForm::OpenHandedFiles(const QStringList& files) {
    if (files.isEmpty()) return;
    // Start-up's own file, a slideshow, a question or form, or long work
    // (which shows the busy cursor and lets events run) finishes first.
    const bool busyNow = StartupStage == 0 || DeferredOpen || doc.state.SlideshowRunning ||
                         QApplication::activeModalWidget() ||
                         QGuiApplication::overrideCursor() != nullptr;
    if (busyNow) {
        QTimer::singleShot(200, this, [this, files] { OpenHandedFiles(files); });
        return;
    }
    // To the front first, so that an unsaved-changes question shows over it.
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    // One file from the file manager: its folder is browsed.
    FillFolderOnOpen = files.size() == 1;
    DropFiles(files);
    FillFolderOnOpen = false;
}

} // namespace lumara
