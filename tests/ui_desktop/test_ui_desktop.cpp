// The viewer as a desktop program: file names with blanks, non-ASCII letters
// and no extension through every way of opening, and a second start of the
// program handing its files to the running window.
#include "ScriptedDialogs.h"
#include "app/shell/InstanceAtoms.h"
#include "app/shell/StartupCommandLine.h"
#include "app/ui/LumaraApplication.h"
#include "app/ui/TWebForm.h"
#include "desktop/CommandLineFiles.h"
#include "desktop/InstanceHandOff.h"
#include "document/FileTypes.h"
#include "document/ImageWriter.h"
#include "gui/Dialogs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumara;

namespace {

enum class Route { OpenDialog, Drop, CommandLine };

// Each file holds a picture this wide, so the test sees which one opened.
struct NamedFile {
    const char* name;
    int saveType;
    int width;
};

const NamedFile kFiles[] = {
    {"two  blanks here.png", stPng, 11},
    {"Grüße aus Köln.bmp", stBmp, 12},
    {"plain", stPng, 13},                // no extension: a PNG inside
    {"Скан без имени", stJpegColor, 14}, // no extension: a JPEG inside
    {"IMG 0042.final", stPng, 15},       // an extension the table does not know
};

// The window of the first start, holding the marker and listening for the
// files of later starts.
struct RunningWindow {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form{doc, StartupInfo{}};
    int handOffs = 0;
    HandOffListener listener{[this](const std::vector<std::string>& files) {
        ++handOffs;
        QStringList paths;
        for (const std::string& f : files)
            paths << QString::fromStdString(f);
        form.OpenHandedFiles(paths);
    }};
    bool Start() {
        form.FormActivate();
        return AddAtom(kInstanceAtom) && listener.Listen();
    }
};

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void unusualNamesOpen_data();
    void unusualNamesOpen();
    void handedFilesOpenInTheRunningWindow_data();
    void handedFilesOpenInTheRunningWindow();
    void severalHandedFilesGoToTheBrowsingList();
    void secondStartWithoutFilesKeepsTheRule();
    void markerLeftByACrashDoesNotLoseTheFile();

  private:
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    std::string path(const QString& name) const { return file(name).toStdString(); }
    // The program itself, started as a user would, with its own settings
    // folder and this test's runtime folder.
    std::unique_ptr<QProcess> startViewer(const QStringList& arguments);
    QTemporaryDir dir_;
    QString runtime_;
    int run_ = 0;
};

void DesktopTest::initTestCase() {
    QVERIFY(dir_.isValid());
    for (const NamedFile& f : kFiles) {
        Bitmap b(f.width, 7, 24);
        b.Fill(0x3070B0);
        WriteImageFile(b, path(QString::fromUtf8(f.name)), f.saveType);
        QVERIFY(QFile::exists(file(QString::fromUtf8(f.name))));
    }
}

void DesktopTest::init() {
    // A fresh runtime folder each time: no marker, no socket.
    runtime_ = dir_.path() + QStringLiteral("/run%1").arg(++run_);
    QVERIFY(QDir().mkpath(runtime_));
    qputenv("XDG_RUNTIME_DIR", runtime_.toUtf8());
}

std::unique_ptr<QProcess> DesktopTest::startViewer(const QStringList& arguments) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
    // No settings yet: the single-window rule applies (a run that closes
    // writes the default, several windows).
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime_ + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(dir_.path());
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(LUMARA_VIEWER_PATH), arguments);
    return p;
}

void DesktopTest::unusualNamesOpen_data() {
    QTest::addColumn<int>("route");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    const std::pair<Route, const char*> routes[] = {
        {Route::OpenDialog, "open"}, {Route::Drop, "drop"}, {Route::CommandLine, "command line"}};
    for (const auto& [route, routeName] : routes)
        for (const NamedFile& f : kFiles) {
            QTest::addRow("%s: %s", routeName, f.name)
                << int(route) << QString::fromUtf8(f.name) << f.width;
        }
}

