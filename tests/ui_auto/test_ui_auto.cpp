// The corrections that measure the picture, in the main window: the Tune
// commands and their lines, the Map dialogs, Balance with its colour pick,
// DeFog, and the histogram window from Image › Histogram and from the filter
// dialog's buttons.
#include "ScriptedDialogs.h"
#include "app/ui/TWebForm.h"
#include "document/ImageWriter.h"
#include "document/ui/TPix.h"
#include "gui/Dialogs.h"
#include "processing/auto/AutoCorrections.h"
#include "processing/dialogs/ui/SliderEdit.h"
#include "processing/dialogs/ui/TFXdlg.h"
#include "processing/dialogs/ui/THistogramDlg.h"
#include "processing/operations/Operations.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace lumara;

namespace {

// 24-bit gradient: byte 0 runs from 40 at the left edge to 190 at the right, byte 1 from 30 at the
// top to 150 at the bottom, and byte 2 cycles through 60 to 199 with x+y. No channel reaches 0 or
// 255, so the stretching corrections have something to change. Width and height must be at least 2
// because of the divisions by w-1 and h-1.
Bitmap Sample(int w, int h) {
    Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = b.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = uint8_t(40 + (x * 150) / (w - 1));
            p[1] = uint8_t(30 + (y * 120) / (h - 1));
            p[2] = uint8_t(60 + ((x + y) * 37) % 140);
        }
    }
    return b;
}

// Compares size, depth and only the Width*Depth/8 bytes of each row, so any padding at the end of
// a scanline and the palette are ignored.
bool SamePixels(const Bitmap& a, const Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Depth() != b.Depth()) return false;
    const size_t row = size_t(a.Width()) * size_t(a.Depth()) / 8;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), row) != 0) return false;
    return true;
}

// One main window on a fresh document, with its dialogs answered by script; dialogs and doc are
// declared before form, so both exist when form is built from doc.
struct Session {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form{doc, StartupInfo{}};

    Session() { form.FormActivate(); }
    // Queues the path as the answer to the next file dialog, then triggers Open. A failed QVERIFY
    // returns from Open only, so the calling test records the failure but keeps running.
    void Open(const QString& path) {
        dialogs.fileAnswers.push_back({path});
        form.Action(QStringLiteral("mnuOpen"))->trigger();
        QVERIFY(doc.state.ImageLoaded);
    }
    QAction* Item(const QString& id) { return form.findChild<QAction*>(id); }
};

// The pixels a recorded line gives when a batch performs it on picture.
Bitmap Performed(const Bitmap& picture, const std::string& line) {
    Document d;
    d.surface = picture;
    // Splits a recorded line such as MAP_RED=30,-5 into the operation name MAP_RED and up to three
    // integers, here {30, -5, 0}: stoi stops at each comma and missing values stay 0. A line
    // without '=' is taken whole as the name, and an unknown name leaves the picture unchanged.
    const size_t eq = line.find('=');
    OperationValues v{};
    if (eq != std::string::npos) {
        std::string rest = line.substr(eq + 1);
        for (int i = 0; i < 3 && !rest.empty(); ++i) {
            v[size_t(i)] = std::stoi(rest);
            const size_t comma = rest.find(',');
            rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        }
    }
    const Operation* op = FindOperation(line.substr(0, eq));
    if (op) RunOperation(d, *op, d.surface, v);
    return d.surface;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase, which writes
// the sample files that every later slot opens from the temporary folder.
class AutoTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void menuHoldsEveryCommand();
    void tuneCommandsRecordAfterTheirWork_data();
    void tuneCommandsRecordAfterTheirWork();
    void autoContrastFromTheMenuEqualsTheCommandLineTool();
    void mapDialogStartsAtTheMeasuredValuesAndRecordsTheChange();
    void balanceAppliesTheTestedValuesAfterAPick();
    void defogRemembersItsSliders();
    void histogramMeasuresACopy();
    void histogramWindowDrawsLevel255();
    void histogramWindowReadOutZoomAndChannel();
    void eqCurveOpensTheWindow();

  private:
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir_;
};

void AutoTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // Points the runtime folder into the temporary folder as well, so the tests use no runtime
    // folder outside it.
    qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    WriteImageFile(Sample(160, 120), file("sample.png").toStdString(), stPng);
    // The JPEG is lossy, so later checks compare against what the application decodes from this
    // file rather than against Sample.
    WriteImageFile(Sample(320, 240), file("photo.jpg").toStdString(), stJpegColor);
}

