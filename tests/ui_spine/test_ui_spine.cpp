// The main window's life: start-up, first activation, close query and close,
// the exception path, and the single-instance rule of the real program.
#include "ScriptedDialogs.h"
#include "app/settings/SettingsStore.h"
#include "app/settings/ViewSettings.h"
#include "app/shell/InstanceAtoms.h"
#include "app/ui/LumaraApplication.h"
#include "app/ui/TWebForm.h"
#include "document/ui/TPix.h"
#include "document/ui/UndoCommand.h"
#include "gui/Dialogs.h"

#include <QAction>
#include <QKeyEvent>

#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <stdexcept>

using namespace lumara;

namespace {

// The viewer as a separate process: its own markers and settings folder, no
// display, and (when asked) an orderly end after its first paint.
QProcessEnvironment viewerEnvironment(const QTemporaryDir& dir, bool exitAfterFirstPaint) {
    // Starts from this process's environment and points both the runtime folder, where the
    // instance marker lumara/LUMARA lives, and the config folder at dir; the offscreen platform
    // needs no display. With exitAfterFirstPaint the viewer prints first paint and ends, which the
    // tests below read from its output.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (exitAfterFirstPaint)
        env.insert(QStringLiteral("LUMARA_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    return env;
}

} // namespace

// Slots run in declaration order after initTestCase; several of them start the built viewer at
// LUMARA_VIEWER_PATH as a child process.
class SpineTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void firstActivationShowsTheBlankImage();
    void missingCommandLineFileGivesTheBlankImage();
    void closeWithUnsavedChanges_data();
    void closeWithUnsavedChanges();
    void closeDuringSlideshowIsRefused();
    void exceptionInAHandlerClosesAndSavesSettings();
    void displayChangeOnlyWarns();
    void suspendedSurfacePaintsNothing();
    void instanceRuleOfTheProgram();
    void terminationSignalClosesInOrder();
    void secondRunKeepsTheFirstRunsBounds();
    void undoRestoresTheBackup();
    void cancelRequests();
    void versionOption();
    void captionsAreTheProgramsOwn();

  private:
    // The runtime folder for windows created inside this process; it is removed along with the
    // test object.
    QTemporaryDir runtime_;
};

// Runs once before the tests. Pointing XDG_RUNTIME_DIR at runtime_ keeps anything that in-process
// windows place in the runtime folder inside that temporary folder.
void SpineTest::initTestCase() {
    QVERIFY(runtime_.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
}

// First activation sets StartupStage to 1 and shows a 16 x 16 Untitled picture in the configured
// background colour, with Reload disabled, nothing modified and no question asked.
void SpineTest::firstActivationShowsTheBlankImage() {
    ScriptedDialogs dialogs;
    Document doc;
    StartupInfo startup;
    startup.options.BackColor = 0x336699;
    TWebForm form(doc, startup);
    form.FormActivate();
    QCOMPARE(form.StartupStage, 1);
    QCOMPARE(QString::fromStdString(doc.state.CurrentFile), QStringLiteral("Untitled"));
    QCOMPARE(doc.surface.Width(), 16);
    QCOMPARE(doc.surface.PixelColor(0, 0), 0x336699u);
    QCOMPARE(form.windowTitle(), QStringLiteral("Lumara 5.7"));
    QVERIFY(!form.Action(QStringLiteral("mnuReload"))->isEnabled());
    QVERIFY(!doc.state.ImageModified);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Ready."));
    QCOMPARE(form.StatusPanel[2]->text(), QStringLiteral("16x16(24) dib"));
    QVERIFY(dialogs.asked.empty());
    // A second activation does not redo the first one's work.
    doc.state.CurrentFile = "kept";
    form.FormActivate();
    QCOMPARE(QString::fromStdString(doc.state.CurrentFile), QStringLiteral("kept"));
}

// A missing file is given for deferred open. Activation starts Timer2 at 333 ms, and QTRY_VERIFY
// keeps the event loop running until the timer has fired and stopped; then one error box naming
// the file appears before the blank Untitled picture.
void SpineTest::missingCommandLineFileGivesTheBlankImage() {
    ScriptedDialogs dialogs;
    Document doc;
    doc.state.CurrentFile = doc.state.PreviousFile = "/no/such/file.png";
    doc.state.CurrentExt = ".PNG";
    StartupInfo startup;
    startup.deferredOpen = true;
    TWebForm form(doc, startup);
    form.FormActivate();
    QVERIFY(form.Timer2.isActive());
    QCOMPARE(form.Timer2.interval(), 333);
    QTRY_VERIFY(!form.Timer2.isActive());
    QVERIFY(!form.DeferredOpen);
    QCOMPARE(QString::fromStdString(doc.state.CurrentFile), QStringLiteral("Untitled"));
    QCOMPARE(doc.surface.Width(), 16);
    // The reason, naming the file, before the blank image.
    QCOMPARE(dialogs.asked.size(), size_t(1));
    QCOMPARE(dialogs.asked[0].kind, BoxKind::Error);
    QVERIFY(dialogs.asked[0].text.startsWith(QStringLiteral("/no/such/file.png: ")));
}

// The answer is stored as an int because the data column is int, and BoxResult(answer) turns it
// back.
void SpineTest::closeWithUnsavedChanges_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("No keeps the window") << int(BoxResult::No) << false;
    QTest::newRow("Yes discards") << int(BoxResult::Yes) << true;
}

// Closing a modified picture asks one Yes/No confirmation. Yes makes close() return true, saves
// settings once, clears the modified flag and hides the window; No leaves all of that as it was.
// The surface bytes are copied before and after to show that neither answer alters the picture.
void SpineTest::closeWithUnsavedChanges() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    ScriptedDialogs dialogs;
    dialogs.messageAnswers.push_back(BoxResult(answer));
    Document doc;
    TWebForm form(doc, StartupInfo{});
    int saved = 0;
    form.saveSettings = [&] { ++saved; };
    form.show();
    form.FormActivate();
    doc.state.ImageModified = true;
    const QByteArray before(reinterpret_cast<const char*>(doc.surface.Bits()),
                            qsizetype(doc.surface.ImageSize()));
    QCOMPARE(form.close(), closes);
    QCOMPARE(dialogs.asked.size(), size_t(1));
    QCOMPARE(dialogs.asked[0].text,
             QStringLiteral("You have unsaved changes.\nDiscard modified image?"));
    QCOMPARE(dialogs.asked[0].kind, BoxKind::Confirmation);
    QCOMPARE(dialogs.asked[0].buttons, BoxButtons::YesNo);
    QCOMPARE(saved, closes ? 1 : 0);
    QCOMPARE(doc.state.ImageModified, !closes);
    QCOMPARE(form.isVisible(), !closes);
    const QByteArray after(reinterpret_cast<const char*>(doc.surface.Bits()),
                           qsizetype(doc.surface.ImageSize()));
    QCOMPARE(after, before);
}

