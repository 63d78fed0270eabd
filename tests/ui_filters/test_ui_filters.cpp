// The Image menu's Smooth, Descreen and Sharpen commands in the main window:
// the dialogs (driven through their test hook) with their remembered
// positions, the preview, Apply and Undo, the recorded lines, and the same
// pixels as `lumara-cli apply` with the recorded line.
#include "ScriptedDialogs.h"
#include "WindowSession.h"
#include "app/ui/TWebForm.h"
#include "document/ImageWriter.h"
#include "document/ui/TPix.h"
#include "gui/Dialogs.h"
#include "processing/dialogs/ui/TFXdlg.h"
#include "processing/filters/NeighbourhoodFilters.h"
#include "processing/operations/Operations.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

using namespace lumara;
using lumara::testing::DriveFilterDialog;
using lumara::testing::FilterScript;
using lumara::testing::Session;

namespace {

// A photo-like picture: gradients, a hard edge and some speckle.
Bitmap Sample(int w, int h) {
    // Builds a 24-bit test picture with the same pixels on every run, because the generator state
    // always starts at 7. Each pixel steps a linear congruential generator. The first byte is a
    // left-to-right ramp, the second jumps from 40 to 200 past the middle column, and the third is
    // a top-to-bottom ramp. w and h must both exceed 1, because the ramps divide by w - 1 and h -
    // 1.
    Bitmap b(w, h, 24);
    uint32_t state = 7;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = b.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            state = state * 1664525u + 1013904223u;
            // A speckle of 120 is added when the top byte of the state is below 12, which happens
            // for roughly 12 of every 256 pixels. For example, at x = 258 of 260 the ramp gives
            // 258 * 255 / 259 = 254, and adding 120 gives 374, which std::min clamps to 255.
            const int speckle = (state >> 24) < 12 ? 120 : 0;
            p[0] = uint8_t(std::min(255, x * 255 / (w - 1) + speckle));
            p[1] = uint8_t(x > w / 2 ? 200 : 40);
            p[2] = uint8_t((y * 255) / (h - 1));
        }
    }
    return b;
}

// Width, height and depth are compared first, so Bitmap::SamePixels only runs on two bitmaps of
// the same shape.
bool SamePixels(const Bitmap& a, const Bitmap& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() && a.Depth() == b.Depth() &&
           a.SamePixels(b);
}

// Finds the action by its object name among the form's children and returns null when none
// matches. Only menusHoldEveryFilter checks for null; the other tests trigger the result directly.
QAction* MenuItem(TWebForm& form, const QString& name) {
    return form.findChild<QAction*>(name);
}

} // namespace

class FiltersTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void menusHoldEveryFilter();
    void dialogFiltersEqualTheCommandLineTool_data();
    void dialogFiltersEqualTheCommandLineTool();
    void dialogsStartWhereTheyWereLeft();
    void cancelPutsThePictureBack();
    void commandsWithoutDialogRecordTheirLine_data();
    void commandsWithoutDialogRecordTheirLine();
    void enrichWithoutMemoryKeepsThePicture();

  private:
    // Joins a name to the temporary directory, which lives as long as the test object, so the
    // picture written in initTestCase is still there for every test.
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir_;
};

void FiltersTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // Points the runtime directory at the temporary directory.
    qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    // The 260 x 210 photo is written once, and each test opens it in a fresh Session.
    WriteImageFile(Sample(260, 210), file("photo.png").toStdString(), stPng);
}

