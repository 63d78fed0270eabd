// The Colors menu's tone commands in the main window, with the image-operation
// frame around them: the display question, backup and Undo, the filter dialog
// (driven through its test hook), the recorded batch lines and the offer to
// go back to 256 colours.
#include "ScriptedDialogs.h"
#include "WindowSession.h"
#include "app/ui/TWebForm.h"
#include "codecs/model/Exceptions.h"
#include "document/ImageWriter.h"
#include "gui/Dialogs.h"
#include "processing/dialogs/ui/TFXdlg.h"
#include "processing/dialogs/ui/TXScrlDlg.h"
#include "processing/lut/PointOperations.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using namespace lumara;
using lumara::testing::DriveFilterDialog;
using lumara::testing::FilterScript;
using lumara::testing::Session;

namespace {

// A small picture with every kind of level: a gradient with some colour.
Bitmap Sample(int w, int h) {
    // Channel 0 ramps from 0 at x = 0 to 255 at x = w-1 (for w = 120, x = 119 gives 255); channel
    // 1 does the same along y. Channel 2 is (x+y)*97 mod 256, for example 194 at x = 1, y = 1,
    // which spreads the values so tone maps change every channel.
    Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = b.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = uint8_t((x * 255) / (w - 1));
            p[1] = uint8_t((y * 255) / (h - 1));
            p[2] = uint8_t(((x + y) * 97) % 256);
        }
    }
    return b;
}

// Compares size and depth, then only the first Width*Depth/8 bytes of each scan line, so any
// padding at the end of a row is ignored. A 120-pixel row at 24 bits compares 360 bytes.
bool SamePixels(const Bitmap& a, const Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Depth() != b.Depth()) return false;
    const size_t row = size_t(a.Width()) * size_t(a.Depth()) / 8;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), row) != 0) return false;
    return true;
}

// Finds a menu action by object name, e.g. "mnuColors_" + "_Negative"; a missing item gives
// nullptr, which menuHoldsEveryToneCommand reports by name.
QAction* MenuItem(TWebForm& form, const QString& name) {
    return form.findChild<QAction*>(name);
}

} // namespace

class ColorsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanup();
    void menuHoldsEveryToneCommand();
    void negativeTwiceAndUndo();
    void commandsWithoutDialogRecordTheirLine_data();
    void commandsWithoutDialogRecordTheirLine();
    void gammaFromTheMenuEqualsTheCommandLineTool();
    void cancelAfterTestLeavesTheImageAsItWas();
    void dialogOpensWithTheMeasuredStartingValues();
    void limitRecordsItsOwnLine();
    void failedBackupLeavesTheImageAndSaysWhy();
    void eightBitDisplayAsksAndIgnoreSilences();
    void eightBitDisplayNoStopsTheCommand();
    void autoConvertReducesTo236Colours();

  private:
    // Path inside the temporary folder, which lives for the whole run, so the inputs made in
    // initTestCase stay there for every test.
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir_;
};

// Runs once before all tests. It points XDG_RUNTIME_DIR at the temporary folder and writes the two
// inputs: a lossless PNG for exact pixel checks and a JPEG for the command-line comparison.
void ColorsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    WriteImageFile(Sample(120, 90), file("sample.png").toStdString(), stPng);
    WriteImageFile(Sample(320, 240), file("photo.jpg").toStdString(), stJpegColor);
}

void ColorsTest::cleanup() {}

void ColorsTest::menuHoldsEveryToneCommand() {
    Session s;
    // Every tone command must exist as an action named "mnuColors_" plus one of these suffixes.
    const QStringList names = {"Gamma_Global",
                               "Gamma_RGB",
                               "Gamma_Supress",
                               "Gamma_Saturation",
                               "Brightness_Global",
                               "Brightness_RGB",
                               "Brightness_Shift",
                               "Brightness_Zero",
                               "Contrast_Global",
                               "Contrast_RGB",
                               "Contrast_Supress",
                               "Contrast_UnWash",
                               "Contrast_UnCook",
                               "Contrast_Attenuate",
                               "Enhance_Global",
                               "Enhance_Lighting",
                               "Enhance_Shadows",
                               "Enhance_Highlights",
                               "Enhance_Saturation",
                               "Parametric EQ_All channels",
                               "Parametric EQ_Red channel",
                               "Parametric EQ_Green channel",
                               "Parametric EQ_Blue channel",
                               "Limit_All channels",
                               "Limit_Red channel",
                               "Limit_Green channel",
                               "Limit_Blue channel",
                               "Map_Zero",
                               "Map_Center",
                               "_Negative"};
    for (const QString& n : names)
        QVERIFY2(MenuItem(s.form, QStringLiteral("mnuColors_") + n), qPrintable(n));
}

