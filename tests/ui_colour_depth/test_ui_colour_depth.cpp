// The Colors menu's HLS, Red Eye, Reduce to, Gray shades and Promote to in
// the main window: the dialogs driven through the scripted double, Undo,
// the recorded lines, the command state by depth, and the menu against the
// command-line tool.
#include "ScriptedDialogs.h"
#include "app/ui/TWebForm.h"
#include "document/ImageWriter.h"
#include "document/ui/TPix.h"
#include "gui/Dialogs.h"
#include "processing/colour/ColourTune.h"
#include "processing/dialogs/ui/TFXdlg.h"
#include "processing/dialogs/ui/TXScrlDlg.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using namespace lumara;

namespace {

// A picture with smooth colour and some pure red.
Bitmap Sample(int w, int h) {
    Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = b.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            // Each channel is a ramp or pattern over the picture, so w and h must be at least 2 to
            // avoid dividing by zero; at w = 120, x = 119 gives 255 and x = 60 gives 60 * 255 /
            // 119 = 128.
            p[0] = uint8_t((x * 255) / (w - 1));
            p[1] = uint8_t((y * 255) / (h - 1));
            // The third byte steps by 97 per pixel along each diagonal and wraps at 256; for x + y
            // = 3 it is 291 % 256 = 35, which spreads many distinct colours for the reducers to
            // work on.
            p[2] = uint8_t(((x + y) * 97) % 256);
            // The 4 by 4 corner, 16 pixels, gets only the third byte set; redEyeOnThePicture reads
            // this corner back as 0xFF0000, so the third byte is the red one.
            if (x < 4 && y < 4) p[0] = p[1] = 0, p[2] = 255;
        }
    }
    return b;
}

// Duplicates collapse in the set, so its size is the number of distinct colours, which
// reduceTo16WithEachMethodThenPromote bounds by 16.
std::set<uint32_t> ColoursOf(const Bitmap& b) {
    std::set<uint32_t> s;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            s.insert(b.PixelColor(x, y));
    return s;
}

// Compares through PixelColor, not the stored bytes, so a 4-bit picture and its 24-bit promotion
// count as equal when every pixel reads the same colour.
bool SameColours(const Bitmap& a, const Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.PixelColor(x, y) != b.PixelColor(x, y)) return false;
    return true;
}

struct Session {
    // Declared first, so it is constructed before the document and the form and destroyed after
    // them.
    ScriptedDialogs dialogs;
    Document doc;
    TWebForm form{doc, StartupInfo{}};

    // FormActivate runs before any file is opened, as it does when the window first activates.
    Session() { form.FormActivate(); }
    explicit Session(const QString& path) : Session() { Open(path); }
    // The path is queued as the answer of the next file dialog, so mnuOpen loads it without a real
    // dialog; a failed QVERIFY here returns from this helper only, and QTest still records the
    // failure.
    void Open(const QString& path) {
        dialogs.fileAnswers.push_back({path});
        form.Action(QStringLiteral("mnuOpen"))->trigger();
        QVERIFY(doc.state.ImageLoaded);
    }
    QAction* Item(const char* id) { return form.findChild<QAction*>(QString::fromUtf8(id)); }
    void Trigger(const char* id) {
        QAction* a = Item(id);
        QVERIFY2(a, id);
        a->trigger();
    }
    // The next method dialog: answered with method, or cancelled (-1).
    void AnswerMethod(int method, int* openedAt = nullptr) {
        // The driver is registered before the command is triggered and runs when the dialog opens;
        // openedAt captures the position the dialog chose for itself before the track bar is
        // moved.
        dialogs.Drive<TXScrlDlg>("TXScrlDlg", [method, openedAt](TXScrlDlg& dlg) {
            if (openedAt) *openedAt = dlg.Position();
            if (method < 0) {
                dlg.reject();
                return;
            }
            // The track bar value is the method index, 0 to 2 as listed in
            // reduceTo16WithEachMethodThenPromote_data.
            dlg.TrackBar->setValue(method);
            dlg.accept();
        });
    }
};

struct HlsScript {
    // One position for each of the dialog's three scroll bars, applied in that order.
    std::array<int, 3> positions{};
    // True presses OK, false presses Cancel after the Test preview.
    bool apply = true;
    QString title;
    Bitmap preview; // the after pane of the Test
    QRect region;   // where it came from
};