void FiltersTest::menusHoldEveryFilter() {
    Session s;
    // Each pair is an action's object name and its displayed text, where & marks the mnemonic
    // letter.
    const std::pair<const char*, const char*> items[] = {
        {"mnuClean", "&Clean"},
        {"mnuFilters_Enrich", "&Enrich"},
        {"mnuGaussian1", "&Gaussian"},
        {"mnuDefocus1", "De&Focus"},
        {"mnuSoften1", "&Soften"},
        {"mnuOutlier1", "&Outlier"},
        {"mnuDespeckle1", "&Despeckle"},
        {"mnuUnSpot1", "&UnSpot"},
        {"mnuFilters_DeLace", "De&Lace"},
        {"mnuFilters_DescreenLight", "&Light"},
        {"mnuFilters_DescreenMedium", "&Medium"},
        {"mnuFilters_DescreenStrong", "&Strong"},
        {"mnuFilters_DescreenHigh", "&High res"},
        {"mnuUnsharpMask1", "&Unsharp mask"},
        {"mnuMeanRemoval1", "&Mean removal"},
        {"mnuHighpassMedium1", "High pass - m&edium"},
        {"mnuHighpassLight1", "High pass - &light"},
    };
    for (const auto& [id, text] : items) {
        QAction* a = MenuItem(s.form, QString::fromUtf8(id));
        QVERIFY2(a, id);
        QCOMPARE(a->text(), QString::fromUtf8(text));
    }
    // In their submenus of the Image menu, in order.
    const std::pair<const char*, int> menus[] = {
        {"mnuFilters_Smooth", 9}, {"mnuFilters_Descreen", 4}, {"mnuFilters_Sharpen", 4}};
    for (const auto& [id, count] : menus) {
        QMenu* m = s.form.commands.Menu(QString::fromUtf8(id));
        QVERIFY2(m, id);
        QCOMPARE(int(m->actions().size()), count);
    }
    QCOMPARE(s.form.commands.Menu(QStringLiteral("mnuFilters_Smooth"))->actions().first(),
             MenuItem(s.form, QStringLiteral("mnuClean")));
}

// sliders is how many sliders the script moves, and first and second are their positions. title is
// the dialog's expected title. line is the one batch line expected to be recorded, and it is also
// passed to the command-line tool. Rows with two sliders record both values, separated by a comma.
void FiltersTest::dialogFiltersEqualTheCommandLineTool_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("sliders");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("line");
    QTest::newRow("gaussian") << "mnuGaussian1" << 1 << 230 << 0
                              << "Set Smoothing (Gaussian) effect to"
                              << "GAUSSIAN=230";
    QTest::newRow("despeckle") << "mnuDespeckle1" << 1 << 6 << 0
                               << "Set Despeckle (Median) effect to"
                               << "DESPECKLE=6";
    QTest::newRow("unspot") << "mnuUnSpot1" << 1 << 3 << 0 << "Set Spot Remover to clean"
                            << "UNSPOT=3";
    QTest::newRow("mean removal") << "mnuMeanRemoval1" << 1 << 7 << 0
                                  << "Set Sharpening (Mean Removal) effect to"
                                  << "MEANREMOVAL=7";
    QTest::newRow("unsharp") << "mnuUnsharpMask1" << 2 << 200 << 120 << "Set UnSharp Mask effect to"
                             << "UNSHARPMASK=200,120";
    QTest::newRow("clean") << "mnuClean" << 2 << 250 << 200 << "Set Cleaning Mask effect to"
                           << "CLEAN=250,200";
}

