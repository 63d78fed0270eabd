// The geometry commands of the Image and Edit menus in the main window: their
// dialogs driven through the test hooks, Undo, the recorded batch lines, the
// refusals, and the same pixels as `lumara-cli apply` performing those lines.
#include "ScriptedDialogs.h"
#include "app/ui/TWebForm.h"
#include "codecs/imglib/ImgLib.h"
#include "document/ImageWriter.h"
#include "gui/Dialogs.h"
#include "processing/dialogs/ui/TFXdlg.h"
#include "processing/dialogs/ui/TXScrlDlg.h"
#include "processing/geometry/ui/TResizeForm.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace lumara;

namespace {

// Builds a 120 x 90 test picture: the first byte is a horizontal ramp and the second a vertical
// ramp. The third byte, ((x + y) * 97) % 256, varies between neighbouring pixels, so flips,
// rotations and resizes all show. For example, (1, 1) gives 194.
Bitmap Sample(int w, int h) {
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

// A white scan with a dark mark from (30, 20) to (69, 44) inclusive.
Bitmap Scan() {
    // The mark's pixels carry their own x and y in the first two bytes, so each one is distinct
    // and dark (below 70), which lets the trim test check its corners by position.
    Bitmap b(120, 90, 24);
    b.Fill(0xFFFFFF);
    for (int y = 20; y < 45; ++y)
        for (int x = 30; x < 70; ++x) {
            uint8_t* p = b.ScanLine(y) + x * 3;
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 40;
        }
    return b;
}

// The members are built in the order they are declared, so dialogs and doc exist before form is
// made from doc. The constructor activates the form, so every Session starts with it activated.
struct Session {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form{doc, StartupInfo{}};

    Session() { form.FormActivate(); }
    explicit Session(const QString& path) : Session() { Open(path); }
    // Queues the path as the answer to the file dialog and then triggers Open. A failing QVERIFY
    // here returns only from Open, so the calling test carries on even though it is marked as
    // failed.
    void Open(const QString& path) {
        dialogs.fileAnswers.push_back({path});
        form.Action(QStringLiteral("mnuOpen"))->trigger();
        QVERIFY(doc.state.ImageLoaded);
    }
    // A missing action fails the test with its id.
    void Run(const char* id) {
        QAction* a = form.Action(QString::fromUtf8(id));
        QVERIFY2(a, id);
        a->trigger();
    }
};

// The picture `lumara-cli apply` makes of input with line, or an empty image.
QImage FromCli(const QString& input, const QString& output, const QString& line) {
    // Returns a null image if the tool runs longer than 60 seconds or exits with a nonzero code.
    // SameAsCli then fails on the size, because a null image has width 0.
    QProcess cli;
    cli.start(QStringLiteral(LUMARA_CLI_PATH), {QStringLiteral("apply"), input, output, line});
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0) return {};
    return QImage(output);
}

// Sizes must match. After that, each pixel is compared with the alpha byte masked off, and the
// comparison stops at the first difference.
bool SameAsCli(const Bitmap& b, const QImage& fromCli) {
    if (fromCli.width() != b.Width() || fromCli.height() != b.Height()) return false;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if ((fromCli.pixel(x, y) & 0xFFFFFFu) != b.PixelColor(x, y)) return false;
    return true;
}

} // namespace

class GeometryTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void menuHoldsEveryGeometryCommand();
    void menuEqualsTheCommandLineTool_data();
    void menuEqualsTheCommandLineTool();
    void flipsAndUndo();
    void fineRotationOfAWholeTurnRecordsNothing();
    void resampleBelowSixteenDoesNothing();
    void refusedResizeChangesNothing();
    void trimCropsTheScanToItsContent();
    void trimOfABlankPictureChangesNothing();
    void textMarkCancelChangesNothing();
    void resizeFormKeepsTheAspect();

  private:
    // Joins a name to the temporary directory, which lives as long as the test object.
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir_;
};

void GeometryTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    // Writes the two pictures once; every test opens one of them in a fresh Session.
    WriteImageFile(Sample(120, 90), file("sample.png").toStdString(), stPng);
    WriteImageFile(Scan(), file("scan.png").toStdString(), stPng);
}