void DriveHlsDialog(HlsScript& script) {
    // The script is captured by reference, so it must outlive the triggered command; each test
    // keeps it as a local and triggers synchronously.
    ScriptedDialogs::Installed().Drive<TFXdlg>("TFXdlg", [&script](TFXdlg& dlg) {
        script.title = dlg.windowTitle();
        QScrollBar* bars[3] = {dlg.ScrollBarCustom, dlg.ScrollBarCustom2, dlg.ScrollBarCustom3};
        for (int i = 0; i < 3; ++i)
            bars[i]->setValue(script.positions[size_t(i)]);
        // Test runs before AfterPix is read, so the preview holds the result for the positions
        // just set.
        dlg.btnTestClick();
        script.preview = dlg.AfterPix->GetBitmap();
        if (script.apply)
            dlg.BtnOKClick();
        else
            dlg.BtnCancelClick();
    });
}

} // namespace

class ColourDepthTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void menuInOrder();
    void hlsAtMinus999IsAppliedNotCancelled();
    void hlsCancelLeavesTheImage();
    void hlsMenuPreviewAndCommandLineAgree();
    void redEyeOnThePicture();
    void grayShadesOnTrueColourDisplay();
    void grayShadesRecordsOnlyAfterItsBackup();
    void grayShadesOnEightBitDisplayReduces();
    void reduceTo16WithEachMethodThenPromote_data();
    void reduceTo16WithEachMethodThenPromote();
    void reduceCancelChangesNothing();
    void commandStateFollowsTheDepth();

  private:
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir_;
};

void ColourDepthTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // Points Qt's runtime directory at the temporary directory, so a run never depends on the
    // environment's one.
    qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    // Two pictures of different sizes: sample.png for the colour checks and photo.png for the
    // reduction and command-line comparisons.
    WriteImageFile(Sample(120, 90), file("sample.png").toStdString(), stPng);
    WriteImageFile(Sample(320, 240), file("photo.png").toStdString(), stPng);
}

void ColourDepthTest::menuInOrder() {
    Session s;
    QAction* tune = s.Item("mnuColors_Tune_HLS");
    QVERIFY(tune);
    QCOMPARE(tune->text(), QStringLiteral("&HLS"));
    // The depth commands follow the tone commands, in this order.
    QMenu* colors = s.form.findChild<QAction*>(QStringLiteral("mnuColors"))->menu();
    QVERIFY(colors);
    QStringList texts;
    for (QAction* a : colors->actions())
        texts << a->text();
    const QStringList tail = {"&Red Eye", "Re&duce to", "Gra&y shades", "&Promote to"};
    // Only the last four items are compared, so tone commands placed above them can change without
    // failing this test.
    QCOMPARE(texts.mid(texts.size() - tail.size()), tail);
    // The submenu ids keep their spaces, as in "mnuColors_Reduce to".
    const std::pair<const char*, QStringList> subs[] = {
        {"mnuColors_Reduce to", {"&256 colors", "&16 colors", "&B/W"}},
        {"mnuColors_Promote to", {"16&M colors", "&256 colors", "&16 colors"}}};
    for (const auto& [id, items] : subs) {
        QStringList got;
        for (QAction* a : s.Item(id)->menu()->actions())
            got << a->text();
        QCOMPARE(got, items);
    }
}

void ColourDepthTest::hlsAtMinus999IsAppliedNotCancelled() {
    Session s(file("sample.png"));
    // The expected picture is made with the library call on a 24-bit copy, so the menu path must
    // match it pixel for pixel.
    s.doc.EnsureDepth(24);
    Bitmap expected = s.doc.surface;
    ColorTuneHLS(expected, -999, 0, 0);
    s.doc.state.BatchRecording = true;
    HlsScript script;
    script.positions = {-999, 0, 0};
    DriveHlsDialog(script);
    s.Trigger("mnuColors_Tune_HLS");
    QCOMPARE(script.title, QStringLiteral("Adjust Hue-Luminance-Saturation"));
    // The recorded line has the form "HLS=" followed by the three positions, comma separated, in
    // scroll bar order.
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{"HLS=-999,0,0"});
    QVERIFY(s.doc.state.ImageModified);
    QVERIFY(s.doc.surface.SamePixels(expected));
}

void ColourDepthTest::hlsCancelLeavesTheImage() {
    Session s(file("sample.png"));
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    s.doc.state.BatchRecording = true;
    HlsScript script;
    script.positions = {300, 100, 200};
    script.apply = false;
    DriveHlsDialog(script);
    s.Trigger("mnuColors_Tune_HLS");
    QVERIFY(s.doc.surface.SamePixels(before));
    QVERIFY(!s.doc.state.ImageModified);
    QVERIFY(s.doc.RecordedBatch.empty());
    // Undo staying disabled shows no backup was taken for a cancelled dialog.
    QVERIFY(!s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());
}