// While a slideshow runs, close is refused without a question and a stop is requested. Once the
// slideshow has stopped, close succeeds, and with no changes it asks nothing.
void SpineTest::closeDuringSlideshowIsRefused() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.show();
    doc.state.SlideshowRunning = true;
    QVERIFY(!form.close());
    QVERIFY(doc.state.SlideshowStopRequest);
    QVERIFY(dialogs.asked.empty());
    doc.state.SlideshowRunning = false;
    QVERIFY(form.close());
}

// A std::runtime_error thrown from a timer slot escapes the event handler. The window must then
// close without the discard question, although the picture is modified, save settings once and
// show two error boxes: the fixed notice, then the exception's message. start(0) fires on the next
// event-loop pass, which QTRY_VERIFY provides.
void SpineTest::exceptionInAHandlerClosesAndSavesSettings() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    int saved = 0;
    form.saveSettings = [&] { ++saved; };
    form.show();
    form.FormActivate();
    doc.state.ImageModified = true; // no question on this way out
    QTimer thrower;
    thrower.setSingleShot(true);
    QObject::connect(&thrower, &QTimer::timeout, [] { throw std::runtime_error("Disk on fire"); });
    thrower.start(0);
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(form.ClosedByException());
    QCOMPARE(saved, 1);
    QCOMPARE(dialogs.asked.size(), size_t(2));
    QCOMPARE(dialogs.asked[0].text,
             QStringLiteral("Unexpected exception.  Please report following\n"
                            "error and what you were doing before this error.\n"));
    QCOMPARE(dialogs.asked[0].kind, BoxKind::Error);
    QCOMPARE(dialogs.asked[0].buttons, BoxButtons::OK);
    QCOMPARE(dialogs.asked[1].text, QStringLiteral("Disk on fire"));
}

// A display change shows one warning and leaves the picture as it was.
void SpineTest::displayChangeOnlyWarns() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.FormActivate();
    const uint32_t before = doc.surface.PixelColor(0, 0);
    form.DisplayChanged();
    QCOMPARE(dialogs.asked.size(), size_t(1));
    QCOMPARE(dialogs.asked[0].text,
             QStringLiteral("Display has changed.\nLumara 5.7 should be closed and restarted."));
    QCOMPARE(dialogs.asked[0].kind, BoxKind::Warning);
    QCOMPARE(doc.surface.PixelColor(0, 0), before);
}

