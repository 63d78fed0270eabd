// Image > Compute in the main window: the second picture kept by Duplicate
// and Swap, the combining commands with their dialogs, the warning when the
// second picture does not fit, and the same pixels from the menu, the
// dialog's preview and `lumara-cli apply --second`.
#include "ScriptedDialogs.h"
#include "app/ui/TWebForm.h"
#include "document/ImageWriter.h"
#include "document/ui/TPix.h"
#include "gui/Dialogs.h"
#include "processing/compute/Compute.h"
#include "processing/dialogs/ui/TFXdlg.h"
#include "processing/operations/Operations.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace lumara;

namespace {

// Builds a 24-bit test picture whose bytes, in the blue, green, red order that ReadBack also uses,
// hold a horizontal ramp, a vertical ramp and an 8x8 checkerboard, each shifted by the seed. Sums
// wrap in uint8_t: with w = 120 and seed 3, x = 119 gives 255 + 120 = 375, stored as 119. Dividing
// by w - 1 and h - 1 needs both sizes above 1.
Bitmap Pattern(int w, int h, int seed) {
    Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = b.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = uint8_t((x * 255) / (w - 1) + seed * 40);
            p[1] = uint8_t((y * 255) / (h - 1) * (seed + 1) / 2);
            p[2] = uint8_t(((x / 8 + y / 8) % 2) * 200 + seed * 17);
        }
    }
    return b;
}

// The exact text of the box that each combining command must show when the second picture is
// missing or does not fit; it is compared character for character, newline included.
const QString kWarning = QStringLiteral(
    "Source and duplicate bitmaps must have\nsame dimensions and 24-bit color depth.");

// One main window over one document. doc is declared before form, so it is built first and
// destroyed after the form that holds it by reference.
struct Session {
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form{doc, StartupInfo{}};

    Session() { form.FormActivate(); }
    // Queues the path as the answer to the next file dialog and then opens it through the menu, as
    // a user would.
    void Open(const QString& path) {
        dialogs.fileAnswers.push_back({path});
        form.Action(QStringLiteral("mnuOpen"))->trigger();
        QVERIFY(doc.state.ImageLoaded);
    }
    // Fires a menu action by its id. QVERIFY2 puts the id in the failure message, so a misspelt or
    // missing action is named.
    void Trigger(const QString& id) {
        QAction* a = form.Action(id);
        QVERIFY2(a, qPrintable(id));
        a->trigger();
    }
};

// Drives the next filter dialog: sliders, an optional colour pick, Test
// (keeping what the after pane shows), then Apply or Cancel.
struct FilterScript {
    // Only the first `sliders` entries are applied, to the sliders in order.
    std::array<int, 3> positions{};
    int sliders = 0;
    std::optional<QPoint> pick;
    bool apply = true;
    QString title;
    // Slider values as the dialog opened, read before any are moved, so a test can check the
    // defaults.
    std::array<int, 3> opened{};
    // What the after pane held right after Test, captured before Apply or Cancel closes the
    // dialog.
    Bitmap preview;
    bool previewed = false;
};

// Must run before the Trigger that opens the dialog, because it registers the handler for the next
// TFXdlg. The lambda holds script by reference, so script must outlive that Trigger. The colour
// pick is a mouse release on the before pane and comes before Test, so the preview uses the picked
// colour.
void DriveFilterDialog(FilterScript& script) {
    ScriptedDialogs::Installed().Drive<TFXdlg>("TFXdlg", [&script](TFXdlg& dlg) {
        script.title = dlg.windowTitle();
        QScrollBar* bars[3] = {dlg.ScrollBarCustom, dlg.ScrollBarCustom2, dlg.ScrollBarCustom3};
        for (int i = 0; i < 3; ++i)
            script.opened[size_t(i)] = bars[i]->value();
        for (int i = 0; i < script.sliders; ++i)
            bars[i]->setValue(script.positions[size_t(i)]);
        if (script.pick) QTest::mouseRelease(dlg.BeforePix, Qt::LeftButton, {}, *script.pick);
        dlg.btnTestClick();
        script.preview = dlg.AfterPix->GetBitmap();
        script.previewed = dlg.LastTestPreviewed();
        if (script.apply)
            dlg.BtnOKClick();
        else
            dlg.BtnCancelClick();
    });
}

// Loads a written file with QImage and stores each pixel's blue, green and red bytes in that
// order, dropping alpha, so the result can be compared with SamePixels against the document's
// surface.
Bitmap ReadBack(const QString& path) {
    const QImage image(path);
    Bitmap b(image.width(), image.height(), 24);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = uint8_t(qBlue(c));
            p[1] = uint8_t(qGreen(c));
            p[2] = uint8_t(qRed(c));
        }
    return b;
}

} // namespace

class ComputeTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void menuHoldsTheComputeCommandsInOrder();
    void withoutSecondPictureEveryCommandWarnsAndChangesNothing_data();
    void withoutSecondPictureEveryCommandWarnsAndChangesNothing();
    void menuPreviewAndCommandLineAgree_data();
    void menuPreviewAndCommandLineAgree();
    void duplicateDarkenMaskSwapUndo();
    void cancelledMaskEdgesPutsTheBackupBack();
    void showMaskPaintsTheKeyRegion();

  private:
    // Builds a path inside the temporary folder that holds every picture the tests write.
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir_;
};

// The runtime folder is pointed into the temporary folder. first.png and second.png are both
// 120x90 so they can combine, and narrow.png is 100x90 so it cannot.
void ComputeTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    WriteImageFile(Pattern(120, 90, 0), file("first.png").toStdString(), stPng);
    WriteImageFile(Pattern(120, 90, 3), file("second.png").toStdString(), stPng);
    WriteImageFile(Pattern(100, 90, 1), file("narrow.png").toStdString(), stPng);
}

void ComputeTest::menuHoldsTheComputeCommandsInOrder() {
    Session s;
    QMenu* menu = s.form.commands.Menu(QStringLiteral("mnuCompute"));
    QVERIFY(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    // The ampersands are the menu mnemonics, so the texts must match them exactly, in this order.
    QCOMPARE(texts, (QStringList{"&Duplicate", "S&wap", "&Average", "&Interlace", "Mask &Shadows",
                                 "Mask &Midtones", "Mask &Highlights", "Mask &Backcolors",
                                 "Mask &Forecolors", "Mask &Edges", "Mask &Grayscale",
                                 "Mask &Contrast", "M&ultiply", "Mi&nimum", "Ma&ximum"}));
}

// Every compute command except Duplicate appears twice, once with no second picture and once with
// a 100-pixel-wide one: 14 commands, 28 rows.
void ComputeTest::withoutSecondPictureEveryCommandWarnsAndChangesNothing_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("duplicateNarrow"); // a second picture of another size
    for (const char* item : {"Swap", "Average", "Interlace", "MaskShadows", "MaskMidtones",
                             "MaskHighlights", "MaskBackcolors", "MaskForecolors", "MaskEdges",
                             "MaskGrayscale", "MaskContrast", "Multiply", "Minimum", "Maximum"}) {
        QTest::newRow((std::string(item) + " none").c_str()) << QString::fromLatin1(item) << false;
        QTest::newRow((std::string(item) + " other size").c_str())
            << QString::fromLatin1(item) << true;
    }
}

// In the "other size" rows, narrow.png becomes the second picture before first.png is opened, so
// the check sees 100x90 against 120x90.
void ComputeTest::withoutSecondPictureEveryCommandWarnsAndChangesNothing() {
    QFETCH(QString, item);
    QFETCH(bool, duplicateNarrow);
    Session s;
    if (duplicateNarrow) {
        s.Open(file("narrow.png"));
        s.Trigger(QStringLiteral("mnuCompute_Duplicate"));
    }
    s.Open(file("first.png"));
    s.doc.state.BatchRecording = true;
    s.doc.RecordedBatch.clear();
    // The open picture is made 24-bit before the snapshot, so the warning can come only from the
    // second picture being absent or of another size.
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    s.Trigger(QStringLiteral("mnuCompute_") + item);
    // Exactly one box means the command warned once and did not go on to ask anything else.
    QCOMPARE(s.dialogs.asked.size(), size_t(1));
    QCOMPARE(s.dialogs.asked[0].text, kWarning);
    QCOMPARE(s.dialogs.asked[0].kind, BoxKind::Warning);
    QVERIFY(s.dialogs.formsShown.empty()); // warned before any dialog
    QVERIFY(s.doc.surface.SamePixels(before));
    QVERIFY(!s.doc.state.ImageModified);
    // Batch recording was on and cleared, so an empty batch shows the refused command recorded no
    // line.
    QVERIFY(s.doc.RecordedBatch.empty());
}