void GeometryTest::menuHoldsEveryGeometryCommand() {
    Session s;
    // Checks only that each action exists, not its text or its menu.
    for (const char* id :
         {"mnuGeoFlipVertical", "mnuGeoFlipHorizontal", "mnuGeoRotate90", "mnuGeoRotate270",
          "mnuGeoRotateNormal", "mnuGeoRotateFine", "mnuGeoResize", "mnuGeoResample",
          "mnuGeoMosaic", "mnuGeoBorder", "mnuGeoTextMarkTopLeft", "mnuGeoTextMarkTopRight",
          "mnuGeoTextMarkBottomLeft", "mnuGeoTextMarkBottomRight", "mnuGeoTrim"})
        QVERIFY2(s.form.Action(QString::fromUtf8(id)), id);
}

// Each command, driven as a user would, records its line; the command-line
// tool performing that line gives the same pixels.
void GeometryTest::menuEqualsTheCommandLineTool_data() {
    // item is the action to trigger, and line is the single batch line it must record, which is
    // also the line given to the command-line tool.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("line");
    QTest::newRow("rotate 90") << "mnuGeoRotate90"
                               << "ROTATE=90";
    QTest::newRow("rotate 270") << "mnuGeoRotate270"
                                << "ROTATE=270";
    QTest::newRow("rotate normal 45") << "mnuGeoRotateNormal"
                                      << "ROTATE=45";
    QTest::newRow("resize") << "mnuGeoResize"
                            << "RESIZE=60,45";
    QTest::newRow("resample") << "mnuGeoResample"
                              << "RESAMPLE=250,20";
    QTest::newRow("mosaic") << "mnuGeoMosaic"
                            << "MOSAIC=5";
    QTest::newRow("border") << "mnuGeoBorder"
                            << "BORDER=16711680,3,9";
    QTest::newRow("text mark") << "mnuGeoTextMarkBottomRight"
                               << "TEXTMARK_BOTTOMRIGHT=(c) 2000 My Studio";
}

void GeometryTest::menuEqualsTheCommandLineTool() {
    QFETCH(QString, item);
    QFETCH(QString, line);
    Session s(file("sample.png"));
    s.doc.state.BatchRecording = true;
    // Drivers for all three dialog classes and the text answer are registered before the trigger;
    // a command uses only the ones for the dialogs it opens. Preset button 1 gives the 45 degrees
    // in the rotate-normal row.
    s.dialogs.Drive<TXScrlDlg>("TXScrlDlg", [](TXScrlDlg& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Rotate image (deg.)"));
        d.PresetButtons[1]->click(); // a = 30, b = 45
    });
    // Border: pure red packs as 255 * 65536 = 16711680, followed by 3 and 9. Resize: width 60 with
    // the aspect kept on 120 x 90 gives 60 * 90 / 120 = 45. The remaining row, Resample, turns the
    // aspect off and types 250 x 20.
    s.dialogs.Drive<TResizeForm>("TResizeForm", [&](TResizeForm& f) {
        if (item == QStringLiteral("mnuGeoBorder")) {
            QCOMPARE(f.windowTitle(), QStringLiteral("Set Border"));
            s.dialogs.colorAnswers.push_back({true, QColor(255, 0, 0)});
            f.ColorClick();
            f.EditWidth->setText(QStringLiteral("3"));
            f.EditHeight->setText(QStringLiteral("9"));
        } else if (item == QStringLiteral("mnuGeoResize")) {
            f.EditWidth->setText(QStringLiteral("60"));
            f.WidthTyped(); // keeps the aspect: 45
        } else {
            f.KeepAspect->setChecked(false);
            f.EditWidth->setText(QStringLiteral("250"));
            f.WidthTyped();
            f.EditHeight->setText(QStringLiteral("20"));
            f.HeightTyped();
        }
        f.OkClick();
    });
    // Mosaic sets 5, previews with Test, then confirms.
    s.dialogs.Drive<TFXdlg>("TFXdlg", [](TFXdlg& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Set Mosaic Tile to"));
        d.ScrollBarCustom->setValue(5);
        d.btnTestClick();
        d.BtnOKClick();
    });
    s.dialogs.inputAnswers.push_back({true, QStringLiteral("(c) 2000 My Studio")});
    s.Run(item.toUtf8().constData());
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{line.toStdString()});
    QVERIFY(s.doc.state.ImageModified);
    // The size stored in the state must follow the surface's new size.
    QCOMPARE(s.doc.state.ImageWidth, s.doc.surface.Width());
    QCOMPARE(s.doc.state.ImageHeight, s.doc.surface.Height());
    QVERIFY(s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());
    QVERIFY(SameAsCli(s.doc.surface, FromCli(file("sample.png"), file("cli.png"), line)));
}

