// The viewer's entry: start-up of the document, the settings, the
// single-instance rule, the main window.
#include "app/settings/SettingsLifecycle.h"
#include "app/shell/InstanceAtoms.h"
#include "app/shell/StartupCommandLine.h"
#include "app/ui/LumaraApplication.h"
#include "app/ui/TWebForm.h"
#include "app/ui/TerminationSignals.h"
#include "codecs/imglib/ImgLib.h"
#include "codecs/model/Version.h"
#include "desktop/CommandLineFiles.h"
#include "desktop/InstanceHandOff.h"
#include "document/Document.h"
#include "document/FileTypes.h"
#include "document/Loader.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include <cstdio>
#include <cstring>

using namespace lumara;

namespace {

// The window's own start rectangle when no bounds were saved: two thirds of
// the screen, centred.
TRect DefaultStartBounds() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int w = avail.width() * 2 / 3, h = avail.height() * 2 / 3;
    const int left = (avail.width() - w) / 2, top = (avail.height() - h) / 2;
    return {left, top, left + w, top + h};
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", kVersionText);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Usage: lumara [FILE...]\n"
                        "Opens the first FILE and lists the others in the browsing list.\n"
                        "  --help     show this help and exit\n"
                        "  --version  show the version and exit\n"
                        "See also: man lumara, lumara-cli --help\n");
            return 0;
        }
    }
    CatchTerminationSignals();
    LumaraApplication app(argc, argv);
    // The desktop entry and icon installed with the program.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.korvane.Lumara"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("com.korvane.Lumara")));

    // Start-up of the document.
    Document doc;
    doc.state.DisplayBitsPerPixel = ReadDisplayBitsPerPixel();
    // argv as the system gave it (Qt has taken out its own options): the
    // bytes of a file name, whatever the locale.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string workingFolder = QDir::currentPath().toStdString();
    const std::vector<std::string> files = CommandLineFiles(args, workingFolder);
    StartupInfo startup;
    if (!files.empty()) startup.commandLine = ParseCommandLine({files.front()}, workingFolder);
    if (startup.commandLine.empty) {
        doc.state.PreviousFile.assign(1, '*');
        doc.state.CurrentFile.clear();
    } else {
        doc.state.CurrentFile = doc.state.PreviousFile = startup.commandLine.path;
        doc.state.CurrentExt = startup.commandLine.extension;
    }
    // A JPEG is read at once, while the rest of the start-up goes on; any
    // other file (or a JPEG that could not be read) opens after the first
    // activation.
    auto loader = std::make_unique<TLoader>(doc);
    if (!startup.commandLine.empty) {
        if (ReadsAs(doc.state.CurrentExt, FileReader::Jpeg)) {
            LoadSettings settings;
            settings.BeforeFirstActivation = true;
            bool defer = false;
            startup.imageLoadedAtStartup = loader->OpenByType(settings, &defer) > 0;
            startup.deferredOpen = !startup.imageLoadedAtStartup;
        } else {
            startup.deferredOpen = true;
        }
    }

    // Program entry: the settings record, then the instance rule (a record
    // that is absent reads as zeros, so the rule applies on a first run).
    SettingsStore store;
    StoredViewSettings stored = ReadViewSettings(store);
    QCoreApplication::processEvents();
    if (DecideStartWithHandOff(stored.Record.MultipleViewers, files, &startup.holdsInstanceAtom) ==
        StartDecision::EndSilently)
        return 0;

    startup.settingsPresent = stored.Present;
    startup.options =
        OptionsAtWindowCreation(stored, store, doc.state.DisplayBitsPerPixel, DefaultStartBounds());
    ImgInit();
    TWebForm form(doc, startup, std::move(loader));
    form.saveSettings = [&] {
        // In full screen the bounds to keep are those saved on entering it.
        const QRect g = form.geometry();
        const TRect bounds = form.FullScreenActive() ? form.options.MainBounds
                                                     : TRect{std::abs(g.left()), std::abs(g.top()),
                                                             std::abs(g.left()) + g.width(),
                                                             std::abs(g.top()) + g.height()};
        StoreBoundsAtClose(form.options, bounds, nullptr, form.BatchEditorBounds(),
                           startup.settingsPresent);
        WriteSettingsAtClose(store, stored.Record, form.options);
    };
    CloseOnTerminationSignals(&form);
    // Several files: the first opens, the others wait in the browsing list.
    if (files.size() > 1) form.History.AppendOthers(files);
    // The window holding the marker takes the files of later starts.
    HandOffListener handOff([&form](const std::vector<std::string>& handed) {
        QStringList paths;
        for (const std::string& p : handed)
            paths << QString::fromStdString(p);
        form.OpenHandedFiles(paths);
    });
    if (startup.holdsInstanceAtom && !handOff.Listen())
        std::fprintf(stderr, "lumara: %s\n", handOff.ErrorText().c_str());
    form.show();
    const int rc = app.exec();
    if (startup.holdsInstanceAtom) DeleteAtom(kInstanceAtom);
    return rc;
}