// With painting suspended, a grab paints nothing. Once resumed, one paint stretches the 10 x 10
// red bitmap to 30 x 30, so view pixel (15, 15) is red.
void SpineTest::suspendedSurfacePaintsNothing() {
    TPix pix;
    pix.GetBitmap().Create(10, 10, 24);
    pix.GetBitmap().Fill(0xFF0000);
    pix.resize(30, 30);
    pix.Stretch = true;
    pix.SuspendPainting(true);
    pix.grab();
    QCOMPARE(pix.PaintCount(), 0);
    pix.SuspendPainting(false);
    const QImage shot = pix.grab().toImage();
    QCOMPARE(pix.PaintCount(), 1);
    QCOMPARE(shot.pixelColor(15, 15), QColor(255, 0, 0));

    // The fast path shows the same picture as the standard draw.
    pix.FastPaint = true;
    // A 24-bit row holds 3 bytes per pixel, so offset 27 = 9 * 3 is pixel (9, 9) in row 9. The
    // bytes 255, 0, 0 are expected to show as blue, so the first byte of a pixel is its blue. At
    // 3x stretch that pixel covers view 27..29, while view 26 still shows pixel 8 in red.
    uint8_t* p = pix.GetBitmap().ScanLine(9) + 27; // pixel (9, 9)
    p[0] = 255;
    p[1] = 0;
    p[2] = 0;
    const QImage fast = pix.grab().toImage();
    QCOMPARE(fast.pixelColor(29, 29), QColor(0, 0, 255));
    QCOMPARE(fast.pixelColor(27, 27), QColor(0, 0, 255));
    QCOMPARE(fast.pixelColor(26, 26), QColor(255, 0, 0));
}

// Runs the viewer three times with one runtime folder. A run that has not finished within 30 s is
// killed, and only its standard output is returned.
void SpineTest::instanceRuleOfTheProgram() {
    QTemporaryDir runtime;
    QProcessEnvironment env = viewerEnvironment(runtime, true);
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(LUMARA_VIEWER_PATH), args);
        if (!p.waitForFinished(30000)) p.kill();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString atom = runtime.path() + QStringLiteral("/lumara/LUMARA");
    // Another instance holds the marker: a start with a file ends and leaves it.
    QDir().mkpath(runtime.path() + QStringLiteral("/lumara"));
    // Creates an empty marker file, as a running instance would leave; the QFile is closed at the
    // end of the statement.
    QFile(atom).open(QIODevice::WriteOnly);
    QCOMPARE(run({QStringLiteral("/tmp/some picture.png")}), QString());
    QVERIFY(QFile::exists(atom));
    // A start without arguments clears the stale marker and ends.
    QCOMPARE(run({}), QString());
    QVERIFY(!QFile::exists(atom));
    // So the third start opens its window (and, here, ends after the first paint).
    QCOMPARE(run({}), QStringLiteral("first paint\n"));
    QVERIFY(!QFile::exists(atom)); // released at its close
}

// Waits until the viewer has created its marker, lets it run 300 ms more, then sends SIGTERM; the
// viewer must end normally and remove the marker.
void SpineTest::terminationSignalClosesInOrder() {
    QTemporaryDir runtime;
    QProcessEnvironment env = viewerEnvironment(runtime, false);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LUMARA_VIEWER_PATH), QStringList{});
    QVERIFY(p.waitForStarted());
    const QString atom = runtime.path() + QStringLiteral("/lumara/LUMARA");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(atom), 10000);
    QTest::qWait(300);
    p.terminate(); // SIGTERM, as at logout
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFile::exists(atom));
}

// The first run writes a settings file under config, holding a 148-byte view-settings record and
// an open-folder string. The record is edited and flushed, then a second run is started;
// afterwards the bounds 40, 30, 640, 510 and AutoCenter false must still be stored, in a record of
// the same size.
void SpineTest::secondRunKeepsTheFirstRunsBounds() {
    QTemporaryDir home;
    QProcessEnvironment env = viewerEnvironment(home, true);
    const std::string conf = home.path().toStdString() + "/config/Korvane/LUMARA.conf";
    auto run = [&] {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(LUMARA_VIEWER_PATH), QStringList{});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
    };
    run();
    SettingsStore first(conf);
    QCOMPARE(first.State(), SettingsStore::LoadState::Read);
    const auto record = first.ReadBinary(kViewSettingsValue);
    QVERIFY(record.has_value());
    QCOMPARE(record->size(), size_t(148));
    QVERIFY(first.ReadString(kOpenDirValue).has_value());

    // Move the stored window and change an option, as a first run's user would have.
    ViewSettings vs = *ViewSettings::FromBytes(record->data(), record->size());
    vs.MainBounds = {40, 30, 640, 510};
    vs.AutoCenter = false;
    const auto bytes = vs.ToBytes();
    first.WriteBinary(kViewSettingsValue, bytes.data(), bytes.size());
    QVERIFY(first.Flush());

    run();
    SettingsStore second(conf);
    const auto again = second.ReadBinary(kViewSettingsValue);
    QVERIFY(again.has_value());
    QCOMPARE(again->size(), size_t(148));
    const ViewSettings after = *ViewSettings::FromBytes(again->data(), again->size());
    QCOMPARE(after.MainBounds.Left, 40);
    QCOMPARE(after.MainBounds.Top, 30);
    QCOMPARE(after.MainBounds.Right, 640);
    QCOMPARE(after.MainBounds.Bottom, 510);
    QCOMPARE(after.AutoCenter, false);
}