void GeometryTest::flipsAndUndo() {
    Session s(file("sample.png"));
    s.doc.state.BatchRecording = true;
    const Bitmap before = s.doc.surface;
    // The vertical flip moves row 89 to row 0. The horizontal flip then puts the old (119, 89) at
    // (0, 0). Undo reverts only the horizontal flip, so (119, 0) holds the old (119, 89), and the
    // picture is still marked modified.
    s.Run("mnuGeoFlipVertical");
    QCOMPARE(s.doc.surface.PixelColor(5, 0), before.PixelColor(5, 89));
    s.Run("mnuGeoFlipHorizontal");
    QCOMPARE(s.doc.surface.PixelColor(0, 0), before.PixelColor(119, 89));
    QVERIFY(s.doc.RecordedBatch.empty()); // flips have no batch line
    s.form.mnuUndoClick();
    QCOMPARE(s.doc.surface.PixelColor(119, 0), before.PixelColor(119, 89));
    QVERIFY(s.doc.state.ImageModified);
}

void GeometryTest::fineRotationOfAWholeTurnRecordsNothing() {
    Session s(file("sample.png"));
    s.doc.state.BatchRecording = true;
    // 35970 hundredths of a degree is 359.7 degrees. The picture changes, but no line is recorded.
    s.dialogs.Drive<TXScrlDlg>("TXScrlDlg", [](TXScrlDlg& d) {
        QCOMPARE(d.windowTitle(), QStringLiteral("Rotate image (1/100 deg.)"));
        d.Edit->setText(QStringLiteral("35970"));
        d.OKButton->click();
    });
    s.Run("mnuGeoRotateFine");
    QVERIFY(s.doc.state.ImageModified);
    QVERIFY(s.doc.RecordedBatch.empty());
}

void GeometryTest::resampleBelowSixteenDoesNothing() {
    Session s(file("sample.png"));
    const Bitmap before = s.doc.surface;
    // A width of 15 is under the minimum of 16, so the picture stays 120 wide, stays unmodified,
    // and Undo stays disabled.
    s.dialogs.Drive<TResizeForm>("TResizeForm", [](TResizeForm& f) {
        QCOMPARE(f.windowTitle(), QStringLiteral("Image Resample"));
        f.KeepAspect->setChecked(false);
        f.EditWidth->setText(QStringLiteral("15"));
        f.WidthTyped();
        f.OkClick();
    });
    s.Run("mnuGeoResample");
    QCOMPARE(s.doc.surface.Width(), 120);
    QVERIFY(!s.doc.state.ImageModified);
    QVERIFY(!s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());
}

// A size the loader would refuse is refused here too: the message says why,
// and the picture, its size, the flag and the batch lines stay as they were.
void GeometryTest::refusedResizeChangesNothing() {
    Session s(file("sample.png"));
    s.doc.state.BatchRecording = true;
    const Bitmap before = s.doc.surface;
    // XScale 1000 % turns 120 x 90 into 1200 x 900 = 1,080,000 pixels, which is above the 100000
    // limit. The limit is set back to 0 right after the command.
    ImgSetMaxImagePixels(100000);
    s.dialogs.Drive<TResizeForm>("TResizeForm", [](TResizeForm& f) {
        f.EditXScale->setText(QStringLiteral("1000"));
        f.XScaleTyped(); // 1200 x 900
        f.OkClick();
    });
    s.Run("mnuGeoResize");
    ImgSetMaxImagePixels(0);
    QCOMPARE(s.dialogs.asked.size(), size_t(1));
    QVERIFY(s.dialogs.asked[0].text.startsWith(QStringLiteral("Image too large")));
    QCOMPARE(s.doc.surface.Width(), 120);
    QCOMPARE(s.doc.state.ImageWidth, 120);
    QVERIFY(s.doc.surface.SamePixels(before));
    QVERIFY(!s.doc.state.ImageModified);
    QVERIFY(s.doc.RecordedBatch.empty());
}

