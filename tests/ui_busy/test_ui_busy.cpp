// Busy status, the progress bar of status panel 0, the progress window and
// the window side of undo.
#include "ScriptedDialogs.h"
#include "codecs/model/Bitmap.h"
#include "document/Document.h"
#include "document/Undo.h"
#include "document/ui/BusyStatus.h"
#include "document/ui/TStatusForm.h"
#include "document/ui/TStatusPanel.h"
#include "document/ui/UndoCommand.h"
#include "gui/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace lumara;

namespace {

// Counts the paints a widget receives.
class PaintCounter : public QObject {
  public:
    // Goes up by one for each Paint event that reaches the watched object; tests read it before
    // and after a call to see whether that call repainted.
    int paints = 0;

  protected:
    // Returning false lets every event, paint included, go on to the widget, so the counter only
    // observes.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Gives doc a w by h 24-bit surface in one colour and sets the state fields to match, loaded and
// unmodified, so busy, backup and undo code see a picture without opening a file. Ready later
// builds panel 2's text from these fields: 40, 30 and 24 give "40x30(24) dib".
void LoadPicture(Document& doc, int w, int h) {
    doc.surface.Create(w, h, 24);
    doc.surface.Fill(0x336699);
    doc.state.ImageWidth = w;
    doc.state.ImageHeight = h;
    doc.state.ImageBitsPerPixel = 24;
    doc.state.DisplayBitsPerPixel = 24;
    doc.state.ImageModified = false;
    doc.state.ImageLoaded = true;
}

// Screenshots go to the system temp folder; most saves are there for looking at by hand, and only
// some tests check that the save succeeded.
QString OutputPath(const char* name) {
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

// Each private slot is one test case, run in order by QTEST_MAIN, with cleanup called after each;
// a slot ending in _data supplies the rows for the slot of the same name.
class BusyTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup();

    void progressWindowLayout();
    void progressWindowClearsTheCancelRequest();
    void cancelButtonSetsTheRequest();
    void escapeIsCancel();
    void absentTextsLeaveTheirLines();
    void progressWindowIsCentredAndRepaintsItsStatus();
    void longPathIsShortenedInTheMiddle_data();
    void longPathIsShortenedInTheMiddle();

    void panelDrawsOnlyNewFivePercentSteps();
    void panelBarCoversThePercentOfThePanel();
    void panelShowsTheTextAgainAfterProgress();

    void statusPanelIsOwnerDrawn();
    void busyAndReady();
    void backupFailureShowsTheMessage();
    void backupAndUndoKeepTheCommandState();
    void undoHandledWhileBusyRestoresOnce();
};

// Runs after every test, so a test that stops early does not carry its state into the next one. It
// resets the allocation limit with 0, the value the tests pass to lift a lowered limit, and puts
// the default cursor back if an hourglass was left up.
void BusyTest::cleanup() {
    Bitmap::SetAllocationLimitForTesting(0);
    ShowDefaultCursor();
}

// The window must open at a fixed 375 by 80 size and stay on top, with only the context-help
// button in its title bar; it must start with default texts and 0 to 100 bars.
void BusyTest::progressWindowLayout() {
    bool cancel = false;
    TStatusForm form(cancel);
    form.Open(QStringLiteral("Batch conversion"));
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.size(), QSize(375, 80));
    QCOMPARE(form.windowTitle(), QStringLiteral("Batch conversion"));
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(form.windowFlags() & Qt::WindowContextHelpButtonHint);
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    // Text keeps the full string and DisplayedText what is drawn; they match here because the
    // default text fits.
    QCOMPARE(form.Status->Text(), QStringLiteral("One moment ..."));
    QCOMPARE(form.Status->DisplayedText(), QStringLiteral("One moment ..."));
    QCOMPARE(form.Label1->text(), QStringLiteral("Thumbs:"));
    QCOMPARE(form.Label2->text(), QStringLiteral("Folders:"));
    for (QProgressBar* bar : {form.Bar1, form.Bar2}) {
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
    }
    QCOMPARE(form.CancelButton->text(), QStringLiteral("Cancel"));
    QVERIFY(!form.CancelButton->icon().isNull());
    // Status on top, then the two rows; Cancel to the right of the bars.
    QVERIFY(form.Status->geometry().bottom() < form.Bar1->geometry().top());
    QVERIFY(form.Bar1->geometry().bottom() < form.Bar2->geometry().top());
    QVERIFY(form.Label1->geometry().right() < form.Bar1->geometry().left());
    QVERIFY(form.CancelButton->geometry().left() > form.Bar1->geometry().right());
    // The whole Cancel button must lie inside the 375 by 80 client area.
    QVERIFY(QRect(0, 0, 375, 80).contains(form.CancelButton->geometry()));
    form.Bar1->setValue(40);
    form.Bar2->setValue(100);
    QCOMPARE(form.Bar1->value(), 40);
    form.grab().save(OutputPath("lumara_status_form.png"));
}

// The constructor writes false through the flag it is bound to, so a request left over from an
// earlier run cannot cancel the new one.
void BusyTest::progressWindowClearsTheCancelRequest() {
    bool cancel = true;
    TStatusForm form(cancel);
    QVERIFY(!cancel);
}

// A long loop learns of a click because the form writes straight into doc.state.CancelRequest,
// which the loop polls.
void BusyTest::cancelButtonSetsTheRequest() {
    Document doc;
    TStatusForm form(doc.state.CancelRequest);
    form.Open(QStringLiteral("Unzip"));
    QVERIFY(!doc.state.CancelRequest);
    QTest::mouseClick(form.CancelButton, Qt::LeftButton);
    QVERIFY(doc.state.CancelRequest);
    // After the click the hourglass and wait cursor are up while the window stays open.
    QVERIFY(HourglassShown());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QVERIFY(form.isVisible()); // the loop closes it when it sees the request
}

// Escape takes the same path as the Cancel button: it sets the flag and leaves the window open.
void BusyTest::escapeIsCancel() {
    bool cancel = false;
    TStatusForm form(cancel);
    form.Open(QStringLiteral("Unzip"));
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(cancel);
    QVERIFY(form.isVisible());
}

// SetTexts takes the status line and the two labels; std::nullopt, or leaving an argument out,
// keeps that line as it was. The first call therefore keeps "Thumbs:", and the second keeps both
// "Converting" and "Files:".
void BusyTest::absentTextsLeaveTheirLines() {
    bool cancel = false;
    TStatusForm form(cancel);
    form.SetTexts(QStringLiteral("Converting"), std::nullopt, QStringLiteral("Files:"));
    QCOMPARE(form.Status->Text(), QStringLiteral("Converting"));
    QCOMPARE(form.Label1->text(), QStringLiteral("Thumbs:"));
    QCOMPARE(form.Label2->text(), QStringLiteral("Files:"));
    form.SetTexts(std::nullopt, QStringLiteral("Pictures:"));
    QCOMPARE(form.Status->Text(), QStringLiteral("Converting"));
    QCOMPARE(form.Label1->text(), QStringLiteral("Pictures:"));
    QCOMPARE(form.Label2->text(), QStringLiteral("Files:"));
}

void BusyTest::progressWindowIsCentredAndRepaintsItsStatus() {
    bool cancel = false;
    TStatusForm form(cancel);
    form.Open(QStringLiteral("Unzip"));
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Within the width of the window frame the platform adds.
    const QPoint offset = form.geometry().center() - screen.center();
    QVERIFY2(offset.manhattanLength() <= 8,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));