// Undo is disabled until AutoBackUpWithMessage takes a backup. After the picture is filled green
// and marked modified, the Ctrl+Z action restores pixel (3, 3), clears the flag and disables
// itself; a second trigger changes nothing.
void SpineTest::undoRestoresTheBackup() {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.FormActivate();
    QVERIFY(!form.Action(QStringLiteral("mnuUndo"))->isEnabled());
    QCOMPARE(form.Action(QStringLiteral("mnuUndo"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::Key_Z));
    const uint32_t before = doc.surface.PixelColor(3, 3);
    QVERIFY(AutoBackUpWithMessage(doc, form.busy.get(), form.Action(QStringLiteral("mnuUndo"))));
    QVERIFY(form.Action(QStringLiteral("mnuUndo"))->isEnabled());
    doc.surface.Fill(0x00FF00);
    doc.state.ImageModified = true;
    form.Action(QStringLiteral("mnuUndo"))->trigger();
    QCOMPARE(doc.surface.PixelColor(3, 3), before);
    QVERIFY(!doc.state.ImageModified);
    QVERIFY(!form.Action(QStringLiteral("mnuUndo"))->isEnabled());
    form.Action(QStringLiteral("mnuUndo"))->trigger(); // nothing left to undo
    QCOMPARE(doc.surface.PixelColor(3, 3), before);
    QVERIFY(dialogs.asked.empty());
}

// Escape sets CancelRequest. On the view, a right-button release leaves it clear and a left-button
// release sets it.
void SpineTest::cancelRequests() {
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(doc.state.CancelRequest);
    doc.state.CancelRequest = false;
    QTest::mouseRelease(form.Sky95, Qt::RightButton);
    QVERIFY(!doc.state.CancelRequest);
    QTest::mouseRelease(form.Sky95, Qt::LeftButton);
    QVERIFY(doc.state.CancelRequest);
}

// Runs with this process's environment; --version prints the name and version and exits with code
// 0.
void SpineTest::versionOption() {
    QProcess p;
    p.start(QStringLiteral(LUMARA_VIEWER_PATH), {QStringLiteral("--version")});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("Lumara 5.7\n"));
}

void SpineTest::captionsAreTheProgramsOwn() {
    // On X11 the toolkit appends the application display name, when one was
    // set, to every window title. The application must leave it unset: then
    // it follows the application name, whatever that is.
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Lumara"));
    // Setting the name and reading the display name back shows that no display name was set. The
    // name is restored to Lumara before the check, so a failure does not leave the probe name for
    // later tests.
    QCoreApplication::setApplicationName(QStringLiteral("caption probe"));
    const QString displayName = QGuiApplication::applicationDisplayName();
    QCoreApplication::setApplicationName(QStringLiteral("Lumara"));
    QCOMPARE(displayName, QStringLiteral("caption probe"));

    // The shown windows carry exactly their own captions.
    Document doc;
    TWebForm form(doc, StartupInfo{});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowHandle()->title(), QStringLiteral("Lumara 5.7"));

    QString boxTitle;
    // Fires inside the modal message box's own event loop. It reads the box's native window title,
    // falling back to the widget title, and accepts the box so Message returns.
    QTimer::singleShot(0, [&boxTitle] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        boxTitle = box->windowHandle() ? box->windowHandle()->title() : box->windowTitle();
        box->accept();
    });
    // The real message-box implementation rather than the scripted one, so the caption read is the
    // toolkit's.
    QtDialogs real;
    real.Message(QStringLiteral("caption"), BoxKind::Information, BoxButtons::OK);
    QCOMPARE(boxTitle, QStringLiteral("Lumara"));
}

// A hand-written main builds the program's own LumaraApplication before running the tests, so the
// exception and caption tests see its behaviour; QTEST_MAIN would create a plain application
// instead.
int main(int argc, char** argv) {
    LumaraApplication app(argc, argv);
    SpineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ui_spine.moc"