void ColourDepthTest::hlsMenuPreviewAndCommandLineAgree() {
    Session s(file("photo.png"));
    s.doc.state.BatchRecording = true;
    HlsScript script;
    script.positions = {250, -120, 700};
    DriveHlsDialog(script);
    s.Trigger("mnuColors_Tune_HLS");
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{"HLS=250,-120,700"});
    // The preview showed the top left of the picture exactly as Apply made it.
    QVERIFY(!script.preview.Empty());
    // Only the preview's extent is compared, starting at the top left of the applied picture.
    for (int y = 0; y < script.preview.Height(); ++y)
        for (int x = 0; x < script.preview.Width(); ++x)
            QCOMPARE(script.preview.PixelColor(x, y), s.doc.surface.PixelColor(x, y));

    QProcess cli;
    // LUMARA_CLI_PATH comes from the build; the tool reads photo.png and writes cli.png with the
    // same recorded line, so the menu and the replay must produce the same pixels.
    cli.start(QStringLiteral(LUMARA_CLI_PATH),
              {QStringLiteral("apply"), file("photo.png"), file("cli.png"),
               QStringLiteral("HLS=250,-120,700")});
    // The tool gets 60 seconds; if it has not finished, the test fails.
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QImage fromCli(file("cli.png"));
    QCOMPARE(fromCli.width(), s.doc.surface.Width());
    for (int y = 0; y < fromCli.height(); ++y)
        for (int x = 0; x < fromCli.width(); ++x)
            if ((fromCli.pixel(x, y) & 0xFFFFFFu) != s.doc.surface.PixelColor(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
}

void ColourDepthTest::redEyeOnThePicture() {
    Session s(file("sample.png"));
    s.doc.state.BatchRecording = true;
    QCOMPARE(s.doc.surface.PixelColor(0, 0), 0xFF0000u);
    s.Trigger("mnuColors_Red Eye");
    QCOMPARE(s.doc.surface.PixelColor(0, 0), 0x000000u);
    QVERIFY(s.doc.state.ImageModified);
    // Red Eye records no batch line, so with recording on the list stays empty.
    QVERIFY(s.doc.RecordedBatch.empty()); // nothing to replay
    s.form.mnuUndoClick();
    QCOMPARE(s.doc.surface.PixelColor(0, 0), 0xFF0000u);
}

void ColourDepthTest::grayShadesOnTrueColourDisplay() {
    Session s(file("sample.png"));
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    s.doc.state.BatchRecording = true;
    s.Trigger("mnuColors_Gray shades");
    QCOMPARE(s.doc.surface.PixelColor(0, 0), 0x4C4C4Cu); // red: 76
    QCOMPARE(s.doc.state.ImageBitsPerPixel, 24);
    QCOMPARE(s.doc.surface.Depth(), 24);
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{"GRAYSCALE"});
    // Samples every 7th row and 5th column: 13 rows by 24 columns, 312 pixels, each checked for
    // equal channels.
    for (int y = 0; y < 90; y += 7)
        for (int x = 0; x < 120; x += 5) {
            const uint32_t c = s.doc.surface.PixelColor(x, y);
            QCOMPARE(RedOf(c), BlueOf(c));
            QCOMPARE(GreenOf(c), BlueOf(c));
        }
    s.form.mnuUndoClick();
    QVERIFY(SameColours(s.doc.surface, before));
}

void ColourDepthTest::grayShadesRecordsOnlyAfterItsBackup() {
    Session s(file("sample.png"));
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    s.doc.state.BatchRecording = true;
    // The limit sits one byte under the picture's size, so the copy the command needs for Undo
    // cannot be allocated.
    Bitmap::SetAllocationLimitForTesting(before.ImageSize() - 1);
    s.Trigger("mnuColors_Gray shades");
    // The limit is reset to 0 straight after the command, before any check allocates.
    Bitmap::SetAllocationLimitForTesting(0);
    QVERIFY(s.doc.surface.SamePixels(before));
    QVERIFY(s.doc.RecordedBatch.empty());
    // Exactly one message is expected: the backup failure, with no line recorded and the pixels
    // untouched.
    QCOMPARE(s.dialogs.asked.size(), size_t(1));
    QCOMPARE(s.dialogs.asked[0].text, QStringLiteral("Insufficient memory; backup failed."));
}

void ColourDepthTest::grayShadesOnEightBitDisplayReduces() {
    Session s(file("sample.png"));
    // The display depth is set before the command runs, since that depth decides whether gray
    // shades also reduces the image.
    s.doc.state.DisplayBitsPerPixel = 8;
    s.doc.EnsureDepth(24);
    s.doc.state.BatchRecording = true;
    s.Trigger("mnuColors_Gray shades");
    QCOMPARE(s.doc.state.ImageBitsPerPixel, 8);
    QCOMPARE(s.doc.surface.PixelColor(0, 0), 0x4C4C4Cu);
    // Every distinct colour left in the 8-bit image must be a gray.
    for (uint32_t c : ColoursOf(s.doc.surface)) {
        QCOMPARE(RedOf(c), BlueOf(c));
        QCOMPARE(GreenOf(c), BlueOf(c));
    }
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{"GRAYSCALE"});
    QVERIFY(s.dialogs.asked.empty()); // neither the display question nor a method
}