// The last two rows use a colour pick and leave the line empty, so their recorded line is only
// replayed, never compared as text.
void ComputeTest::menuPreviewAndCommandLineAgree_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("sliders");
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("pick");
    QTest::newRow("average") << "Average" << 1 << QList<int>{30} << "Compute Average Bitmap (%)"
                             << "AVERAGE=30" << false;
    QTest::newRow("interlace") << "Interlace" << 2 << QList<int>{40, 0}
                               << "Compute Interlaced Bitmap (%)"
                               << "INTERLACE=40,0" << false;
    QTest::newRow("shadows") << "MaskShadows" << 2 << QList<int>{180, 70} << "Mask Bitmap Shadows"
                             << "MASK_SHADOWS=180,70" << false;
    QTest::newRow("midtones") << "MaskMidtones" << 2 << QList<int>{90, 99} << "Mask Bitmap Midtones"
                              << "MASK_MIDTONES=90,99" << false;
    QTest::newRow("highlights") << "MaskHighlights" << 2 << QList<int>{250, 10}
                                << "Mask Bitmap Highlights"
                                << "MASK_HIGHLIGHTS=250,10" << false;
    QTest::newRow("contrast") << "MaskContrast" << 2 << QList<int>{300, 50}
                              << "Mask Bitmap Contrast"
                              << "MASK_CONTRAST=300,50" << false;
    QTest::newRow("edges") << "MaskEdges" << 2 << QList<int>{120, 200} << "Set Mask Edges effect to"
                           << "MASK_EDGES=120,200" << false;
    // The pick at (20, 10) of first.png: the line packs the bands with its HLS.
    QTest::newRow("backcolors") << "MaskBackcolors" << 3 << QList<int>{300, 900, 1200}
                                << "Mask Background Color Selection" << QString() << true;
    QTest::newRow("forecolors") << "MaskForecolors" << 3 << QList<int>{600, 1800, 1800}
                                << "Mask Foreground Color Selection" << QString() << true;
}

// second.png becomes the second picture and first.png the open one; both are 120x90. The one
// recorded line is then passed to the command-line tool with the same two files, and its output
// must match the menu's result pixel for pixel.
void ComputeTest::menuPreviewAndCommandLineAgree() {
    QFETCH(QString, item);
    QFETCH(int, sliders);
    QFETCH(QList<int>, positions);
    QFETCH(QString, title);
    QFETCH(QString, line);
    QFETCH(bool, pick);
    Session s;
    s.Open(file("second.png"));
    s.Trigger(QStringLiteral("mnuCompute_Duplicate"));
    s.Open(file("first.png"));
    s.doc.state.BatchRecording = true;
    s.doc.RecordedBatch.clear();

    FilterScript script;
    script.sliders = sliders;
    for (int i = 0; i < sliders; ++i)
        script.positions[size_t(i)] = positions[i];
    // (20, 10) is in before-pane coordinates; with the whole image in view it is the same pixel of
    // first.png.
    if (pick) script.pick = QPoint(20, 10);
    DriveFilterDialog(script);
    s.Trigger(QStringLiteral("mnuCompute_") + item);
    QCOMPARE(script.title, title);
    QVERIFY(s.dialogs.asked.empty());
    QVERIFY(s.doc.state.ImageModified);
    QCOMPARE(s.doc.RecordedBatch.size(), size_t(1));
    const std::string recorded = s.doc.RecordedBatch[0];
    if (!line.isEmpty()) QCOMPARE(QString::fromStdString(recorded), line);

    // The whole image is in view: the preview is the result.
    QVERIFY(script.previewed);
    QVERIFY(script.preview.SamePixels(s.doc.surface));
    // The original is read back from disk, so the check shows the command changed the pixels.
    const Bitmap original = ReadBack(file("first.png"));
    QVERIFY(!s.doc.surface.SamePixels(original));

    QProcess cli;
    const QString out = file("cli-" + item + ".png");
    cli.start(QStringLiteral(LUMARA_CLI_PATH),
              {QStringLiteral("apply"), file("first.png"), out, QStringLiteral("--second"),
               file("second.png"), QString::fromStdString(recorded)});
    // Waits up to 60 seconds for the tool to finish.
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY(ReadBack(out).SamePixels(s.doc.surface));
}