    // The counts are read right after each call, with no event loop in between, so SetTexts must
    // repaint Status at once. This holds even when only a label changes and the status text is
    // nullopt.
    PaintCounter counter;
    form.Status->installEventFilter(&counter);
    form.SetTexts(QStringLiteral("picture.jpg"));
    QVERIFY(counter.paints >= 1);
    const int before = counter.paints;
    form.SetTexts(std::nullopt, QStringLiteral("Files:"));
    QVERIFY(counter.paints > before);
}

void BusyTest::longPathIsShortenedInTheMiddle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("tail");
    // Each row gives a path too wide for the status line, plus the start and end the shortened
    // text must keep.
    QTest::newRow("deep folders") << QStringLiteral(
                                         "/home/someone/pictures/2026/holidays/the coast in august/"
                                         "second week/morning walks/beach_at_sunrise_0042.jpg")
                                  << QStringLiteral("/home") << QStringLiteral("0042.jpg");
    // 200 'x' characters make the file name alone too wide, so the cut falls inside the name while
    // "/tmp/" and "_end.png" survive.
    QTest::newRow("one long name")
        << QStringLiteral("/tmp/") + QString(200, QLatin1Char('x')) + QStringLiteral("_end.png")
        << QStringLiteral("/tmp/") << QStringLiteral("_end.png");
}

