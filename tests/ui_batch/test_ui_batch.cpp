// The batch editor and Perform in the window, offscreen: the golden cases
// give the same pixels as `lumara-cli run`; a user's session (record Gamma
// and Unsharp mask, save the script, walk a folder with NEXT and SAVE, stop
// with Esc, undo the run); the faults a run must not have.
#include "BatchCases.h"
#include "ScriptedDialogs.h"
#include "WindowSession.h"
#include "app/ui/TWebForm.h"
#include "batch/engine/ui/TBatchEditor.h"
#include "document/ImageWriter.h"
#include "document/Loader.h"
#include "document/ui/SaveCommands.h"
#include "processing/lut/PointOperations.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace lumara;
using lumara::testing::DriveFilterDialog;
using lumara::testing::FilterScript;
using lumara::testing::Session;

namespace {

Bitmap Sample(int w, int h, int seed) {
    Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x * 255 / w + seed * 40);
            p[1] = uint8_t(y * 255 / h);
            p[2] = uint8_t(100 + (x * y + seed) % 90);
        }
    return b;
}

Bitmap ReadBack(const std::string& path) {
    Document doc;
    TLoader loader(doc);
    doc.state.CurrentFile = path;
    LoadSettings settings;
    settings.AutoReduce = false;
    settings.FastRefresh = false;
    if (loader.OpenByType(settings) != prImage || !loader.Decode(settings)) return {};
    doc.Ensure24();
    return doc.surface;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::string error;
    std::vector<std::string> lines;
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return lines;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        lines.push_back(line.toStdString());
    }
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Runs what once the next run has started (at its first letting messages run).
void DuringRun(TWebForm& form, std::function<void()> what) {
    auto* timer = new QTimer(&form);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, &form, [timer, &form, what] {
        if (!form.doc.state.BatchRunning) return;
        timer->stop();
        timer->deleteLater();
        what();
    });
    timer->start();
}

bool Asked(const ScriptedDialogs& d, const QString& start) {
    for (const auto& a : d.asked)
        if (a.text.startsWith(start)) return true;
    return false;
}

} // namespace

class BatchTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void goldenCasesGiveTheSamePixelsAsTheCommandLineTool();
    void menuItemsAndKeys();
    void userRecordsSavesWalksStopsAndUndoes();
    void cancelledBatchSaveAsksAgain();
    void failedOpenKeepsTheMemo();
    void performIsRefusedWhileARunIsActive();
    void leftOutLinesAreListedOnce();

  private:
    std::string file(const std::string& name) const {
        return dir_.path().toStdString() + "/" + name;
    }
    QTemporaryDir dir_;
};

void BatchTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toUtf8());
    for (int i = 0; i < 3; ++i)
        WriteImageFile(Sample(40, 30, i), file("walk" + std::to_string(i) + ".png"), stPng);
}

void BatchTest::goldenCasesGiveTheSamePixelsAsTheCommandLineTool() {
    const auto cases = batch_cases::All(LUMARA_BATCH_CASES_DIR);
    QVERIFY(cases.size() >= 5);
    for (const auto& c : cases) {
        Session s(QString::fromStdString(c.input.string()));
        s.form.mnuBatchEditorClick();
        s.form.BatchEditor->SetLines(ReadLines(c.script.string()));
        s.form.Action(QStringLiteral("mnuPerformBatch1"))->trigger();
        Bitmap viaWindow = s.doc.surface;
        viaWindow.SetDepth(24);
        const Bitmap expected = ReadBack(c.expected.string());
        QVERIFY2(!expected.Empty(), c.name.c_str());
        QVERIFY2(viaWindow.SamePixels(expected), c.name.c_str());

        const std::filesystem::path out = file("cli-" + c.name);
        QCOMPARE(batch_cases::RunCli(LUMARA_CLI_PATH, c, out), 0);
        const Bitmap viaCli = ReadBack((out / (c.input.stem().string() + ".png")).string());
        QVERIFY2(viaCli.SamePixels(viaWindow), c.name.c_str());
    }
}

