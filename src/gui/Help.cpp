/*
 * Finds the installed HTML help and opens the page for a help context in the desktop's browser.
 * When the pages or a browser are missing, the user is told through the shared dialog shorthands
 * instead.
 */
#include "Help.h"

#include "Dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace lumara {

QString HelpFolder() {
    // The environment variable is tried first, then the folder beside the program; the first one
    // that holds index.html wins.
    QStringList candidates;
    const QString forced = qEnvironmentVariable("LUMARA_HELP_DIR");
    if (!forced.isEmpty()) candidates << forced;
    candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/lumara/help");
    for (const QString& dir : candidates)
        if (QFileInfo::exists(dir + QStringLiteral("/index.html"))) return QDir(dir).absolutePath();
    return {};
}

void ShowHelpTopic(int context) {
    const QString folder = HelpFolder();
    if (folder.isEmpty()) {
        ShowInformation(QStringLiteral("Help is not available yet."));
        return;
    }
    QUrl url = QUrl::fromLocalFile(folder + QStringLiteral("/index.html"));
    // For example, context 12 opens index.html#context-12; 0 or a negative value opens the
    // contents with no anchor.
    if (context > 0) url.setFragment(QStringLiteral("context-%1").arg(context));
    if (!QDesktopServices::openUrl(url)) ShowError(QStringLiteral("Browser not found."));
}

} // namespace lumara