void ColorsTest::negativeTwiceAndUndo() {
    Session s(file("sample.png"));
    // Depth is set to 24 before before is copied, so the comparisons use the same 24-bit pixels
    // the command works on.
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    QVERIFY(!s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());

    MenuItem(s.form, QStringLiteral("mnuColors__Negative"))->trigger();
    QVERIFY(s.doc.state.ImageModified);
    QVERIFY(s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());
    // Negative flips every bit of the 24-bit colour, checked at two opposite corners.
    QCOMPARE(s.doc.surface.PixelColor(0, 0), 0xFFFFFFu ^ before.PixelColor(0, 0));
    QCOMPARE(s.doc.surface.PixelColor(119, 89), 0xFFFFFFu ^ before.PixelColor(119, 89));

    s.form.mnuUndoClick();
    QVERIFY(SamePixels(s.doc.surface, before));
    QVERIFY(!s.doc.state.ImageModified);
    QVERIFY(!s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());
    QVERIFY(s.dialogs.asked.empty());
}

// Each row pairs a menu item that opens no dialog with the single batch line it must record.
void ColorsTest::commandsWithoutDialogRecordTheirLine_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("line");
    QTest::newRow("unwash") << "Contrast_UnWash"
                            << "UNWASH";
    QTest::newRow("uncook") << "Contrast_UnCook"
                            << "UNCOOK";
    QTest::newRow("attenuate") << "Contrast_Attenuate"
                               << "ATTENUATE";
    QTest::newRow("map zero") << "Map_Zero"
                              << "ZEROMAP";
    QTest::newRow("map center") << "Map_Center"
                                << "CENTER";
    QTest::newRow("negative") << "_Negative"
                              << "NEGATIVE";
}

void ColorsTest::commandsWithoutDialogRecordTheirLine() {
    QFETCH(QString, item);
    QFETCH(QString, line);
    Session s(file("sample.png"));

    // Not recording: nothing is kept.
    MenuItem(s.form, QStringLiteral("mnuColors_") + item)->trigger();
    QVERIFY(s.doc.RecordedBatch.empty());

    // Recording: exactly its line, and the same pixels the batch line gives.
    s.form.mnuUndoClick();
    Bitmap expected = s.doc.surface;
    expected.SetDepth(24);
    ChannelMaps maps;
    Histograms hist;
    OperationValues values{};
    // The expected result comes from running the batch operation itself, found by its line, on a
    // 24-bit copy with empty maps and histograms.
    FindOperation(line.toStdString())->run(expected, maps, hist, values);
    // Recording is switched on only now, so the only line in RecordedBatch is the one from the
    // second trigger.
    s.doc.state.BatchRecording = true;
    MenuItem(s.form, QStringLiteral("mnuColors_") + item)->trigger();
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{line.toStdString()});
    QVERIFY(SamePixels(s.doc.surface, expected));
}