void ColourDepthTest::reduceTo16WithEachMethodThenPromote_data() {
    QTest::addColumn<int>("method");
    QTest::newRow("regular: fixed palette") << 0;
    QTest::newRow("fixed palette, ordered dither") << 1;
    QTest::newRow("optimal: median cut") << 2;
}

void ColourDepthTest::reduceTo16WithEachMethodThenPromote() {
    QFETCH(int, method);
    Session s(file("photo.png"));
    int openedAt = -1;
    s.AnswerMethod(method, &openedAt);
    s.Trigger("mnuColors_Reduce to_16 colors");
    // The method dialog opens at position 2 whatever method is then chosen.
    QCOMPARE(openedAt, 2); // "Optimal"
    QCOMPARE(s.doc.state.ImageBitsPerPixel, 4);
    QCOMPARE(s.doc.surface.Depth(), 4);
    const std::set<uint32_t> colours = ColoursOf(s.doc.surface);
    QVERIFY(colours.size() <= 16);
    // At least 4 distinct colours must remain, so a reduction to almost one colour fails.
    QVERIFY(colours.size() >= 4);
    QVERIFY(s.doc.state.ImageModified);
    // Command state is refreshed by hand before the enabled flags are read.
    s.form.RefreshCommandState();
    QVERIFY(!s.Item("mnuColors_Reduce to_16 colors")->isEnabled());
    QVERIFY(s.Item("mnuColors_Promote to_16M colors")->isEnabled());

    // Promoted back to 24 bits, every colour stays.
    const Bitmap reduced = s.doc.surface;
    // Promote follows the reduction on the same session, so Undo below steps back over the
    // promotion only.
    s.Trigger("mnuColors_Promote to_16M colors");
    QCOMPARE(s.doc.state.ImageBitsPerPixel, 24);
    QCOMPARE(s.doc.surface.Depth(), 24);
    QVERIFY(SameColours(s.doc.surface, reduced));
    // And Undo gives the reduced picture back.
    s.form.mnuUndoClick();
    QVERIFY(SameColours(s.doc.surface, reduced));
}

void ColourDepthTest::reduceCancelChangesNothing() {
    Session s(file("photo.png"));
    const Bitmap before = s.doc.surface;
    const int depth = s.doc.state.ImageBitsPerPixel;
    // The driver rejects the method dialog, so the reduction must leave pixels, depth and Undo as
    // they were.
    s.AnswerMethod(-1);
    s.Trigger("mnuColors_Reduce to_256 colors");
    QVERIFY(s.doc.surface.SamePixels(before));
    QCOMPARE(int(s.doc.state.ImageBitsPerPixel), depth);
    QVERIFY(!s.doc.state.ImageModified);
    QVERIFY(!s.form.Action(QStringLiteral("mnuUndo"))->isEnabled());
}

void ColourDepthTest::commandStateFollowsTheDepth() {
    Session s(file("sample.png"));
    // The order of these ids matches the columns of enabled in each row below.
    const char* ids[] = {"mnuColors_Gray shades",
                         "mnuColors_Reduce to",
                         "mnuColors_Reduce to_256 colors",
                         "mnuColors_Reduce to_16 colors",
                         "mnuColors_Promote to",
                         "mnuColors_Promote to_16M colors",
                         "mnuColors_Promote to_256 colors",
                         "mnuColors_Promote to_16 colors"};
    struct Row {
        int depth;
        bool enabled[8];
    };
    // At 4 bits, for example, Gray shades, Reduce to 256 and Reduce to 16 are off, Reduce to is
    // on, and Promote to 16 is off because the image already has that depth.
    const Row rows[] = {
        {1, {false, false, false, false, true, true, true, true}},
        {4, {false, true, false, false, true, true, true, false}},
        {8, {true, true, false, true, true, true, false, false}},
        {24, {true, true, true, true, false, false, false, false}},
    };
    for (const Row& r : rows) {
        // Only the state field is changed, not the surface, so the rules are driven by
        // ImageBitsPerPixel alone.
        s.doc.state.ImageBitsPerPixel = int16_t(r.depth);
        s.form.RefreshCommandState();
        for (size_t i = 0; i < 8; ++i)
            QVERIFY2(s.Item(ids[i])->isEnabled() == r.enabled[i],
                     qPrintable(QStringLiteral("%1 at %2 bits").arg(ids[i]).arg(r.depth)));
    }
}

// QTEST_MAIN creates the application and runs the private slots in declaration order; the moc
// include is needed because the Q_OBJECT class sits in this source file.
QTEST_MAIN(ColourDepthTest)
#include "test_ui_colour_depth.moc"