void BatchTest::menuItemsAndKeys() {
    Session s;
    QAction* editor = s.form.Action(QStringLiteral("mnuBatchEditor"));
    QAction* perform = s.form.Action(QStringLiteral("mnuPerformBatch1"));
    QVERIFY(editor && perform);
    QCOMPARE(editor->text(), QStringLiteral("&Editor"));
    QCOMPARE(perform->text(), QStringLiteral("&Perform"));
    QVERIFY(editor->shortcuts().contains(QKeySequence(Qt::ALT | Qt::Key_B)));
    QVERIFY(perform->shortcuts().contains(QKeySequence(Qt::Key_F9)));
    // F9 before the editor was ever opened does nothing.
    perform->trigger();
    QVERIFY(!s.form.BatchEditor);
    QVERIFY(!s.doc.state.BatchRecording);
    editor->trigger();
    QVERIFY(s.form.BatchEditor && s.form.BatchEditor->isVisible());
    QVERIFY(s.doc.state.BatchRecording);
    QCOMPARE(s.form.BatchEditor->windowTitle(), QStringLiteral("Batch Editor"));
    // Close only hides it; the lines stay and recording goes on.
    s.form.BatchEditor->SetLines({"NEGATIVE"});
    s.form.BatchEditor->mnuCloseBClick();
    QVERIFY(!s.form.BatchEditor->isVisible());
    QVERIFY(s.doc.state.BatchRecording);
    editor->trigger();
    QCOMPARE(s.form.BatchEditor->Lines(), std::vector<std::string>{"NEGATIVE"});
    // The rectangle goes to the settings.
    s.form.BatchEditor->setGeometry(30, 40, 300, 200);
    const TRect* bounds = s.form.BatchEditorBounds();
    QVERIFY(bounds);
    QCOMPARE(bounds->Width(), 300);
    QCOMPARE(bounds->Height(), 200);
}