void DesktopTest::unusualNamesOpen() {
    QFETCH(int, route);
    QFETCH(QString, name);
    QFETCH(int, width);
    const QString target = file(name);
    ScriptedDialogs dialogs;
    Document doc;
    StartupInfo startup;
    if (Route(route) == Route::CommandLine) {
        // As the program entry does with its arguments.
        const auto files = CommandLineFiles({target.toStdString()}, dir_.path().toStdString());
        QCOMPARE(files.size(), size_t(1));
        startup.commandLine = ParseCommandLine({files.front()}, dir_.path().toStdString());
        startup.deferredOpen = true;
        doc.state.CurrentFile = doc.state.PreviousFile = startup.commandLine.path;
        doc.state.CurrentExt = startup.commandLine.extension;
    }
    TWebForm form(doc, startup);
    form.FormActivate();
    if (Route(route) == Route::OpenDialog) {
        dialogs.fileAnswers.push_back({target});
        form.Action(QStringLiteral("mnuOpen"))->trigger();
    } else if (Route(route) == Route::Drop) {
        form.DropFiles({target});
    }
    QTRY_VERIFY(doc.state.ImageLoaded && !form.DeferredOpen);
    QCOMPARE(QString::fromStdString(doc.state.CurrentFile), target);
    QCOMPARE(doc.state.ImageWidth, width);
    QVERIFY(dialogs.asked.empty());
}

void DesktopTest::handedFilesOpenInTheRunningWindow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    for (const NamedFile& f : kFiles)
        QTest::newRow(f.name) << QString::fromUtf8(f.name) << f.width;
}

void DesktopTest::handedFilesOpenInTheRunningWindow() {
    QFETCH(QString, name);
    QFETCH(int, width);
    RunningWindow first;
    QVERIFY(first.Start());
    // A relative name, as a shell in that folder passes it.
    auto second = startViewer({name});
    QVERIFY(second->waitForFinished(60000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QTRY_COMPARE(QString::fromStdString(first.doc.state.CurrentFile), file(name));
    QCOMPARE(first.doc.state.ImageWidth, width);
    QVERIFY(AtomExists(kInstanceAtom));
}

void DesktopTest::severalHandedFilesGoToTheBrowsingList() {
    RunningWindow first;
    QVERIFY(first.Start());
    // As a file manager passes a selection: one argument per file.
    auto second = startViewer({file(QString::fromUtf8(kFiles[1].name)),
                               file(QString::fromUtf8(kFiles[0].name)), file("plain")});
    QVERIFY(second->waitForFinished(60000));
    QCOMPARE(second->exitCode(), 0);
    QTRY_COMPARE(QString::fromStdString(first.doc.state.CurrentFile),
                 file(QString::fromUtf8(kFiles[1].name)));
    QCOMPARE(first.form.History.Count(), 3);
}

void DesktopTest::secondStartWithoutFilesKeepsTheRule() {
    RunningWindow first;
    QVERIFY(first.Start());
    auto second = startViewer({});
    QVERIFY(second->waitForFinished(60000));
    QCOMPARE(second->exitCode(), 0);
    // It ends and clears the marker, so that the next start opens a window.
    QVERIFY(!AtomExists(kInstanceAtom));
    QCoreApplication::processEvents();
    QCOMPARE(first.handOffs, 0);
}

void DesktopTest::markerLeftByACrashDoesNotLoseTheFile() {
    // A marker with no window behind it, naming a process that has ended:
    // the start with a file becomes the running window.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    QVERIFY(AddAtom(kInstanceAtom));
    {
        QFile marker(QString::fromStdString(AtomDirectory()) + QStringLiteral("/LUMARA"));
        QVERIFY(marker.open(QIODevice::WriteOnly | QIODevice::Truncate));
        marker.write(QByteArray::number(qint64(ended)) + '\n');
    }
    auto viewer = startViewer({file("plain")});
    QVERIFY(viewer->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            QLocalSocket probe;
            probe.connectToServer(QString::fromStdString(HandOffSocketPath()));
            return probe.waitForConnected(1000);
        }(),
        60000);
    QCOMPARE(viewer->state(), QProcess::Running);
    viewer->terminate();
    QVERIFY(viewer->waitForFinished(60000));
    QCOMPARE(viewer->exitCode(), 0);
    // It held the marker and gave it back at the end.
    QVERIFY(!AtomExists(kInstanceAtom));
}

int main(int argc, char** argv) {
    LumaraApplication app(argc, argv);
    DesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ui_desktop.moc"