// As a user would: duplicate a photo, darken the copy, mask the shadows of
// the original back in, swap to see the darkened one, and undo.
void ComputeTest::duplicateDarkenMaskSwapUndo() {
    Session s;
    s.Open(file("first.png"));
    s.doc.EnsureDepth(24);
    const Bitmap original = s.doc.surface;

    s.Trigger(QStringLiteral("mnuCompute_Duplicate"));
    QVERIFY(!s.doc.state.ImageModified);
    QVERIFY(s.doc.DuplicateBitmap.SamePixels(original));

    FilterScript darken;
    darken.sliders = 1;
    // One slider at -60 on the global brightness dialog darkens the image before it is masked.
    darken.positions = {-60};
    DriveFilterDialog(darken);
    s.Trigger(QStringLiteral("mnuColors_Brightness_Global"));
    const Bitmap darkened = s.doc.surface;
    QVERIFY(!darkened.SamePixels(original));

    // The darkened image keeps its shadows; its bright parts come from the original.
    FilterScript mask;
    mask.sliders = 2;
    mask.positions = {100, 99};
    DriveFilterDialog(mask);
    s.Trigger(QStringLiteral("mnuCompute_MaskShadows"));
    Bitmap expected = darkened;
    ChannelMaps maps;
    // The expected result is computed by calling DoCompositeMask directly on a copy of the
    // darkened image, with the original as the second picture and the same 100 and 99 that were
    // set in the dialog.
    DoCompositeMask(expected, original, maps, 100, 99, true);
    QVERIFY(s.doc.surface.SamePixels(expected));
    const Bitmap masked = s.doc.surface;

    // Cleared here so that the check after Swap shows Swap itself leaves the flag unset.
    s.doc.state.ImageModified = false;
    s.Trigger(QStringLiteral("mnuCompute_Swap"));
    QVERIFY(s.doc.surface.SamePixels(original));
    // Swap exchanges the two pictures: the open image becomes the untouched duplicate and the
    // masked result becomes the second picture.
    QVERIFY(s.doc.DuplicateBitmap.SamePixels(masked));
    QVERIFY(!s.doc.state.ImageModified);

    // The compute commands take no backup: Undo gives back the image before the darkening.
    QVERIFY(s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());
    // One Undo brings back the original, so the darkening is the only step that took a backup.
    s.form.mnuUndoClick();
    QVERIFY(s.doc.surface.SamePixels(original));
    QVERIFY(s.dialogs.asked.empty());
}

void ComputeTest::cancelledMaskEdgesPutsTheBackupBack() {
    Session s;
    s.Open(file("second.png"));
    s.Trigger(QStringLiteral("mnuCompute_Duplicate"));
    s.Open(file("first.png"));
    const Bitmap before = s.doc.surface;
    FilterScript script;
    script.sliders = 2;
    script.positions = {200, 255};
    script.apply = false;
    DriveFilterDialog(script);
    s.Trigger(QStringLiteral("mnuCompute_MaskEdges"));
    // The Mask Edges dialog opens with its sliders at 64 and 255, whatever the script sets
    // afterwards.
    QCOMPARE(script.opened[0], 64);
    QCOMPARE(script.opened[1], 255);
    // Test ran before Cancel, so the picture was changed for the preview; the checks below show
    // that Cancel brought the backup back and left no undo step.
    QVERIFY(script.previewed);
    QVERIFY(s.doc.surface.SamePixels(before));
    QVERIFY(!s.doc.state.ImageModified);
    QVERIFY(!s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());
}

void ComputeTest::showMaskPaintsTheKeyRegion() {
    Session s;
    s.Open(file("second.png"));
    s.Trigger(QStringLiteral("mnuCompute_Duplicate"));
    s.Open(file("first.png"));
    Bitmap shown;
    ScriptedDialogs::Installed().Drive<TFXdlg>("TFXdlg", [&](TFXdlg& dlg) {
        // The curve button carries "Show mask" for this command; clicking it after the pick fills
        // the after pane with the mask view.
        QCOMPARE(dlg.btnCurve->text(), QStringLiteral("Show mask"));
        QTest::mouseRelease(dlg.BeforePix, Qt::LeftButton, {}, QPoint(20, 10));
        dlg.btnCurveClick();
        shown = dlg.AfterPix->GetBitmap();
        dlg.BtnCancelClick();
    });
    s.Trigger(QStringLiteral("mnuCompute_MaskBackcolors"));
    // The picked pixel is inside the key and keeps its colour; the pixels
    // outside it are white.
    QCOMPARE(shown.PixelColor(20, 10), s.doc.surface.PixelColor(20, 10));
    int white = 0;
    // Only pixels that are white in the mask view but not in the image are counted, so white
    // already in first.png does not count as masked.
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x)
            if (shown.PixelColor(x, y) == 0xFFFFFFu && s.doc.surface.PixelColor(x, y) != 0xFFFFFFu)
                ++white;
    QVERIFY(white > 0);
    QVERIFY(!s.doc.state.ImageModified);
}

// QTEST_MAIN provides main, which creates the application and runs every private slot of
// ComputeTest in order.
QTEST_MAIN(ComputeTest)
#include "test_ui_compute.moc"