void BusyTest::longPathIsShortenedInTheMiddle() {
    QFETCH(QString, path);
    QFETCH(QString, head);
    QFETCH(QString, tail);
    bool cancel = false;
    TStatusForm form(cancel);
    form.Open(QStringLiteral("Batch conversion"));
    form.SetTexts(path);
    // Only the displayed text is shortened; Text still returns the whole path.
    QCOMPARE(form.Status->Text(), path);
    const QString shown = form.Status->DisplayedText();
    QVERIFY2(shown != path, qPrintable(shown));
    // Either the single ellipsis character or three dots is accepted as the cut mark.
    QVERIFY2(shown.contains(QChar(0x2026)) || shown.contains(QStringLiteral("...")),
             qPrintable(shown));
    QVERIFY2(shown.startsWith(head), qPrintable(shown));
    QVERIFY2(shown.endsWith(tail), qPrintable(shown));
    // The shortened text must fit in the label's width in its own font.
    QVERIFY(form.Status->fontMetrics().horizontalAdvance(shown) <= form.Status->width());
    form.grab().save(OutputPath("lumara_status_form_long.png"));
}

// StartProgress paints once. After that, SetProgress repaints only when p reaches a multiple of 5
// above the last drawn step. For 1, 3, 5, 5, 7, 10: 1 and 3 stay below 5, the first 5 paints, the
// repeat 5 and 7 do not, and 10 paints. That gives drawn = 2 and a final step of 10.
void BusyTest::panelDrawsOnlyNewFivePercentSteps() {
    TStatusPanel panel;
    panel.resize(110, 20);
    panel.setText(QStringLiteral("Loading..."));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    PaintCounter counter;
    // The filter goes on after the window is exposed, so the paints from showing it are not
    // counted.
    panel.installEventFilter(&counter);

    panel.StartProgress();
    QVERIFY(panel.InProgress());
    const int afterStart = counter.paints;
    // Exactly one paint, counted without running the event loop, so StartProgress repaints
    // synchronously.
    QCOMPARE(afterStart, 1);
    int drawn = 0;
    for (int p : {1, 3, 5, 5, 7, 10}) {
        const int before = counter.paints;
        panel.SetProgress(p);
        if (counter.paints > before) {
            ++drawn;
            QVERIFY2(p == 5 || p == 10, qPrintable(QString::number(p)));
            QCOMPARE(panel.ProgressStep(), p);
        }
    }
    QCOMPARE(drawn, 2);
    QCOMPARE(panel.ProgressStep(), 10);
}