// Each id must name a QAction child of the main window; the id doubles as the failure message.
void AutoTest::menuHoldsEveryCommand() {
    Session s;
    for (const char* id :
         {"mnuColors_Tune_AutoContrast", "mnuColors_Tune_AutoLighting",
          "mnuColors_Tune_AutoSaturate", "mnuColors_Tune_AutoBalance", "mnuColors_Tune_AutoGamma",
          "mnuColors_Tune_Normalize", "mnuColors_Tune_Optimize", "mnuColors_Tune_EQualize",
          "mnuColors_Map_Equalize", "mnuColors_Map_Red channel", "mnuColors_Map_Green channel",
          "mnuColors_Map_Blue channel", "mnuColors_Map_Saturation", "mnuColors_Map_Lighting",
          "mnuColors_Brightness_Balance", "mnuColors_Contrast_DeFog", "mnuHistogram1"})
        QVERIFY2(s.Item(QString::fromUtf8(id)), id);
    QCOMPARE(s.form.Action(QStringLiteral("mnuHistogram1"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::Key_H));
}

// Each row pairs the Tune menu item suffix with the batch line it should record, and is named
// after that line.
void AutoTest::tuneCommandsRecordAfterTheirWork_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("line");
    for (const auto& [item, line] : std::initializer_list<std::pair<const char*, const char*>>{
             {"AutoContrast", "AUTO_CONTRAST"},
             {"AutoLighting", "AUTO_LIGHTING"},
             {"AutoSaturate", "AUTO_SATURATE"},
             {"AutoBalance", "AUTO_BALANCE"},
             {"AutoGamma", "AUTO_GAMMA"},
             {"Normalize", "NORMALIZE"},
             {"Optimize", "OPTIMIZE"},
             {"EQualize", "EQUALIZE"}})
        QTest::newRow(line) << QString::fromUtf8(item) << QString::fromUtf8(line);
}

// The expected pixels come from performing the line on the untouched picture; checking that they
// differ from it keeps the test from passing when the command does nothing.
void AutoTest::tuneCommandsRecordAfterTheirWork() {
    QFETCH(QString, item);
    QFETCH(QString, line);
    Session s;
    s.Open(file("sample.png"));
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    const Bitmap expected = Performed(before, line.toStdString());
    QVERIFY(!SamePixels(expected, before));

    // While a batch runs, nothing is recorded.
    s.doc.state.BatchRecording = true;
    s.doc.state.BatchRunning = true;
    s.Item(QStringLiteral("mnuColors_Tune_") + item)->trigger();
    QVERIFY(s.doc.RecordedBatch.empty());
    s.doc.state.BatchRunning = false;
    // The run is over: its commands come back.
    s.form.RefreshCommandState();
    // A batch run takes no backup; start again from the picture.
    s.doc.surface = before;

    // With recording on and no batch running, exactly one line is recorded, and the menu's result
    // equals what a batch makes of that line.
    s.Item(QStringLiteral("mnuColors_Tune_") + item)->trigger();
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{line.toStdString()});
    QVERIFY(SamePixels(s.doc.surface, expected));
    QVERIFY(s.doc.state.ImageModified);
}

// For three of the Tune commands, the menu's result on the JPEG must match, pixel by pixel, what
// the CLI apply command makes of the same file with the line the menu recorded. The alpha byte of
// the QImage pixel is masked off before comparing.
void AutoTest::autoContrastFromTheMenuEqualsTheCommandLineTool() {
    for (const char* item : {"AutoContrast", "Normalize", "AutoBalance"}) {
        Session s;
        s.Open(file("photo.jpg"));
        s.doc.state.BatchRecording = true;
        s.Item(QStringLiteral("mnuColors_Tune_") + QString::fromUtf8(item))->trigger();
        QCOMPARE(s.doc.RecordedBatch.size(), size_t(1));
        QProcess cli;
        cli.start(QStringLiteral(LUMARA_CLI_PATH),
                  {QStringLiteral("apply"), file("photo.jpg"), file("cli.png"),
                   QString::fromStdString(s.doc.RecordedBatch[0])});
        // waitForFinished returns false on a timeout of 60 seconds or when the process failed to
        // start.
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        const QImage fromCli(file("cli.png"));
        QCOMPARE(fromCli.width(), s.doc.surface.Width());
        for (int y = 0; y < fromCli.height(); ++y)
            for (int x = 0; x < fromCli.width(); ++x)
                if ((fromCli.pixel(x, y) & 0xFFFFFFu) != s.doc.surface.PixelColor(x, y))
                    QFAIL(qPrintable(QStringLiteral("%1: pixel %2,%3 differs")
                                         .arg(QString::fromUtf8(item))
                                         .arg(x)
                                         .arg(y)));
    }
}