void BatchTest::userRecordsSavesWalksStopsAndUndoes() {
    Session s(QString::fromStdString(file("walk0.png")));
    s.form.Action(QStringLiteral("mnuBatchEditor"))->trigger();
    TBatchEditor& editor = *s.form.BatchEditor;

    // Record Gamma and Unsharp mask, applied from the main window.
    FilterScript gamma;
    gamma.sliders = 3;
    gamma.positions = {120, 110, 100};
    DriveFilterDialog(gamma);
    s.form.Action(QStringLiteral("mnuColors_Gamma_RGB"))->trigger();
    FilterScript unsharp;
    unsharp.sliders = 2;
    unsharp.positions = {100, 50, 0};
    DriveFilterDialog(unsharp);
    s.form.Action(QStringLiteral("mnuUnsharpMask1"))->trigger();
    QCOMPARE(editor.Lines(), (std::vector<std::string>{"GAMMA=120,110,100", "UNSHARPMASK=100,50"}));

    // Save the script.
    s.dialogs.fileAnswers.push_back({QString::fromStdString(file("sharpen"))});
    editor.mnuSaveBClick();
    QCOMPARE(s.dialogs.fileRequests.back().caption, QStringLiteral("Save Batch Commands"));
    QCOMPARE(ReadLines(file("sharpen.bip")), editor.Lines());
    QCOMPARE(editor.windowTitle(), QStringLiteral("Batch Editor - sharpen.bip"));

    // Open the folder's pictures; the walk starts on the first.
    s.doc.state.ImageModified = false;
    for (int i = 0; i < 3; ++i)
        s.Open(QString::fromStdString(file("walk" + std::to_string(i) + ".png")));
    s.form.History.Select(0);
    s.Open(QString::fromStdString(file("walk0.png")));
    const int listed = s.form.History.Count();
    // The walk's script: the next picture, Gamma, Unsharp mask, SAVE. The
    // first SAVE asks for the folder and type; later ones write beside the source.
    editor.SetLines({"NEXT", "GAMMA=120,110,100", "UNSHARPMASK=100,50", "SAVE=_s"});
    s.dialogs.filterAnswers.push_back(QStringLiteral("BMP"));
    s.dialogs.fileAnswers.push_back({QString::fromStdString(file("walk1_s.bmp"))});
    s.form.Action(QStringLiteral("mnuPerformBatch1"))->trigger();
    QVERIFY(QFile::exists(QString::fromStdString(file("walk1_s.bmp"))));
    QCOMPARE(s.doc.state.CurrentFile, file("walk1.png"));
    const size_t dialogs = s.dialogs.fileRequests.size();
    s.form.Action(QStringLiteral("mnuPerformBatch1"))->trigger();
    QCOMPARE(s.dialogs.fileRequests.size(), dialogs);
    QVERIFY(QFile::exists(QString::fromStdString(file("walk2_s.bmp"))));
    // Batch saves leave the list it walks alone.
    QCOMPARE(s.form.History.Count(), listed);
    QCOMPARE(s.doc.state.CurrentFile, file("walk2.png"));

    // The output equals the lines performed on the input.
    {
        Document direct;
        TLoader loader(direct);
        direct.state.CurrentFile = file("walk2.png");
        QVERIFY(loader.OpenByType(LoadSettings{}) == prImage && loader.Decode(LoadSettings{}));
        direct.Ensure24();
        Bitmap saved = ReadBack(file("walk2_s.bmp"));
        Bitmap onScreen = s.doc.surface;
        QVERIFY(saved.SamePixels(onScreen));
        QVERIFY(!saved.SamePixels(direct.surface));
    }

    // Esc stops the run before its next line.
    const Bitmap beforeStop = s.doc.surface;
    const std::string fileBeforeStop = s.doc.state.CurrentFile;
    DuringRun(s.form, [&s] { QTest::keyClick(&s.form, Qt::Key_Escape); });
    s.form.Action(QStringLiteral("mnuPerformBatch1"))->trigger();
    QCOMPARE(s.doc.state.CurrentFile, fileBeforeStop);
    QVERIFY(s.doc.surface.SamePixels(beforeStop));
    QVERIFY(!s.form.saveCommands->BatchSaveMark);
    QVERIFY(!s.doc.state.BatchRunning);

    // Undo takes back the whole run.
    editor.SetLines({"GAMMA=150,150,150", "NEGATIVE", "MOSAIC=3"});
    const Bitmap beforeRun = s.doc.surface;
    s.form.Action(QStringLiteral("mnuPerformBatch1"))->trigger();
    QVERIFY(!s.doc.surface.SamePixels(beforeRun));
    QVERIFY(s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());
    s.form.Action(QStringLiteral("mnuUndo"))->trigger();
    QVERIFY(s.doc.surface.SamePixels(beforeRun));
    // While a script is performed, no lines are recorded.
    QCOMPARE(s.doc.RecordedBatch.size(), size_t(0));
    QCOMPARE(editor.Lines().size(), size_t(3));
}

void BatchTest::cancelledBatchSaveAsksAgain() {
    Session s(QString::fromStdString(file("walk0.png")));
    s.form.mnuBatchEditorClick();
    s.form.BatchEditor->SetLines({"NEGATIVE", "SAVE=_c"});
    s.form.saveCommands->LastType = stBmp;
    s.form.saveCommands->BatchSaveMark = false;
    // Cancel: nothing written and the mark stays unset.
    s.dialogs.fileAnswers.push_back({});
    s.form.Action(QStringLiteral("mnuPerformBatch1"))->trigger();
    QVERIFY(!s.form.saveCommands->BatchSaveMark);
    QVERIFY(!QFile::exists(QString::fromStdString(file("walk0_c.bmp"))));
    // So the next run asks again instead of writing silently.
    const size_t asked = s.dialogs.fileRequests.size();
    s.dialogs.fileAnswers.push_back({});
    s.form.Action(QStringLiteral("mnuPerformBatch1"))->trigger();
    QCOMPARE(s.dialogs.fileRequests.size(), asked + 1);
    // A suffix that names a folder never reaches the file system.
    s.form.BatchEditor->SetLines({"SAVE=/../escape"});
    s.form.saveCommands->BatchSaveMark = true;
    s.form.Action(QStringLiteral("mnuPerformBatch1"))->trigger();
    QVERIFY(Asked(s.dialogs, QStringLiteral("Lines that failed:\nline 1: SAVE: the suffix may "
                                            "not name a folder")));
}