void BusyTest::panelBarCoversThePercentOfThePanel() {
    TStatusPanel panel;
    panel.resize(110, 20);
    panel.setText(QStringLiteral("Loading..."));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // SetProgress on a panel that is not in progress starts the progress itself.
    panel.SetProgress(50); // starts the progress on its own
    QVERIFY(panel.InProgress());
    QCOMPARE(panel.ProgressStep(), 50);

    const QImage image = panel.grab().toImage();
    QVERIFY(image.save(OutputPath("lumara_status_panel_50.png")));
    const QRect r = panel.ProgressRect();
    QVERIFY(r.width() > 50);
    // With ProgressRect width W, the bar covers W*50/100 pixels from the left, using integer
    // division. For W = 101 that is 50, so left+49 is the last bar pixel and left+50 the first
    // trough pixel. Requiring W > 50 makes sure both parts have pixels.
    const int barEnd = r.left() + r.width() * 50 / 100; // first pixel after the bar
    const int y = r.center().y();
    const QRgb bar = panel.BarColor().rgb();
    const QRgb trough = panel.TroughColor().rgb();
    QVERIFY(bar != trough);
    QCOMPARE(image.pixel(r.left(), y), bar);
    QCOMPARE(image.pixel(barEnd - 1, y), bar);
    QCOMPARE(image.pixel(barEnd, y), trough);
    QCOMPARE(image.pixel(r.right(), y), trough);
    // Column left+2 must be bar colour from the top row to the bottom row, so the bar fills the
    // full height of the rectangle.
    QCOMPARE(image.pixel(r.left() + 2, r.top()), bar);
    QCOMPARE(image.pixel(r.left() + 2, r.bottom()), bar);

    // At 100 the bar reaches the right edge of the rectangle.
    panel.SetProgress(100);
    const QImage full = panel.grab().toImage();
    QVERIFY(full.save(OutputPath("lumara_status_panel_100.png")));
    QCOMPARE(full.pixel(r.right(), y), bar);
}

void BusyTest::panelShowsTheTextAgainAfterProgress() {
    TStatusPanel panel;
    panel.resize(110, 20);
    panel.setText(QStringLiteral("Loaded 0.12"));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // EndProgress must clear the bar entirely: no pixel of bar colour remains, and the step goes
    // back to 0.
    panel.SetProgress(100);
    panel.EndProgress();
    QVERIFY(!panel.InProgress());
    QCOMPARE(panel.ProgressStep(), 0);
    const QImage image = panel.grab().toImage();
    QVERIFY(image.save(OutputPath("lumara_status_panel_text.png")));
    const QRgb bar = panel.BarColor().rgb();
    int barPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == bar) ++barPixels;
    QCOMPARE(barPixels, 0);
    // A new run draws its first step again.
    panel.SetProgress(100);
    QCOMPARE(panel.ProgressStep(), 100);
}

// The panel paints its own button-face background and draws its text from 3 pixels right and 4
// down inside contentsRect. The scan of the first 40 columns must find ink that differs from the
// face.
void BusyTest::statusPanelIsOwnerDrawn() {
    TStatusPanel panel;
    QLabel description;
    description.setText(QStringLiteral("640x480(24) dib"));
    panel.DescriptionPanel = &description;
    panel.resize(110, 22);
    panel.setText(QStringLiteral("Ready."));
    const QImage image = panel.grab().toImage();
    const QRect r = panel.contentsRect();
    // The button face behind the text, the text from 3 by 4 pixels in.
    const QRgb face = panel.palette().color(QPalette::Button).rgb();
    QCOMPARE(image.pixel(r.right() - 1, r.bottom() - 1), face);
    QCOMPARE(image.pixel(r.left() + 1, r.top() + 1), face);
    int inked = 0;
    for (int y = r.top() + 4; y <= r.bottom(); ++y)
        for (int x = r.left() + 3; x < r.left() + 40; ++x)
            if (image.pixel(x, y) != face) ++inked;
    QVERIFY(inked > 0);
    // With a label attached as DescriptionPanel, the test expects that label to end up as wide as
    // its text plus 12 pixels.
    QCOMPARE(description.width(),
             description.fontMetrics().horizontalAdvance(description.text()) + 12);
}