// The Map dialog opens at the red spread measured from the picture's histogram; the test moves
// both sliders by +30 and -5, and the recorded line holds those changes, not the positions.
void AutoTest::mapDialogStartsAtTheMeasuredValuesAndRecordsTheChange() {
    Session s;
    s.Open(file("sample.png"));
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    Histograms hist;
    DoCalcHistogram(before, hist, true, true);
    const std::array<int, 2> measured = RoundedSpread(hist.Stats, StatRed);
    s.doc.state.BatchRecording = true;
    QString title;
    std::array<int, 2> opened{};
    Bitmap preview;
    // The handler is set up before the menu is triggered, as the dialog is opened and driven
    // inside that trigger call.
    s.dialogs.Drive<TFXdlg>("TFXdlg", [&](TFXdlg& d) {
        title = d.windowTitle();
        opened = {d.ScrollBarCustom->value(), d.ScrollBarCustom2->value()};
        d.ScrollBarCustom->setValue(opened[0] + 30);
        d.ScrollBarCustom2->setValue(opened[1] - 5);
        d.btnTestClick();
        preview = d.AfterPix->GetBitmap();
        d.BtnOKClick();
    });
    s.Item(QStringLiteral("mnuColors_Map_Red channel"))->trigger();
    QCOMPARE(title, QStringLiteral("Normalize Map (Red)"));
    QCOMPARE(opened, measured);
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{"MAP_RED=30,-5"});
    // The preview showed the top left of what Apply did, and the line does it again.
    const PreviewRegion region{0, 0, preview.Width(), preview.Height()};
    QVERIFY(SamePixels(preview, CopyRegion24(s.doc.surface, region)));
    QVERIFY(SamePixels(s.doc.surface, Performed(before, "MAP_RED=30,-5")));
}

// Balance shows the white point of the picture in its colour panel when it opens; a pick made
// after Test must still count, and Apply records the values BalanceBrightness gives for the picked
// colour and the slider position 40.
void AutoTest::balanceAppliesTheTestedValuesAfterAPick() {
    Session s;
    s.Open(file("sample.png"));
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    s.doc.state.BatchRecording = true;
    uint32_t picked = 0;
    uint32_t panelAtOpening = 0;
    s.dialogs.Drive<TFXdlg>("TFXdlg", [&](TFXdlg& d) {
        // The palette colour is masked to 24 bits so it can be compared with r<<16 | g<<8 | b.
        panelAtOpening = d.PanelColor->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
        d.ScrollBarCustom->setValue(40);
        d.btnTestClick();
        // A pick after the Test, then Apply straight away.
        QTest::mouseRelease(d.BeforePix, Qt::LeftButton, {}, QPoint(10, 5));
        picked = before.PixelColor(10, 5);
        d.BtnOKClick();
    });
    s.Item(QStringLiteral("mnuColors_Brightness_Balance"))->trigger();
    const WhitePoint white = WhiteMax(before);
    QCOMPARE(panelAtOpening, uint32_t(white.r << 16 | white.g << 8 | white.b));
    const std::array<int, 3> v = BalanceBrightness(picked, 40);
    const std::string line = "WHITEBALANCE=" + std::to_string(v[0]) + "," + std::to_string(v[1]) +
                             "," + std::to_string(v[2]);
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{line});
    QVERIFY(SamePixels(s.doc.surface, Performed(before, line)));

    // The next Balance opens at the position used.
    int position = 0;
    // A second Balance, cancelled at once, must open with the slider at 40, the position last
    // applied.
    s.dialogs.Drive<TFXdlg>("TFXdlg", [&](TFXdlg& d) {
        position = d.ScrollBarCustom->value();
        d.BtnCancelClick();
    });
    s.Item(QStringLiteral("mnuColors_Brightness_Balance"))->trigger();
    QCOMPARE(position, 40);
}