void BatchTest::failedOpenKeepsTheMemo() {
    Session s;
    s.form.mnuBatchEditorClick();
    s.form.BatchEditor->SetLines({"GAMMA=120,110,100"});
    s.dialogs.fileAnswers.push_back({QString::fromStdString(file("missing.bip"))});
    s.form.BatchEditor->mnuOpenBClick();
    QCOMPARE(s.dialogs.fileRequests.back().caption, QStringLiteral("Open Batch Commands"));
    QCOMPARE(s.form.BatchEditor->Lines(), std::vector<std::string>{"GAMMA=120,110,100"});
    QVERIFY(Asked(s.dialogs, QStringLiteral("missing.bip: cannot read the script")));
    // A script that can be read replaces the lines.
    s.dialogs.fileAnswers.push_back({QString::fromStdString(file("sharpen.bip"))});
    QFile f(QString::fromStdString(file("other.bip")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("NEGATIVE\r\nMOSAIC=4\r\n");
    f.close();
    QVERIFY(s.form.BatchEditor->OpenScript(f.fileName()));
    QCOMPARE(s.form.BatchEditor->Lines(), (std::vector<std::string>{"NEGATIVE", "MOSAIC=4"}));
    // A save that cannot be written says "Save aborted." and keeps the file there.
    QVERIFY(!s.form.BatchEditor->SaveScript(QString::fromStdString(file("no/such/folder.bip"))));
    QVERIFY(Asked(s.dialogs, QStringLiteral("Save aborted.")));
}

void BatchTest::performIsRefusedWhileARunIsActive() {
    Session s(QString::fromStdString(file("walk0.png")));
    s.form.mnuBatchEditorClick();
    s.form.BatchEditor->SetLines({"NEGATIVE"});
    // A run lets messages run: F9 pressed meanwhile must not start another.
    bool commandsOffDuring = false;
    bool nestedRan = false;
    DuringRun(s.form, [&] {
        commandsOffDuring = !s.form.Action(QStringLiteral("mnuOpen"))->isEnabled() &&
                            !s.form.Action(QStringLiteral("mnuPerformBatch1"))->isEnabled();
        const Bitmap before = s.doc.surface;
        s.form.PerformBatch();
        nestedRan = !s.doc.surface.SamePixels(before);
    });
    const Bitmap original = s.doc.surface;
    s.form.Action(QStringLiteral("mnuPerformBatch1"))->trigger();
    QVERIFY(commandsOffDuring);
    QVERIFY(!nestedRan);
    QVERIFY(s.form.Action(QStringLiteral("mnuOpen"))->isEnabled());
    // One NEGATIVE: the negative of the original, not the original again.
    Bitmap negative = original;
    ApplyNegative(negative);
    QVERIFY(s.doc.surface.SamePixels(negative));
}

void BatchTest::leftOutLinesAreListedOnce() {
    Session s(QString::fromStdString(file("walk0.png")));
    s.form.mnuBatchEditorClick();
    s.form.BatchEditor->SetLines({"FROBNICATE", "NEGATIVE", "BRIGHTNESS=200,0,0"});
    const size_t before = s.dialogs.asked.size();
    s.form.Action(QStringLiteral("mnuPerformBatch1"))->trigger();
    QCOMPARE(s.dialogs.asked.size(), before + 1);
    QCOMPARE(s.dialogs.asked.back().text,
             QStringLiteral("Lines not performed:\nline 1: unknown keyword: FROBNICATE\n"
                            "line 3: value out of range: BRIGHTNESS=200,0,0"));
}

QTEST_MAIN(BatchTest)
#include "test_ui_batch.moc"