void FiltersTest::dialogFiltersEqualTheCommandLineTool() {
    QFETCH(QString, item);
    QFETCH(int, sliders);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QString, title);
    QFETCH(QString, line);
    Session s(file("photo.png"));
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    s.doc.state.BatchRecording = true;

    FilterScript script;
    script.sliders = sliders;
    script.positions = {first, second, 0};
    // The script is armed before the trigger, because the dialog is opened and driven inside that
    // call, and the script's title, preview and positions are read afterwards.
    DriveFilterDialog(script);
    MenuItem(s.form, item)->trigger();
    QCOMPARE(script.title, title);
    // Exactly one line must be recorded, equal to the row's line.
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{line.toStdString()});
    QVERIFY(s.doc.state.ImageModified);
    QVERIFY(!SamePixels(s.doc.surface, before));

    // The preview showed the top left of exactly this picture.
    Bitmap shown(script.preview.Width(), script.preview.Height(), 24);
    for (int y = 0; y < shown.Height(); ++y)
        std::memcpy(shown.ScanLine(y), s.doc.surface.ScanLine(y), size_t(shown.Width()) * 3);
    // A width above 100 makes sure the comparison covers a real area and not an empty or tiny
    // preview.
    QVERIFY(script.preview.Width() > 100);
    QVERIFY(SamePixels(shown, script.preview));

    // Runs the command-line tool on the unfiltered file with the recorded line, allowing up to 60
    // seconds. Each pixel is compared with the alpha byte masked off by 0xFFFFFF, and the loop
    // stops at the first pixel that differs. Only the width is compared, and the loops follow the
    // tool's own height.
    QProcess cli;
    cli.start(QStringLiteral(LUMARA_CLI_PATH),
              {QStringLiteral("apply"), file("photo.png"), file("cli.png"), line});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QImage fromCli(file("cli.png"));
    QCOMPARE(fromCli.width(), s.doc.surface.Width());
    for (int y = 0; y < fromCli.height(); ++y)
        for (int x = 0; x < fromCli.width(); ++x)
            if ((fromCli.pixel(x, y) & 0xFFFFFFu) != s.doc.surface.PixelColor(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));

    // Undo must bring back exactly the pixels from before the filter.
    s.form.mnuUndoClick();
    QVERIFY(SamePixels(s.doc.surface, before));
}

void FiltersTest::dialogsStartWhereTheyWereLeft() {
    Session s(file("photo.png"));
    // The first time at the remembered starting positions.
    const std::pair<const char*, std::array<int, 2>> starts[] = {
        {"mnuGaussian1", {192, 0}},  {"mnuDefocus1", {112, 0}},      {"mnuSoften1", {7, 0}},
        {"mnuOutlier1", {255, 0}},   {"mnuDespeckle1", {4, 0}},      {"mnuUnSpot1", {-7, 0}},
        {"mnuMeanRemoval1", {4, 0}}, {"mnuHighpassMedium1", {3, 0}}, {"mnuHighpassLight1", {3, 0}},
        {"mnuClean", {240, 64}},     {"mnuUnsharpMask1", {160, 48}}};
    for (const auto& [id, start] : starts) {
        FilterScript script;
        script.apply = false;
        DriveFilterDialog(script);
        MenuItem(s.form, QString::fromUtf8(id))->trigger();
        QCOMPARE(script.opened[0], start[0]);
        if (start[1]) QCOMPARE(script.opened[1], start[1]);
    }
    // After Apply, where it was left; Cancel keeps the earlier position.
    FilterScript applied;
    // Apply Unsharp at 100 and 30, then open it again and Cancel after moving the first slider to
    // 10. The cancelled opening must start at 100 and 30, and the third opening must still start
    // at 100, so only Apply stores the positions.
    applied.sliders = 2;
    applied.positions = {100, 30, 0};
    DriveFilterDialog(applied);
    MenuItem(s.form, QStringLiteral("mnuUnsharpMask1"))->trigger();
    FilterScript cancelled;
    cancelled.sliders = 1;
    cancelled.positions = {10, 0, 0};
    cancelled.apply = false;
    DriveFilterDialog(cancelled);
    MenuItem(s.form, QStringLiteral("mnuUnsharpMask1"))->trigger();
    QCOMPARE(cancelled.opened[0], 100);
    QCOMPARE(cancelled.opened[1], 30);
    FilterScript again;
    again.apply = false;
    DriveFilterDialog(again);
    MenuItem(s.form, QStringLiteral("mnuUnsharpMask1"))->trigger();
    QCOMPARE(again.opened[0], 100);
}