// DeFog first opens at 255 and 64; unlike Map, its line records the slider positions themselves,
// and the next DeFog opens at them.
void AutoTest::defogRemembersItsSliders() {
    Session s;
    s.Open(file("sample.png"));
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    s.doc.state.BatchRecording = true;
    std::array<int, 2> opened{};
    QString title;
    s.dialogs.Drive<TFXdlg>("TFXdlg", [&](TFXdlg& d) {
        title = d.windowTitle();
        opened = {d.ScrollBarCustom->value(), d.ScrollBarCustom2->value()};
        d.ScrollBarCustom->setValue(200);
        d.ScrollBarCustom2->setValue(90);
        d.btnTestClick();
        d.BtnOKClick();
    });
    s.Item(QStringLiteral("mnuColors_Contrast_DeFog"))->trigger();
    QCOMPARE(title, QStringLiteral("Set DeFog effect to"));
    QCOMPARE(opened, (std::array<int, 2>{255, 64}));
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{"DEFOG=200,90"});
    QVERIFY(SamePixels(s.doc.surface, Performed(before, "DEFOG=200,90")));
    s.dialogs.Drive<TFXdlg>("TFXdlg", [&](TFXdlg& d) {
        opened = {d.ScrollBarCustom->value(), d.ScrollBarCustom2->value()};
        d.BtnCancelClick();
    });
    s.Item(QStringLiteral("mnuColors_Contrast_DeFog"))->trigger();
    QCOMPARE(opened, (std::array<int, 2>{200, 90}));
}

// A 40x30 picture all at level 90 gives 1200 pixels in one luma bin, which is also the maximum.
// The histogramWindow hook captures the title and data in place of a window. Depth, the modified
// flag and Undo show that only a copy was measured.
void AutoTest::histogramMeasuresACopy() {
    Session s;
    // An 8-bit picture: it stays 8-bit, nothing is backed up or modified.
    Bitmap grey(40, 30, 8);
    grey.palette = GrayPalette(256);
    for (int y = 0; y < 30; ++y)
        std::memset(grey.ScanLine(y), 90, 40);
    WriteImageFile(grey, file("grey.bmp").toStdString(), stBmp);
    s.Open(file("grey.bmp"));
    const int depth = s.doc.surface.Depth();
    QVERIFY(depth < 24);
    QString title;
    Histograms shown;
    s.dialogs.histogramWindow = [&](const QString& t, const Histograms& h) {
        title = t;
        shown = h;
    };
    s.form.Action(QStringLiteral("mnuHistogram1"))->trigger();
    QCOMPARE(title, QStringLiteral("Histogram [grey.bmp]"));
    QCOMPARE(shown.HistLuma[90], 1200);
    QCOMPARE(shown.HistMax, 1200);
    QCOMPARE(s.doc.surface.Depth(), depth);
    QVERIFY(!s.doc.state.ImageModified);
    QVERIFY(!s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());
}

// A white picture: every bar at level 255, which the 256-wide box shows.
void AutoTest::histogramWindowDrawsLevel255() {
    // 150 bytes per row are the 50 pixels at 3 bytes each.
    Bitmap white(50, 40, 24);
    for (int y = 0; y < 40; ++y)
        std::memset(white.ScanLine(y), 255, 150);
    Histograms hist;
    DoCalcHistogram(white, hist, true, false);
    THistogramDlg d(QStringLiteral("Histogram [white.png]"), hist);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QImage box = d.PaintBox1->grab().toImage();
    // When LUMARA_GRAB_DIR is set, a screenshot of the window is saved there for inspection; the
    // checks do not depend on it.
    if (!qEnvironmentVariableIsEmpty("LUMARA_GRAB_DIR"))
        d.grab().save(qEnvironmentVariable("LUMARA_GRAB_DIR") + QStringLiteral("/white.png"));
    QCOMPARE(box.width(), 256);
    QCOMPARE(box.height(), 256);
    // The gray bar (on top) fills column 255 from row 1 down; column 254 is empty.
    QCOMPARE(box.pixel(255, 1) & 0xFFFFFFu, 0x000000u);
    QCOMPARE(box.pixel(255, 255) & 0xFFFFFFu, 0x000000u);
    QCOMPARE(box.pixel(255, 0) & 0xFFFFFFu, 0xFFFFFFu);
    QCOMPARE(box.pixel(254, 128) & 0xFFFFFFu, 0xFFFFFFu);
    // The saturation bar (all at 0) lies behind, in purple.
    QCOMPARE(box.pixel(0, 200) & 0xFFFFFFu, 0x800080u);
}