void GeometryTest::trimCropsTheScanToItsContent() {
    // Trimming to the mark gives 70 - 30 = 40 by 45 - 20 = 25. The mark's corners (30, 20) and
    // (69, 44) become (0, 0) and (39, 24). Undo restores the width of 120.
    Session s(file("scan.png"));
    const Bitmap before = s.doc.surface;
    s.Run("mnuGeoTrim");
    QCOMPARE(s.doc.surface.Width(), 40);
    QCOMPARE(s.doc.surface.Height(), 25);
    QCOMPARE(s.doc.state.ImageWidth, 40);
    QCOMPARE(s.doc.surface.PixelColor(0, 0), before.PixelColor(30, 20));
    QCOMPARE(s.doc.surface.PixelColor(39, 24), before.PixelColor(69, 44));
    s.form.mnuUndoClick();
    QCOMPARE(s.doc.surface.Width(), 120);
}

void GeometryTest::trimOfABlankPictureChangesNothing() {
    // A Session with no file opened holds a blank picture; trimming it must leave the width alone
    // and show no message.
    Session s;
    const int w = s.doc.surface.Width();
    s.Run("mnuGeoTrim");
    QCOMPARE(s.doc.surface.Width(), w);
    QVERIFY(s.dialogs.asked.empty());
}

void GeometryTest::textMarkCancelChangesNothing() {
    Session s(file("sample.png"));
    const Bitmap before = s.doc.surface;
    // A false answer cancels the text prompt, so the picture and the modified flag stay as they
    // were.
    s.dialogs.inputAnswers.push_back({false, QString()});
    s.Run("mnuGeoTextMarkTopLeft");
    QVERIFY(s.doc.surface.SamePixels(before));
    QVERIFY(!s.doc.state.ImageModified);
}

// Resize with Keep Aspect Ratio on a 400 x 300 picture: width 200 gives
// height 150; XScale 50 gives width 200; a width above the maximum is
// limited to it.
void GeometryTest::resizeFormKeepsTheAspect() {
    // On 400 x 300, width 200 gives height 200 * 300 / 400 = 150 and a scale of 50 %. The
    // oversized width is limited to 16384, which keeps the aspect at a height of 16384 * 300 / 400
    // = 12288. That width is 4096 % of 400, which is why one step up shows 4097.9. A scale of
    // 1e300 is also limited to a width of 16384.
    ResizeFormRequest r;
    r.width = 400;
    r.height = 300;
    r.title = QStringLiteral("Image Resize");
    TResizeForm f(r);
    f.EditWidth->setText(QStringLiteral("200"));
    f.WidthTyped();
    QCOMPARE(f.EditHeight->text(), QStringLiteral("150"));
    QCOMPARE(f.EditYScale->text(), QStringLiteral("50"));
    f.ResetClick();
    f.EditXScale->setText(QStringLiteral("50"));
    f.XScaleTyped();
    QCOMPARE(f.EditWidth->text(), QStringLiteral("200"));
    QCOMPARE(f.EditHeight->text(), QStringLiteral("150"));
    f.EditWidth->setText(QStringLiteral("99999999999"));
    f.WidthTyped();
    QCOMPARE(f.EditWidth->text(), QStringLiteral("16384"));
    QCOMPARE(f.EditHeight->text(), QStringLiteral("12288"));
    f.StepScale(true, true); // 4096 -> 4097.9 %
    QCOMPARE(f.EditXScale->text(), QStringLiteral("4097.9"));
    f.EditXScale->setText(QStringLiteral("1e300"));
    f.XScaleTyped();
    QCOMPARE(f.EditWidth->text(), QStringLiteral("16384"));
    QCOMPARE(f.Result().width, 16384);
}

QTEST_MAIN(GeometryTest)
#include "test_ui_geometry.moc"