void FiltersTest::cancelPutsThePictureBack() {
    // Despeckle is moved to 9 and then cancelled. Whatever the dialog showed, the surface must
    // equal the copy, the modified flag must stay clear and nothing may be recorded.
    Session s(file("photo.png"));
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    s.doc.state.BatchRecording = true;
    FilterScript script;
    script.sliders = 1;
    script.positions = {9, 0, 0};
    script.apply = false;
    DriveFilterDialog(script);
    MenuItem(s.form, QStringLiteral("mnuDespeckle1"))->trigger();
    QVERIFY(SamePixels(s.doc.surface, before));
    QVERIFY(!s.doc.state.ImageModified);
    QVERIFY(s.doc.RecordedBatch.empty());
}

void FiltersTest::commandsWithoutDialogRecordTheirLine_data() {
    // These commands open no dialog, and each row's line is both the operation name and the batch
    // line.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("line");
    QTest::newRow("light") << "mnuFilters_DescreenLight"
                           << "DESCREEN_LIGHT";
    QTest::newRow("medium") << "mnuFilters_DescreenMedium"
                            << "DESCREEN_MEDIUM";
    QTest::newRow("strong") << "mnuFilters_DescreenStrong"
                            << "DESCREEN_STRONG";
    QTest::newRow("high res") << "mnuFilters_DescreenHigh"
                              << "DESCREEN_HIGH";
    QTest::newRow("enrich") << "mnuFilters_Enrich"
                            << "ENRICH";
    QTest::newRow("delace") << "mnuFilters_DeLace"
                            << "DELACE";
}

void FiltersTest::commandsWithoutDialogRecordTheirLine() {
    QFETCH(QString, item);
    QFETCH(QString, line);
    Session s(file("photo.png"));
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    // The expected picture comes from running the operation found by that name directly on a copy,
    // with empty maps, histograms and values. FindOperation is assumed to find every name in the
    // table.
    Bitmap expected = before;
    ChannelMaps maps;
    Histograms hist;
    OperationValues values{};
    FindOperation(line.toStdString())->run(expected, maps, hist, values);

    MenuItem(s.form, item)->trigger();
    // The first run happens while recording is off, so no line may appear, and no message may be
    // shown.
    QVERIFY(s.doc.RecordedBatch.empty());
    QVERIFY(SamePixels(s.doc.surface, expected));
    QVERIFY(s.doc.state.ImageModified);
    QVERIFY(s.dialogs.asked.empty());

    // After Undo the command runs again with recording on, and this time it must record exactly
    // its line.
    s.form.mnuUndoClick();
    QVERIFY(SamePixels(s.doc.surface, before));
    s.doc.state.BatchRecording = true;
    MenuItem(s.form, item)->trigger();
    QCOMPARE(s.doc.RecordedBatch, std::vector<std::string>{line.toStdString()});
}

// The enlarged copy cannot be had: the picture stays, the user is told, and
// nothing is recorded.
void FiltersTest::enrichWithoutMemoryKeepsThePicture() {
    // The allocation limit is set to twice the picture's size so the enlarged copy cannot be made.
    // It is set back to 0 right after the trigger, before the checks make their own bitmaps. The
    // size stays 260 wide, and exactly one message is shown.
    Session s(file("photo.png"));
    s.doc.EnsureDepth(24);
    const Bitmap before = s.doc.surface;
    s.doc.state.BatchRecording = true;
    Bitmap::SetAllocationLimitForTesting(before.ImageSize() * 2);
    MenuItem(s.form, QStringLiteral("mnuFilters_Enrich"))->trigger();
    Bitmap::SetAllocationLimitForTesting(0);
    QVERIFY(SamePixels(s.doc.surface, before));
    QCOMPARE(s.doc.surface.Width(), 260);
    QVERIFY(s.doc.RecordedBatch.empty());
    QCOMPARE(s.dialogs.asked.size(), size_t(1));
    QCOMPARE(s.dialogs.asked[0].text, QStringLiteral("Not enough memory for this operation."));
}

QTEST_MAIN(FiltersTest)
#include "test_ui_filters.moc"