void ColorsTest::gammaFromTheMenuEqualsTheCommandLineTool() {
    Session s(file("photo.jpg"));
    s.doc.state.BatchRecording = true;

    FilterScript script;
    // The script sets all three sliders to 150; the dialog must have opened at 100 each and record
    // "GAMMA=150,150,150".
    script.sliders = 3;
    script.positions = {150, 150, 150};
    DriveFilterDialog(script);
    MenuItem(s.form, QStringLiteral("mnuColors_Gamma_RGB"))->trigger();
    QCOMPARE(script.title, QStringLiteral("Adjust Gamma (1/100)"));
    QCOMPARE(script.opened, (std::array<int, 3>{100, 100, 100}));
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{"GAMMA=150,150,150"});
    QVERIFY(s.doc.state.ImageModified);

    QProcess cli;
    // The command-line tool applies the same line to the same JPEG. Every pixel must then match
    // the menu result, with the top byte of QImage::pixel masked off.
    cli.start(QStringLiteral(LUMARA_CLI_PATH),
              {QStringLiteral("apply"), file("photo.jpg"), file("cli.png"),
               QStringLiteral("GAMMA=150,150,150")});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QImage fromCli(file("cli.png"));
    QCOMPARE(fromCli.width(), s.doc.surface.Width());
    QCOMPARE(fromCli.height(), s.doc.surface.Height());
    for (int y = 0; y < fromCli.height(); ++y)
        for (int x = 0; x < fromCli.width(); ++x)
            if ((fromCli.pixel(x, y) & 0xFFFFFFu) != s.doc.surface.PixelColor(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
}

void ColorsTest::cancelAfterTestLeavesTheImageAsItWas() {
    Session s(file("sample.png"));
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    s.doc.state.BatchRecording = true;

    FilterScript script;
    script.sliders = 1;
    script.positions = {90};
    // apply = false cancels the dialog after the slider is moved, so the test preview must be
    // undone. No pixel, flag, Undo state or batch line may change.
    script.apply = false;
    DriveFilterDialog(script);
    MenuItem(s.form, QStringLiteral("mnuColors_Brightness_Global"))->trigger();
    QCOMPARE(script.title, QStringLiteral("Adjust Brightness"));
    QVERIFY(SamePixels(s.doc.surface, before));
    QVERIFY(!s.doc.state.ImageModified);
    QVERIFY(!s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());
    QVERIFY(s.doc.RecordedBatch.empty());
}

void ColorsTest::dialogOpensWithTheMeasuredStartingValues() {
    Session s;
    // Red never below 20, green from 0, blue never below 64: Zero starts at -20, 0, -64.
    Bitmap b(64, 64, 24);
    for (int y = 0; y < 64; ++y) {
        uint8_t* p = b.ScanLine(y);
        for (int x = 0; x < 64; ++x, p += 3) {
            p[2] = uint8_t(20 + x);
            p[1] = uint8_t(x * 2);
            p[0] = uint8_t(64 + y);
        }
    }
    WriteImageFile(b, file("levels.bmp").toStdString(), stBmp);
    s.Open(file("levels.bmp"));

    FilterScript script;
    script.apply = false;
    DriveFilterDialog(script);
    MenuItem(s.form, QStringLiteral("mnuColors_Brightness_Zero"))->trigger();
    QCOMPARE(script.title, QStringLiteral("Adjust Brightness (by Shifting)"));
    QCOMPARE(script.opened, (std::array<int, 3>{-20, 0, -64}));
}

void ColorsTest::limitRecordsItsOwnLine() {
    Session s(file("sample.png"));
    s.doc.state.BatchRecording = true;
    FilterScript script;
    script.sliders = 3;
    // The three Limit values are recorded in order, under a line name that carries the red
    // channel.
    script.positions = {16, 100, 240};
    DriveFilterDialog(script);
    MenuItem(s.form, QStringLiteral("mnuColors_Limit_Red channel"))->trigger();
    QCOMPARE(script.title, QStringLiteral("Limit Intensities (Red)"));
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{"LIMIT_RED=16,100,240"});
}

void ColorsTest::failedBackupLeavesTheImageAndSaysWhy() {
    Session s(file("sample.png"));
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    // One byte under the image size makes the backup fail, so the command must stop before
    // touching the image. The limit is lifted right after the trigger, since this test class's
    // cleanup does nothing.
    Bitmap::SetAllocationLimitForTesting(before.ImageSize() - 1);
    MenuItem(s.form, QStringLiteral("mnuColors__Negative"))->trigger();
    Bitmap::SetAllocationLimitForTesting(0);
    QVERIFY(SamePixels(s.doc.surface, before));
    QVERIFY(!s.doc.state.ImageModified);
    QVERIFY(!s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());
    QCOMPARE(s.dialogs.asked.size(), size_t(1));
    QCOMPARE(s.dialogs.asked[0].text, QStringLiteral("Insufficient memory; backup failed."));
}