void BusyTest::busyAndReady() {
    Document doc;
    LoadPicture(doc, 40, 30);
    TStatusPanel panel0;
    QLabel panel2;
    // ProgressPanel returns panel 0 when it is a TStatusPanel; with a plain QLabel it returns
    // nullptr, as checked further down.
    BusyStatus busy(doc, &panel0, &panel2);
    QCOMPARE(busy.ProgressPanel(), &panel0);

    busy.Busy(QStringLiteral("Rotating..."));
    // Busy writes "Busy..." to both StatusText and panel 0, and its own argument to panel 2.
    QCOMPARE(doc.state.StatusText, std::string("Busy..."));
    QCOMPARE(panel0.text(), QStringLiteral("Busy..."));
    QCOMPARE(panel2.text(), QStringLiteral("Rotating..."));
    QVERIFY(HourglassShown());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // A nested Busy only replaces panel 2's text; the single Ready that follows still removes the
    // hourglass and the override cursor.
    busy.Busy(QStringLiteral("Promoting...")); // nested: still one hourglass
    QCOMPARE(panel2.text(), QStringLiteral("Promoting..."));

    busy.Ready();
    QCOMPARE(doc.state.StatusText, std::string("Ready."));
    QCOMPARE(panel0.text(), QStringLiteral("Ready."));
    // Ready rebuilds panel 2 from the document's width, height and bits per pixel.
    QCOMPARE(panel2.text(), QStringLiteral("40x30(24) dib"));
    QVERIFY(!HourglassShown());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);

    // Progress through the callback a decoder gets.
    const auto progress = busy.ProgressCallback();
    progress(3);
    QVERIFY(panel0.InProgress());
    QCOMPARE(panel0.ProgressStep(), 0);
    progress(25);
    QCOMPARE(panel0.ProgressStep(), 25);
    busy.EndProgress();
    QVERIFY(!panel0.InProgress());
    // A failed decode that never ends its progress still gets its text back.
    progress(40);
    QVERIFY(panel0.InProgress());
    // SetStatusText ends any running progress so the text is visible again. A later progress call
    // restarts it, and Ready ends it too.
    busy.SetStatusText(QStringLiteral("Error."));
    QVERIFY(!panel0.InProgress());
    progress(40);
    busy.Ready();
    QVERIFY(!panel0.InProgress());
    QCOMPARE(panel0.text(), QStringLiteral("Ready."));

    // A plain label as panel 0 still shows the texts; progress does nothing.
    QLabel plain;
    BusyStatus simple(doc, &plain, &panel2);
    QVERIFY(simple.ProgressPanel() == nullptr);
    // Without a TStatusPanel, SetProgress does nothing, while texts still reach both the label and
    // the document.
    simple.SetProgress(50);
    simple.SetStatusText(QStringLiteral("Loading..."));
    QCOMPARE(plain.text(), QStringLiteral("Loading..."));
    QCOMPARE(doc.state.StatusText, std::string("Loading..."));
}

void BusyTest::backupFailureShowsTheMessage() {
    ScriptedDialogs dialogs;
    Document doc;
    LoadPicture(doc, 64, 48);
    const Bitmap original = doc.surface;
    TStatusPanel panel0;
    QLabel panel2;
    BusyStatus busy(doc, &panel0, &panel2);
    QAction undo(QStringLiteral("&Undo"));

    // A first backup with enough memory enables Undo and asks nothing.
    QVERIFY(AutoBackUpWithMessage(doc, &busy, &undo)); // an earlier backup
    QVERIFY(undo.isEnabled());
    QVERIFY(dialogs.asked.empty());

    // The limit is one byte below the image size, so copying the surface for the backup cannot be
    // allocated.
    Bitmap::SetAllocationLimitForTesting(original.ImageSize() - 1);
    QVERIFY(!AutoBackUpWithMessage(doc, &busy, &undo));
    QCOMPARE(dialogs.asked.size(), size_t(1));
    QCOMPARE(dialogs.asked[0].text, QStringLiteral("Insufficient memory; backup failed."));
    QCOMPARE(dialogs.asked[0].kind, BoxKind::Error);
    QCOMPARE(dialogs.asked[0].buttons, BoxButtons::OK);
    QCOMPARE(doc.state.StatusText, std::string("Error."));
    QCOMPARE(panel0.text(), QStringLiteral("Error."));
    // Panel 2 keeps the Busy text of the failed step; only panel 0 and StatusText switch to
    // "Error.".
    QCOMPARE(panel2.text(), QStringLiteral("Creating backup..."));
    // Undo ends up disabled even though the earlier backup had enabled it.
    QVERIFY(!undo.isEnabled());
    QVERIFY(!HourglassShown());
    QVERIFY(doc.surface.SamePixels(original));

    // Without a status bar the box is the same.
    QVERIFY(!AutoBackUpWithMessage(doc));
    QCOMPARE(dialogs.asked.size(), size_t(2));
    QCOMPARE(dialogs.asked[1].text, BackupFailedMessage());
    QVERIFY(!HourglassShown());
}