// A made-up histogram with red equal to the level, green twice the level and fixed blue, grey and
// saturation counts. A click at x 100 selects bin 100, the box having one column per level; the
// track and the read-out follow it, and moving the track moves the mark.
void AutoTest::histogramWindowReadOutZoomAndChannel() {
    Histograms hist;
    for (int i = 0; i < 256; ++i) {
        hist.HistRed[size_t(i)] = i;
        hist.HistGreen[size_t(i)] = 2 * i;
        hist.HistBlue[size_t(i)] = 3;
        hist.HistLuma[size_t(i)] = 1000;
        hist.HistSat[size_t(i)] = 7;
    }
    hist.HistMax = 1000;
    THistogramDlg d(QStringLiteral("Histogram"), hist);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.PaintBox1->MarkedBin(), -1);
    QTest::mouseClick(d.PaintBox1, Qt::LeftButton, {}, QPoint(100, 50));
    QCOMPARE(d.HistoTrack->value(), 100);
    QCOMPARE(d.lblBin->text(), QStringLiteral("Bin:   100\nMax: 1000\nRed: 100\nGrn:  200\n"
                                              "Blu:   3\nGry:   1000\nSat:   7"));
    QCOMPARE(d.PaintBox1->MarkedBin(), 100);
    d.HistoTrack->setValue(30);
    QCOMPARE(d.PaintBox1->MarkedBin(), 30);
    // Bars scale with the zoom and are cut at the top; eight presses come back to x1.
    QCOMPARE(d.PaintBox1->BarHeight(500), 127);
    QTest::mouseClick(d.btnZoom, Qt::LeftButton);
    QCOMPARE(d.btnZoom->text(), QStringLiteral("&Zoom x2"));
    QCOMPARE(d.PaintBox1->BarHeight(500), 255);
    QCOMPARE(d.PaintBox1->BarHeight(100), 51);
    for (int i = 0; i < 7; ++i)
        QTest::mouseClick(d.btnZoom, Qt::LeftButton);
    QCOMPARE(d.btnZoom->text(), QStringLiteral("&Zoom x1"));
    // Red on top: column 100 of the box is red where the red bar reaches.
    d.radRed->click();
    const QImage box = d.PaintBox1->grab().toImage();
    QCOMPARE(box.pixel(200, 250) & 0xFFFFFFu, 0xFF0000u);
}

// The EQ dialog's Curve button opens the histogram window, here the real one; raising the third
// slider to 100 enables the button and lifts the curve's green value at level 127 above 127.
void AutoTest::eqCurveOpensTheWindow() {
    Session s;
    s.Open(file("sample.png"));
    s.doc.EnsureDepth(24);
    // The real window, driven like any modal form.
    s.dialogs.histogramWindow = ShowHistogramDialog;
    QString title;
    int green127 = -1;
    QImage grab;
    s.dialogs.Drive<THistogramDlg>("THistogramDlg", [&](THistogramDlg& h) {
        title = h.windowTitle();
        h.HistoTrack->setValue(127);
        // Takes the fourth read-out line, the green one, drops its first five characters and reads
        // the number.
        green127 = h.lblBin->text().section(QLatin1Char('\n'), 3, 3).mid(5).trimmed().toInt();
        grab = h.grab().toImage();
        h.BtnCancelClick();
    });
    s.dialogs.Drive<TFXdlg>("TFXdlg", [&](TFXdlg& d) {
        d.Sliders[2]->SetPosition(100);
        QVERIFY(d.btnCurve->isEnabled());
        d.btnCurveClick();
        d.BtnCancelClick();
    });
    s.Item(QStringLiteral("mnuColors_Parametric EQ_All channels"))->trigger();
    QCOMPARE(title, QStringLiteral("Parametric EQ Curve"));
    QVERIFY(green127 > 127);
    if (!qEnvironmentVariableIsEmpty("LUMARA_GRAB_DIR"))
        grab.save(qEnvironmentVariable("LUMARA_GRAB_DIR") + QStringLiteral("/eqcurve.png"));

    // And the picture's own histogram from the Image menu.
    s.Item(QStringLiteral("mnuHistogram1"))->trigger();
    QCOMPARE(title, QStringLiteral("Histogram [sample.png]"));
    if (!qEnvironmentVariableIsEmpty("LUMARA_GRAB_DIR"))
        grab.save(qEnvironmentVariable("LUMARA_GRAB_DIR") + QStringLiteral("/photo.png"));
}

QTEST_MAIN(AutoTest)
#include "test_ui_auto.moc"