void ColorsTest::eightBitDisplayAsksAndIgnoreSilences() {
    Session s(file("sample.png"));
    s.doc.state.DisplayBitsPerPixel = 8;
    // Ignore answers the display warning and also lets the edit go on; the second answer, No,
    // turns down the offer to convert to 256 colours.
    s.dialogs.messageAnswers = {BoxResult::Ignore, BoxResult::No};
    MenuItem(s.form, QStringLiteral("mnuColors_Contrast_UnWash"))->trigger();
    QCOMPARE(s.dialogs.asked.size(), size_t(2));
    QCOMPARE(s.dialogs.asked[0].text,
             QStringLiteral("256 color displays cannot show subtle changes.\n"
                            "True color video mode is highly recommended.\n"
                            "Continue anyway?  [Ignore] avoids this message."));
    QCOMPARE(s.dialogs.asked[0].buttons, BoxButtons::YesNoIgnore);
    QCOMPARE(s.dialogs.asked[0].kind, BoxKind::Information);
    // The edit went ahead and then offered 256 colours (answered No).
    QVERIFY(s.doc.state.ImageModified);
    QCOMPARE(s.dialogs.asked[1].text, QStringLiteral("Convert to 256 colors?"));
    QCOMPARE(s.doc.state.ImageBitsPerPixel, 24);

    // Silenced for the rest of the run: only the conversion offer again.
    s.dialogs.asked.clear();
    // After Ignore the warning is not asked again, so only the conversion offer is scripted.
    s.dialogs.messageAnswers = {BoxResult::No};
    MenuItem(s.form, QStringLiteral("mnuColors_Contrast_UnCook"))->trigger();
    QCOMPARE(s.dialogs.asked.size(), size_t(1));
    QCOMPARE(s.dialogs.asked[0].text, QStringLiteral("Convert to 256 colors?"));
}

void ColorsTest::eightBitDisplayNoStopsTheCommand() {
    Session s(file("sample.png"));
    s.doc.state.DisplayBitsPerPixel = 8;
    const Bitmap before = s.doc.surface;
    // Answering No to the warning stops the command before any backup or change.
    s.dialogs.messageAnswers = {BoxResult::No};
    MenuItem(s.form, QStringLiteral("mnuColors__Negative"))->trigger();
    QVERIFY(SamePixels(s.doc.surface, before));
    QVERIFY(!s.doc.state.ImageModified);
    QVERIFY(!s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());
}

void ColorsTest::autoConvertReducesTo236Colours() {
    Session s(file("sample.png"));
    s.doc.state.DisplayBitsPerPixel = 8;
    // With the warning silenced, the only message is the conversion offer, answered Yes. The
    // reduction-method dialog is then driven and accepted at its opening position.
    s.form.SvgaWarningSilenced = true;
    s.dialogs.messageAnswers = {BoxResult::Yes};
    int methodOpenedAt = -1;
    QString methodTitle;
    s.dialogs.Drive<TXScrlDlg>("TXScrlDlg", [&](TXScrlDlg& dlg) {
        methodOpenedAt = dlg.Position();
        methodTitle = dlg.windowTitle();
        dlg.accept();
    });
    MenuItem(s.form, QStringLiteral("mnuColors_Contrast_Attenuate"))->trigger();
    QCOMPARE(methodTitle, QStringLiteral("Select Color reduction method"));
    QCOMPARE(methodOpenedAt, 3); // "Optimal"
    QCOMPARE(s.doc.state.ImageBitsPerPixel, 8);
    // Both the palette and the set of distinct pixel colours must stay within 236.
    QVERIFY(s.doc.surface.palette.size() <= 236);
    std::set<uint32_t> colours;
    for (int y = 0; y < s.doc.surface.Height(); ++y)
        for (int x = 0; x < s.doc.surface.Width(); ++x)
            colours.insert(s.doc.surface.PixelColor(x, y));
    QVERIFY(colours.size() <= 236);
    QVERIFY(s.doc.state.ImageModified);
    // Panel 2's description must show the new depth after the reduction.
    QVERIFY(s.form.StatusPanel[2]->text().endsWith(QStringLiteral("(8) ddb")));
}

QTEST_MAIN(ColorsTest)
#include "test_ui_colors.moc"