void BusyTest::backupAndUndoKeepTheCommandState() {
    ScriptedDialogs dialogs;
    Document doc;
    LoadPicture(doc, 20, 10);
    const Bitmap original = doc.surface;
    TStatusPanel panel0;
    QLabel panel2;
    BusyStatus busy(doc, &panel0, &panel2);
    QAction undo(QStringLiteral("&Undo"));
    // Before any backup exists, UpdateUndoAction leaves the action disabled.
    UpdateUndoAction(doc, &undo);
    QVERIFY(!undo.isEnabled());

    QVERIFY(AutoBackUpWithMessage(doc, &busy, &undo));
    QVERIFY(undo.isEnabled());
    QCOMPARE(panel0.text(), QStringLiteral("Ready."));
    QVERIFY(!HourglassShown());
    doc.surface.Fill(0xFFFFFF); // the operation
    doc.state.ImageModified = true;

    int changes = 0;
    QString busyText;
    // This lambda plays the window's image-changed routine. It records panel 2 while it runs, so
    // the check below shows RunUndo calls it during "Loading backup...". It also sets
    // ImageModified, so the later false proves RunUndo clears the flag after calling it.
    const auto imageChanged = [&] {
        ++changes;
        busyText = panel2.text();
        doc.state.ImageModified = true; // as the window's routine does
        busy.Ready();
    };
    QVERIFY(RunUndo(doc, &busy, imageChanged, &undo));
    QCOMPARE(changes, 1);
    QCOMPARE(busyText, QStringLiteral("Loading backup..."));
    QVERIFY(doc.surface.SamePixels(original));
    QVERIFY(!doc.state.ImageModified);
    QVERIFY(!undo.isEnabled());
    QCOMPARE(panel0.text(), QStringLiteral("Ready."));
    QVERIFY(!HourglassShown());

    // Undo twice: nothing happens the second time.
    QVERIFY(!RunUndo(doc, &busy, imageChanged, &undo));
    QCOMPARE(changes, 1);
    QVERIFY(!undo.isEnabled());
    QVERIFY(dialogs.asked.empty());
}

void BusyTest::undoHandledWhileBusyRestoresOnce() {
    Document doc;
    LoadPicture(doc, 8, 8);
    const Bitmap original = doc.surface;
    TStatusPanel panel0;
    QLabel panel2;
    BusyStatus busy(doc, &panel0, &panel2);
    QAction undo(QStringLiteral("&Undo"));
    QVERIFY(AutoBackUpWithMessage(doc, &busy, &undo));
    doc.surface.Fill(0);
    doc.state.ImageModified = true;

    // A second Ctrl+Z waits in the queue and runs while the first one is busy.
    int changes = 0;
    const auto imageChanged = [&] { ++changes; };
    bool innerResult = false;
    // The 0 ms timer queues the inner undo. It fires while the outer RunUndo is busy and handling
    // events, restores the picture and takes the backup, so the outer call finds nothing left.
    // Only one imageChanged happens in total.
    QTimer::singleShot(0, [&] { innerResult = RunUndo(doc, &busy, imageChanged, &undo); });
    const bool outerResult = RunUndo(doc, &busy, imageChanged, &undo);
    QVERIFY(innerResult);  // it ran inside the first one's Busy
    QVERIFY(!outerResult); // which then found nothing left to restore
    QCOMPARE(changes, 1);
    QVERIFY(doc.surface.SamePixels(original));
    QVERIFY(!doc.state.ImageModified);
    QVERIFY(!undo.isEnabled());
    QVERIFY(!HourglassShown());
}

// QTEST_MAIN creates the application and runs the slots. The .moc include supplies the meta-object
// code for the Q_OBJECT class in this file.
QTEST_MAIN(BusyTest)
#include "test_ui_busy.moc"
