// The view commands in the main window: zoom, Zoom to, fit mode, the scroll
// box layout, panning, Fit to 1:n, Adjust window, Full screen, window
// sizing after loads and the mouse-up rules. One 1024 by 768 screen.
#include "ZoomTestSupport.h"

#include "app/ui/LumaraApplication.h"
#include "document/ImageWriter.h"
#include "document/ZoomLayout.h"
#include "processing/dialogs/ui/TXScrlDlg.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>

using namespace lumara;
using namespace zoom_test;

// Each slot builds its own windows, most through Viewer and one straight from TWebForm, and they
// are destroyed when the slot returns. The expected geometries assume the single 1024 by 768
// offscreen screen that main sets up.
class ZoomTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs once, before any slot.
    void initTestCase();
    void cleanup();
    void commandsAndButtons();
    void zoomButtonsStopAtTheEnds_data();
    void zoomButtonsStopAtTheEnds();
    void zoomToRoundsDown_data();
    void zoomToRoundsDown();
    void fitMode_data();
    void fitMode();
    void fitToggleControls();
    void visibleSizeIsAMultipleOfTheFactor_data();
    void visibleSizeIsAMultipleOfTheFactor();
    void zoomKeepsTheScrollPercentages();
    void panningAtTwoHundredPercent();
    void panningStopsAtTheEdges();
    void fitToHalfIsLimitedToTheScreen();
    void fitToTooSmallDoesNothing();
    void adjustWindow_data();
    void adjustWindow();
    void fullScreenAndBack_data();
    void fullScreenAndBack();
    void minimisingDuringASlideshow();
    void mouseUpRules();
    void loadSizesTheWindowToTheImage();
    void loadInFitModeFits();
    void fitAfterTheCommandLineFile();
    void barsShownOrHiddenRelayOut();

  private:
    // Holds the bitmap files that the load tests write and then open through the scripted Open
    // dialog. The directory is removed with the fixture.
    QTemporaryDir dir_;
};

void ZoomTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // Gives the run a runtime directory of its own, inside the temporary folder.
    qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
    // Centring, full screen and the clamping of Fit to against the screen all depend on this size.
    // A mismatch here means the platform configuration from main did not take effect.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
}

// Nothing is shared between slots. Each Viewer is local to its slot and goes away on return.
void ZoomTest::cleanup() {}

void ZoomTest::commandsAndButtons() {
    Viewer v;
    // Pairs an action, found by its object name, with one key sequence it must answer to.
    struct Command {
        QAction* action;
        QKeySequence key;
    } commands[] = {
        {v.form->Action(QStringLiteral("mnuZoomTo")), QKeySequence(Qt::ALT | Qt::Key_Z)},
        {v.form->Action(QStringLiteral("mnuFitToWindow")), QKeySequence(Qt::CTRL | Qt::Key_F)},
        {v.form->Action(QStringLiteral("mnuFitTo1")), QKeySequence(Qt::ALT | Qt::Key_1)},
        {v.form->Action(QStringLiteral("mnuFitTo4")), QKeySequence(Qt::ALT | Qt::Key_4)},
        {v.form->Action(QStringLiteral("mnuAdjustWindow")), QKeySequence(Qt::ALT | Qt::Key_A)},
        {v.form->Action(QStringLiteral("mnuFullScreen")), QKeySequence(Qt::ALT | Qt::Key_Return)},
    };
    // contains(), not equality, so an action may have more shortcuts than the one listed. Full
    // screen is an example: it also has Ctrl+W.
    for (const Command& c : commands)
        QVERIFY(c.action->shortcuts().contains(c.key));
    QVERIFY(v.form->Action(QStringLiteral("mnuFullScreen"))
                ->shortcuts()
                .contains(QKeySequence(Qt::CTRL | Qt::Key_W)));
    QCOMPARE(v.form->Action(QStringLiteral("mnuFullScreen"))->text(),
             QStringLiteral("Full screen"));
    // The tool bar's buttons, in the bar's order.
    auto* bar = v.form->findChild<QToolBar*>(QStringLiteral("Toolbar1"));
    // A null here means the tool bar's object name changed. The loop below would then crash
    // instead of failing.
    QVERIFY(bar);
    QStringList captions;
    // Separators carry no caption, so they are skipped. The list compares the remaining icon texts
    // in the bar's order.
    for (QAction* a : bar->actions())
        if (!a->isSeparator()) captions << a->iconText();
    // "Zoom −" is written with U+2212, the minus sign, not a hyphen. A hyphen here would fail the
    // comparison.
    QCOMPARE(captions, (QStringList{"Back", "Next", "Screen", "Adjust", "Fit", "Zoom \u2212",
                                    "Zoom +", "Select", "Scroll", "Page"}));
    // The hand tool sits in the Image menu and is on from the start.
    QMenu* image = nullptr;
    // Menu texts carry '&' mnemonic markers, which are stripped before comparing with "Image".
    for (QAction* a : v.form->menuBar()->actions())
        if (a->text().remove('&') == QStringLiteral("Image")) image = a->menu();
    QVERIFY(image);
    QVERIFY(image->actions().contains(v.form->Action(QStringLiteral("mnuHandTool"))));
    QVERIFY(v.form->Action(QStringLiteral("mnuHandTool"))->isChecked());
    // Keys work with the menu bar hidden too.
    v.load(Pattern(300, 200));
    v.form->menuBar()->hide();
    QTest::keyClick(v.form.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(v.doc.state.FitToWindow);
}

// Zoom moves in steps of 25 within 25 to 800. From 775, Zoom + reaches 800. From 50, Zoom −
// reaches 25. At 800 or 25 the matching button leaves the value where it is.
void ZoomTest::zoomButtonsStopAtTheEnds_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("in");
    QTest::addColumn<int>("expected");
    QTest::newRow("800 +") << 800 << true << 800;
    QTest::newRow("775 +") << 775 << true << 800;
    QTest::newRow("25 -") << 25 << false << 25;
    QTest::newRow("50 -") << 50 << false << 25;
    QTest::newRow("100 +") << 100 << true << 125;
}

void ZoomTest::zoomButtonsStopAtTheEnds() {
    QFETCH(int, start);
    QFETCH(bool, in);
    QFETCH(int, expected);
    Viewer v;
    v.load(Pattern(40, 30));
    // Written straight into the state, without a redisplay. The button then steps from this value.
    v.doc.state.ZoomPercent = start;
    // A marker text: if the status panel still shows it afterwards, the command did not touch the
    // panel at all.
    v.form->StatusPanel[1]->setText(QStringLiteral("untouched"));
    (in ? v.form->Action(QStringLiteral("btnZoomIn"))
        : v.form->Action(QStringLiteral("btnZoomOut")))
        ->trigger();
    QCOMPARE(v.doc.state.ZoomPercent, expected);
    if (expected == start) {
        // Nothing at all happens at the end of the range.
        QCOMPARE(v.form->StatusPanel[1]->text(), QStringLiteral("untouched"));
    } else {
        // The status panel shows the new percentage, for example "125%" for the row starting at
        // 100.
        QCOMPARE(v.form->StatusPanel[1]->text(), QStringLiteral("%1%").arg(expected));
        // The displayed size comes from the same DisplayedSize function, so the check is about the
        // window applying it, not about its arithmetic.
        const TSize d = DisplayedSize(40, 30, expected);
        QCOMPARE(v.form->Sky95->size(), QSize(d.Width, d.Height));
    }
}

// Typed values are rounded down to the 25 step, so 130 gives 125. 400 is already on the grid.
// Cancel leaves the load's 100 percent, whatever was typed.
void ZoomTest::zoomToRoundsDown_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("expected");
    QTest::newRow("130") << "130" << true << 125;
    QTest::newRow("400") << "400" << true << 400;
    QTest::newRow("cancel") << "300" << false << 100;
}

void ZoomTest::zoomToRoundsDown() {
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(int, expected);
    Viewer v;
    v.load(Pattern(200, 100));
    TValueDlgParam seen;
    QString title;
    // The handler is set up before Alt+Z opens the dialog. It records what the dialog shows, types
    // the value, then presses OK or Cancel.
    ScriptedDialogs::Installed().Drive<TXScrlDlg>("TXScrlDlg", [&](TXScrlDlg& d) {
        title = d.windowTitle();
        seen.position = d.ScrollBar->value();
        seen.minimum = d.ScrollBar->minimum();
        seen.maximum = d.ScrollBar->maximum();
        seen.largeStep = d.ScrollBar->pageStep();
        seen.smallStep = d.ScrollBar->singleStep();
        // Visibility is judged relative to the dialog itself, so the check does not depend on the
        // dialog being shown on screen.
        QVERIFY(d.PresetGroup->isVisibleTo(&d));
        // The presets run from a = 50 to f = 400. Only the first and the sixth are checked.
        QCOMPARE(d.PresetButtons[0]->text(), QStringLiteral("&a = 50"));
        QCOMPARE(d.PresetButtons[5]->text(), QStringLiteral("&f = 400"));
        d.Edit->setText(typed);
        (ok ? d.OKButton : d.CancelButton)->click();
    });
    QTest::keyClick(v.form.get(), Qt::Key_Z, Qt::AltModifier);
    QCOMPARE(title, QStringLiteral("Set Magnification (%)"));
    // The dialog opens at the current 100 percent, with the range 25 to 800, a page of 100 and a
    // step of 25.
    QCOMPARE(seen.position, 100);
    QCOMPARE(seen.minimum, 25);
    QCOMPARE(seen.maximum, 800);
    QCOMPARE(seen.largeStep, 100);
    QCOMPARE(seen.smallStep, 25);
    // Read after the dialog has closed and the command has applied (or dropped) the value.
    QCOMPARE(v.doc.state.ZoomPercent, expected);
    QCOMPARE(v.form->StatusPanel[1]->text(), QStringLiteral("%1%").arg(expected));
    const TSize d = DisplayedSize(200, 100, expected);
    QCOMPARE(v.form->Sky95->size(), QSize(d.Width, d.Height));
}

// The area is 500 by 400. Strip: a scale of 1/2 gives 500 by 5, centred at y (400−5)/2 = 197. A
// small picture is enlarged by 5 to 500 by 400. In a slideshow it is not enlarged; it is centred
// at (200, 160). Portrait: a scale of 1/3 gives 100 by 400, centred at x 200.
void ZoomTest::fitMode_data() {
    QTest::addColumn<QSize>("image");
    QTest::addColumn<bool>("slideshow");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("strip") << QSize(1000, 10) << false << QRect(0, 197, 500, 5);
    QTest::newRow("small enlarged") << QSize(100, 80) << false << QRect(0, 0, 500, 400);
    QTest::newRow("small in a slideshow") << QSize(100, 80) << true << QRect(200, 160, 100, 80);
    QTest::newRow("portrait") << QSize(300, 1200) << false << QRect(200, 0, 100, 400);
}

void ZoomTest::fitMode() {
    QFETCH(QSize, image);
    QFETCH(bool, slideshow);
    QFETCH(QRect, placed);
    Viewer v;
    // The bars take part of the window, so setArea sizes the window around the requested image
    // area. The check confirms the layout gave exactly that.
    v.setArea(500, 400);
    QCOMPARE(v.area(), QSize(500, 400));
    // Set before the load and the fit, so the fit decision sees the slideshow.
    v.doc.state.SlideshowRunning = slideshow;
    v.load(Pattern(image.width(), image.height()));
    v.form->Action(QStringLiteral("mnuFitToWindow"))->trigger();
    Viewer::settle();
    QVERIFY(v.doc.state.FitToWindow);
    // Geometry is relative to the scroll box's viewport, so the offsets above are the centring.
    QCOMPARE(v.form->Sky95->geometry(), placed);
    // No scroll bars and no hand in fit mode; the box fills the area.
    QCOMPARE(v.form->ScrollBox->geometry(), QRect(QPoint(0, 0), v.area()));
    QCOMPARE(v.form->ScrollBox->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!v.form->HandScrollReady);
    // A larger window refits.
    v.setArea(1000, 600);
    // Compared with FitSize itself, given the same slideshow flag, so only the refit on resize is
    // tested here.
    const TSize again = FitSize(image.width(), image.height(), 1000, 600, slideshow);
    QCOMPARE(v.form->Sky95->size(), QSize(again.Width, again.Height));
    v.doc.state.SlideshowRunning = false;
}

void ZoomTest::fitToggleControls() {
    Viewer v;
    v.load(Pattern(640, 480));
    v.doc.state.ZoomPercent = 200;
    // Applies the zoom written into the state just above.
    v.form->Redisplay();
    v.form->Action(QStringLiteral("mnuFitToWindow"))->trigger();
    QVERIFY(v.doc.state.FitToWindow);
    QVERIFY(v.form->options.FitToWindow); // kept for the settings
    QVERIFY(v.form->Action(QStringLiteral("mnuFitToWindow"))->isChecked());
    QVERIFY(!v.form->Action(QStringLiteral("btnZoomIn"))->isEnabled());
    QVERIFY(!v.form->Action(QStringLiteral("btnZoomOut"))->isEnabled());
    QVERIFY(!v.form->Action(QStringLiteral("mnuZoomTo"))->isEnabled());
    QCOMPARE(v.form->StatusPanel[1]->text(), QStringLiteral("Fit"));
    // Keypad + does nothing in fit mode.
    QTest::keyClick(v.form.get(), Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(v.doc.state.ZoomPercent, 200);
    // Leaving fit mode does not restore the 200 percent. The picture returns to 100 percent, 640
    // by 480, and the next Zoom + gives 125.
    v.form->Action(QStringLiteral("mnuFitToWindow"))->trigger();
    QVERIFY(!v.doc.state.FitToWindow);
    QVERIFY(!v.form->Action(QStringLiteral("mnuFitToWindow"))->isChecked());
    QVERIFY(v.form->Action(QStringLiteral("btnZoomIn"))->isEnabled() &&
            v.form->Action(QStringLiteral("mnuZoomTo"))->isEnabled());
    QCOMPARE(v.form->StatusPanel[1]->text(), QStringLiteral("100%"));
    QCOMPARE(v.doc.state.ZoomPercent, 100);
    QCOMPARE(v.form->Sky95->size(), QSize(640, 480));
    QTest::keyClick(v.form.get(), Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(v.doc.state.ZoomPercent, 125);
}

// Fifteen rows: five zooms by three areas. The odd areas leave a remainder after division by the
// factor. 375 percent counts as a factor of 3 through integer division.
void ZoomTest::visibleSizeIsAMultipleOfTheFactor_data() {
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QSize>("area");
    for (int zoom : {200, 300, 375, 400, 800})
        for (QSize area : {QSize(500, 400), QSize(601, 401), QSize(703, 509)})
            QTest::addRow("%d%% %dx%d", zoom, area.width(), area.height()) << zoom << area;
}

void ZoomTest::visibleSizeIsAMultipleOfTheFactor() {
    QFETCH(int, zoom);
    QFETCH(QSize, area);
    Viewer v;
    v.setArea(area.width(), area.height());
    v.load(Pattern(600, 500));
    v.doc.state.ZoomPercent = zoom;
    v.form->Redisplay();
    Viewer::settle();
    // Integer division: 375 gives 3, 800 gives 8.
    const int f = zoom / 100;
    // The viewport's rectangle in ImageArea coordinates. Its geometry is relative to the scroll
    // box, so the box's position is added.
    const QRect shown = v.view()->geometry().translated(v.form->ScrollBox->pos());
    QCOMPARE(v.view()->width() % f, 0);
    QCOMPARE(v.view()->height() % f, 0);
    // What shows ends at the area's edges, the scroll bars lie beyond them.
    QCOMPARE(shown.right() + 1, area.width());
    QCOMPARE(shown.bottom() + 1, area.height());
    // At most one factor short. At 300 percent, 601 gives 600, which is more than 598.
    QVERIFY(v.view()->width() > area.width() - f);
    QVERIFY(v.form->ScrollBox->verticalScrollBar()->isVisible());
    // The scroll bar's top-left, mapped into ImageArea coordinates, lies at or past the area's
    // edge. The bar therefore sits outside what shows.
    QVERIFY(v.form->ScrollBox->verticalScrollBar()->mapTo(v.form->ImageArea, QPoint(0, 0)).x() >=
            area.width());
    QVERIFY(v.form->ScrollBox->horizontalScrollBar()->mapTo(v.form->ImageArea, QPoint(0, 0)).y() >=
            area.height());
    // 600 by 500 at 200 percent or more is larger than every area in the table, so panning is on.
    QVERIFY(v.form->HandScrollReady);
    QCOMPARE(v.form->Sky95->cursor().shape(), Qt::OpenHandCursor);
    // Every scroll position is a whole enlarged pixel.
    QCOMPARE(v.form->ScrollBox->horizontalScrollBar()->value() % f, 0);
}

void ZoomTest::zoomKeepsTheScrollPercentages() {
    Viewer v;
    v.setArea(400, 300);
    v.load(Pattern(1000, 800));
    QScrollBar* h = v.form->ScrollBox->horizontalScrollBar();
    QScrollBar* vb = v.form->ScrollBox->verticalScrollBar();
    // Percentages are taken against the displayed image size, not the scroll range. 500 of 1000 is
    // 50, and 50 percent of 1250 is 625. 200 of 800 is 25, and 25 percent of 1000 is 250.
    h->setValue(500);                                       // 50 percent of 1000
    vb->setValue(200);                                      // 25 percent of 800
    v.form->Action(QStringLiteral("btnZoomIn"))->trigger(); // 125 percent: 1250 by 1000
    QCOMPARE(h->value(), 625);
    QCOMPARE(vb->value(), 250);
    // At 300 percent, scrolled to the far end; back to 200 the kept
    // percentage would pass the end: the position stays in range, whole pixels.
    v.doc.state.ZoomPercent = 300;
    v.form->Redisplay();
    // 399 is the largest multiple of 3 that is not above 400. 300 is already one.
    QCOMPARE(v.view()->size(), QSize(399, 300));
    h->setValue(h->maximum());
    // The range ends at 3000 − 399 = 2601, about 87 percent of 3000.
    QCOMPARE(h->value(), 3000 - 399);
    // 333 of 2400 is taken as 14 percent.
    vb->setValue(333);
    v.doc.state.ZoomPercent = 200;
    v.form->Redisplay();
    QCOMPARE(v.view()->size(), QSize(400, 300));
    // 87 percent of 2000 would pass the end of 2000 − 400 = 1600, so the position is kept at 1600,
    // which is already even.
    QCOMPARE(h->value(), RoundDownTo(2000 - 400, 2)); // 87 percent of 2000 would be 1740
    // 14 percent of 1600 is 224, which is already a multiple of 2.
    QCOMPARE(vb->value(), RoundDownTo(MulDiv(14, 1600, 100), 2));
}

void ZoomTest::panningAtTwoHundredPercent() {
    Viewer v;
    v.setArea(500, 400);
    v.load(Pattern(1000, 1000));
    v.doc.state.ZoomPercent = 200;
    v.form->Redisplay();
    QScrollBar* h = v.form->ScrollBox->horizontalScrollBar();
    QScrollBar* vb = v.form->ScrollBox->verticalScrollBar();
    h->setValue(600);
    vb->setValue(600);
    TPix* sky = v.form->Sky95;
    // Grab at screen point (201, 151) of the view and drag one pixel at a time.
    QPoint screen(201, 151);
    QTest::mousePress(sky, Qt::LeftButton, {}, sky->mapFrom(v.view(), screen));
    // The anchor is in image coordinates. Scrolled to 600, the viewport point (201, 151) lands on
    // (801, 751), and rounding down to the factor 2 gives (800, 750).
    QCOMPARE(v.form->DragAnchor, QPoint(800, 750)); // (801, 751) rounded down to 2
    QList<int> seen;
    for (int i = 1; i <= 9; ++i) {
        screen += QPoint(-1, -1);
        // The move is built by hand so that its buttons state carries the held left button.
        QMouseEvent move(QEvent::MouseMove, sky->mapFrom(v.view(), screen),
                         sky->mapToGlobal(sky->mapFrom(v.view(), screen)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(sky, &move);
        QCOMPARE(h->value() % 2, 0);
        QCOMPARE(vb->value() % 2, 0);
        // The moves are diagonal, so both positions change together.
        QCOMPARE(h->value(), vb->value());
        seen << h->value();
    }
    QTest::mouseRelease(sky, Qt::LeftButton, {}, sky->mapFrom(v.view(), screen));
    // The image followed the mouse in steps of 2: 8 of the 9 pixels.
    QCOMPARE(seen.front(), 600);
    QCOMPARE(seen.back(), 608);
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY(seen[i] - seen[i - 1] == 0 || seen[i] - seen[i - 1] == 2);
}

// The area is 300 by 200 and the picture 600 by 400 at 100 percent, so both scroll bars start at 0
// with room to pan.
void ZoomTest::panningStopsAtTheEdges() {
    Viewer v;
    v.setArea(300, 200);
    v.load(Pattern(600, 400));
    QScrollBar* h = v.form->ScrollBox->horizontalScrollBar();
    QScrollBar* vb = v.form->ScrollBox->verticalScrollBar();
    QVERIFY(v.form->HandScrollReady);
    TPix* sky = v.form->Sky95;
    QTest::mousePress(sky, Qt::LeftButton, {}, QPoint(50, 50));
    auto drag = [&](QPoint p) {
        QMouseEvent move(QEvent::MouseMove, p, sky->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(sky, &move);
    };
    // The image moves with the mouse: from (50, 50) to (10, 20) scrolls right by 40 and down by
    // 30.
    drag(QPoint(10, 20)); // image moves left and up by 40, 30
    QCOMPARE(h->value(), 40);
    QCOMPARE(vb->value(), 30);
    drag(QPoint(-5, 10)); // a negative coordinate changes nothing
    QCOMPARE(h->value(), 40);
    // Dragging far right: the image stops at its left edge.
    drag(QPoint(150, 100));
    QCOMPARE(h->value(), 0);
    QCOMPARE(v.form->DragAnchor, QPoint(150, 100)); // the anchor followed the mouse
    QCOMPARE(vb->value(), 0);
    QTest::mouseRelease(sky, Qt::LeftButton, {}, QPoint(100, 100));
    // A picture that fits has no hand.
    v.setArea(700, 500);
    QVERIFY(!v.form->HandScrollReady);
    QCOMPARE(v.form->Sky95->cursor().shape(), Qt::ArrowCursor);
}

// At 1:2, 3000 by 2000 is 1500 by 1000, larger than the screen. The window is limited to the
// available geometry, moved back onto it, and the picture is fitted in fit mode.
void ZoomTest::fitToHalfIsLimitedToTheScreen() {
    Viewer v;
    v.setArea(400, 300);
    v.form->move(50, 40);
    Viewer::settle();
    v.load(Pattern(3000, 2000));
    QVERIFY(!v.doc.state.FitToWindow);
    QTest::keyClick(v.form.get(), Qt::Key_2, Qt::AltModifier);
    Viewer::settle();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(v.form->frameGeometry().size(), screen.size());
    QVERIFY(screen.contains(v.form->frameGeometry())); // moved back onto the screen
    QVERIFY(v.doc.state.FitToWindow);
    QVERIFY(v.form->Action(QStringLiteral("mnuFitToWindow"))->isChecked());
    QCOMPARE(v.form->StatusPanel[1]->text(), QStringLiteral("Fit"));
    // AspectFit is used for the expected size, because the exact area depends on the bars.
    const TSize fitted = AspectFit(3000, 2000, v.area().width(), v.area().height());
    QCOMPARE(v.form->Sky95->size(), QSize(fitted.Width, fitted.Height));
    // 1:4 of the same image: 750 by 500 plus the window's bars, left where it is.
    const QSize extra = v.form->frameGeometry().size() - v.area();
    const QPoint at = v.form->frameGeometry().topLeft();
    QTest::keyClick(v.form.get(), Qt::Key_4, Qt::AltModifier);
    Viewer::settle();
    // At 1:4, 3000 by 2000 is 750 by 500. It fits on the screen, so the area takes exactly that
    // size and the window does not move.
    QCOMPARE(v.area(), QSize(750, 500));
    QCOMPARE(v.form->frameGeometry().size(), QSize(750, 500) + extra);
    QCOMPARE(v.form->frameGeometry().topLeft(), at);
    QCOMPARE(v.form->Sky95->size(), QSize(750, 500));
}

// With every bar hidden the frame is thin. The too-low case can then be reached with a picture
// only 200 high.
void ZoomTest::fitToTooSmallDoesNothing() {
    Viewer v;
    v.form->menuBar()->hide();
    v.form->Toolbar1->hide();
    v.form->PanelHistory->hide();
    v.form->statusBar()->hide();
    v.setArea(400, 300);
    v.load(Pattern(2000, 200));
    const QRect before = v.form->frameGeometry();
    // 1:4 is 500 by 50 (and the thin frame): too low, nothing happens.
    QVERIFY2(v.form->frameGeometry().height() - v.area().height() + 50 < 64,
             qPrintable(QString::number(v.form->frameGeometry().height() - v.area().height())));
    // At 1:4, 2000 by 200 is 500 by 50.
    v.form->Action(QStringLiteral("mnuFitTo4"))->trigger();
    Viewer::settle();
    QCOMPARE(v.form->frameGeometry(), before);
    QVERIFY(!v.doc.state.FitToWindow);
    // Refit is not left suppressed by the Fit to that did nothing.
    QVERIFY(!v.form->RefitSuppressed);
    // 1:2 is done.
    v.form->Action(QStringLiteral("mnuFitTo2"))->trigger();
    Viewer::settle();
    QCOMPARE(v.area(), QSize(1000, 100));
    QVERIFY(v.doc.state.FitToWindow);
}

// From a 700 by 600 area at (30, 20). With no Shift the window is centred; with Shift it keeps its
// place. A 100-wide picture is widened to the tool bar or 360. In fit mode the width follows the
// fitted picture and the window stays where it was.
void ZoomTest::adjustWindow_data() {
    QTest::addColumn<QSize>("image");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("fit");
    QTest::newRow("centred") << QSize(500, 300) << false << false;
    QTest::newRow("shift keeps the place") << QSize(500, 300) << true << false;
    QTest::newRow("narrow image, menu bar width") << QSize(100, 300) << false << false;
    QTest::newRow("fit mode") << QSize(1600, 800) << false << true;
}

void ZoomTest::adjustWindow() {
    QFETCH(QSize, image);
    QFETCH(bool, shift);
    QFETCH(bool, fit);
    Viewer v;
    v.setArea(700, 600);
    v.form->move(30, 20);
    Viewer::settle();
    v.load(Pattern(image.width(), image.height()));
    if (fit) v.form->Action(QStringLiteral("mnuFitToWindow"))->trigger();
    const QSize sky = v.form->Sky95->size();
    const QSize extra = v.form->frameGeometry().size() - v.area();
    const QPoint at = v.form->frameGeometry().topLeft();
    // The expected minimum width: 16 plus the hinted widths of the tool bar's actions from the
    // second one on.
    int minimum = 16;
    const QList<QAction*> buttons = v.form->Toolbar1->actions();
    for (int i = 1; i < buttons.size(); ++i)
        minimum += v.form->Toolbar1->widgetForAction(buttons[i])->sizeHint().width();
    QTest::keyClick(v.form.get(), Qt::Key_A,
                    shift ? Qt::AltModifier | Qt::ShiftModifier : Qt::AltModifier);
    Viewer::settle();
    const QRect g = v.form->frameGeometry();
    // Picture plus bars. Outside fit mode the width is raised to at least 360 and to the tool bar
    // minimum.
    int width = sky.width() + extra.width();
    if (!fit) width = std::max({width, 360, minimum});
    QCOMPARE(g.width(), width);
    if (fit) {
        QCOMPARE(g.topLeft(), at);
        // In fit mode the area's height follows the fitted picture's height. The window's height
        // and position are otherwise left alone.
        QCOMPARE(v.area().height(), sky.height());
        return;
    }
    QCOMPARE(g.height(), sky.height() + extra.height());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Shift keeps the top-left. Otherwise the window is centred on the available geometry.
    if (shift)
        QCOMPARE(g.topLeft(), at);
    else
        QCOMPARE(g.topLeft(),
                 QPoint((screen.width() - g.width()) / 2, (screen.height() - g.height()) / 2));
    // The picture now fits: no hand, no scroll bars.
    QVERIFY(!v.form->HandScrollReady);
    QCOMPARE(v.form->ScrollBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// MaxFullScreen hides the menu bar and tool bar as well. With it off, those two stay. The third
// row repeats the first with fit mode on.
void ZoomTest::fullScreenAndBack_data() {
    QTest::addColumn<bool>("maxFullScreen");
    QTest::addColumn<bool>("fit");
    QTest::newRow("max full screen") << true << false;
    QTest::newRow("bars kept") << false << false;
    QTest::newRow("fit mode") << true << true;
}

void ZoomTest::fullScreenAndBack() {
    QFETCH(bool, maxFullScreen);
    QFETCH(bool, fit);
    StartupInfo startup;
    startup.options.MaxFullScreen = maxFullScreen;
    startup.options.FitToWindow = fit;
    // Options go in through StartupInfo, so the window is built with them already set.
    Viewer v(startup);
    v.setArea(400, 300);
    v.form->move(60, 50);
    Viewer::settle();
    v.load(Pattern(2000, 1500));
    // The saved bounds are the window's own geometry, as the close stores it.
    const QRect normal = v.form->geometry();
    QTest::keyClick(v.form.get(), Qt::Key_Return, Qt::AltModifier);
    Viewer::settle();
    QVERIFY(v.form->FullScreenActive());
    QVERIFY(v.form->isFullScreen());
    QCOMPARE(v.form->frameGeometry(), QGuiApplication::primaryScreen()->geometry());
    // MainBounds stores right and bottom exclusively. QRect's right() and bottom() are inclusive,
    // hence the +1. For example, a geometry 400 wide at x 60 has right() 459 and is stored as 460.
    QCOMPARE(v.form->options.MainBounds,
             (TRect{normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1}));
    QCOMPARE(v.form->Action(QStringLiteral("mnuFullScreen"))->text(),
             QStringLiteral("Normal window"));
    // Fit to and Adjust window do nothing useful in full screen, so they are disabled. Screen
    // shows the state as checked.
    QVERIFY(!v.form->Action(QStringLiteral("mnuFitTo"))->isEnabled());
    QVERIFY(!v.form->Action(QStringLiteral("mnuAdjustWindow"))->isEnabled());
    QVERIFY(v.form->Action(QStringLiteral("btnScreen"))->isChecked());
    // The status bar hides in both modes. Menu bar and tool bar hide only with MaxFullScreen.
    QVERIFY(v.form->statusBar()->isHidden());
    QCOMPARE(v.form->menuBar()->isHidden(), maxFullScreen);
    QCOMPARE(v.form->Toolbar1->isHidden(), maxFullScreen);
    // After the switch, painting runs again and no window transition is left pending.
    QVERIFY(!v.form->Sky95->PaintSuspended());
    QVERIFY(!v.form->WindowTransition);
    // The view is laid out for the whole screen.
    if (fit) {
        const TSize fitted = AspectFit(2000, 1500, v.area().width(), v.area().height());
        QCOMPARE(v.form->Sky95->size(), QSize(fitted.Width, fitted.Height));
    } else {
        QCOMPARE(v.view()->size(), v.area());
    }
    // Ctrl+W goes back.
    QTest::keyClick(v.form.get(), Qt::Key_W, Qt::ControlModifier);
    Viewer::settle();
    QVERIFY(!v.form->FullScreenActive());
    QVERIFY(!v.form->isFullScreen());
    // The saved geometry is restored exactly, and so is the 400 by 300 area.
    QCOMPARE(v.form->geometry(), normal);
    QCOMPARE(v.form->Action(QStringLiteral("mnuFullScreen"))->text(),
             QStringLiteral("Full screen"));
    QVERIFY(v.form->Action(QStringLiteral("mnuFitTo"))->isEnabled() &&
            v.form->Action(QStringLiteral("mnuAdjustWindow"))->isEnabled());
    QVERIFY(!v.form->Action(QStringLiteral("btnScreen"))->isChecked());
    QVERIFY(!v.form->statusBar()->isHidden());
    QVERIFY(!v.form->menuBar()->isHidden());
    QVERIFY(!v.form->Toolbar1->isHidden());
    QCOMPARE(v.area(), QSize(400, 300));
}

// Minimising while a slideshow runs restores the window and requests that the slideshow stop.
void ZoomTest::minimisingDuringASlideshow() {
    Viewer v;
    v.load(Pattern(64, 64));
    v.doc.state.SlideshowRunning = true;
    v.form->showMinimized();
    // QTRY_VERIFY polls the event loop until the window is no longer minimised.
    QTRY_VERIFY(!v.form->isMinimized());
    QVERIFY(v.doc.state.SlideshowStopRequest);
    // Outside a slideshow the window stays minimised.
    v.doc.state.SlideshowRunning = false;
    v.doc.state.SlideshowStopRequest = false;
    v.form->showMinimized();
    Viewer::settle();
    QVERIFY(v.form->isMinimized());
    QVERIFY(!v.doc.state.SlideshowStopRequest);
    // Painting is suspended while minimised and resumes once the window is shown normally.
    QVERIFY(v.form->Sky95->PaintSuspended()); // until the window comes back
    v.form->showNormal();
    Viewer::settle();
    QVERIFY(!v.form->Sky95->PaintSuspended());
}

// Each row gives a button, whether a slideshow runs, a widget to release over, and the three
// request flags expected afterwards.
void ZoomTest::mouseUpRules() {
    struct Case {
        const char* name;
        bool slideshow;
        Qt::MouseButton button;
        // The row's lambdas capture nothing, so they convert to plain function pointers that pick
        // the target from the case's own Viewer.
        QWidget* (*target)(Viewer&);
        bool cancel, stop, next;
    };
    auto image = [](Viewer& v) -> QWidget* { return v.form->Sky95; };
    auto box = [](Viewer& v) -> QWidget* { return v.view(); };
    auto window = [](Viewer& v) -> QWidget* { return v.form.get(); };
    // As the rows expect: left on the picture always cancels, and stops a slideshow. Right on the
    // picture only asks for the next slide, and only in a slideshow. Middle beside the picture
    // cancels and stops. On the window, left stops without cancelling and right asks for the next
    // slide.
    const Case cases[] = {
        {"left on image", false, Qt::LeftButton, image, true, false, false},
        {"left on image, slideshow", true, Qt::LeftButton, image, true, true, false},
        {"right on image", false, Qt::RightButton, image, false, false, false},
        {"right on image, slideshow", true, Qt::RightButton, image, false, false, true},
        {"middle on box, slideshow", true, Qt::MiddleButton, box, true, true, false},
        {"left on window, slideshow", true, Qt::LeftButton, window, false, true, false},
        {"right on window, slideshow", true, Qt::RightButton, window, false, false, true},
    };
    for (const Case& c : cases) {
        // A fresh window per row, so flags set by one row cannot leak into the next.
        Viewer v;
        v.setArea(400, 300);
        v.load(Pattern(100, 100));
        v.doc.state.SlideshowRunning = c.slideshow;
        QWidget* target = c.target(v);
        QPoint at =
            target == v.form.get() ? v.form->statusBar()->geometry().center() : QPoint(5, 5);
        if (target == v.view()) at = QPoint(350, 250); // beside the picture
        QTest::mouseRelease(target, c.button, {}, at);
        QVERIFY2(v.doc.state.CancelRequest == c.cancel, c.name);
        QVERIFY2(v.doc.state.SlideshowStopRequest == c.stop, c.name);
        QVERIFY2(v.form->SlideshowNextRequest == c.next, c.name);
        // Cleared before the window is destroyed at the end of the row.
        v.doc.state.SlideshowRunning = false;
    }
}

void ZoomTest::loadSizesTheWindowToTheImage() {
    // Wider than the tool bar with all its buttons, so the window fits the image.
    WriteImageFile(Pattern(520, 260), (dir_.path() + "/a.bmp").toStdString(), stBmp);
    WriteImageFile(Pattern(2400, 1800), (dir_.path() + "/big.bmp").toStdString(), stBmp);
    Viewer v;
    // Queued answer for the scripted Open dialog that the next command opens.
    v.dialogs.fileAnswers.push_back({dir_.path() + "/a.bmp"});
    v.form->Action(QStringLiteral("mnuOpen"))->trigger();
    Viewer::settle();
    QCOMPARE(v.doc.state.ImageWidth, 520);
    // Auto Size and Auto Center: the window holds the image and is centred.
    QCOMPARE(v.area(), QSize(520, 260));
    const QRect g = v.form->frameGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(g.topLeft(),
             QPoint((screen.width() - g.width()) / 2, (screen.height() - g.height()) / 2));
    QCOMPARE(v.form->Sky95->size(), QSize(520, 260));
    QCOMPARE(v.form->StatusPanel[1]->text(), QStringLiteral("100%"));
    // A large one takes the screen and can be panned.
    v.dialogs.fileAnswers.push_back({dir_.path() + "/big.bmp"});
    v.form->Action(QStringLiteral("mnuOpen"))->trigger();
    Viewer::settle();
    // The large picture gives the window the whole available geometry, with the viewport filling
    // the area and panning on.
    QCOMPARE(v.form->frameGeometry(), screen);
    QVERIFY(v.form->HandScrollReady);
    QCOMPARE(v.view()->size(), v.area());
}

// Fit mode at startup: a load leaves the window alone. 1200 by 300 into 600 by 400 is scaled by
// 1/2 to 600 by 150, centred at y (400 − 150)/2 = 125.
void ZoomTest::loadInFitModeFits() {
    WriteImageFile(Pattern(1200, 300), (dir_.path() + "/wide.bmp").toStdString(), stBmp);
    StartupInfo startup;
    startup.options.FitToWindow = true;
    Viewer v(startup);
    v.setArea(600, 400);
    const QRect before = v.form->frameGeometry();
    v.dialogs.fileAnswers.push_back({dir_.path() + "/wide.bmp"});
    v.form->Action(QStringLiteral("mnuOpen"))->trigger();
    Viewer::settle();
    // Fit mode keeps the window and fits the picture into it.
    QCOMPARE(v.form->frameGeometry(), before);
    QCOMPARE(v.form->Sky95->geometry(), QRect(0, 125, 600, 150));
    QCOMPARE(v.form->StatusPanel[1]->text(), QStringLiteral("Fit"));
    QVERIFY(!v.form->Action(QStringLiteral("btnZoomIn"))->isEnabled());
}

// The first load sizes the window itself; its resize, delivered at once or
// later, must not swallow the next command's layout.
void ZoomTest::fitAfterTheCommandLineFile() {
    // Built without Viewer, because the file and deferredOpen must be set before the form exists.
    // The form then opens the file itself.
    const QString path = dir_.path() + "/large.bmp";
    WriteImageFile(Pattern(3000, 2000), path.toStdString(), stBmp);
    Document doc;
    ScriptedDialogs dialogs;
    StartupInfo startup;
    startup.deferredOpen = true;
    startup.options.AutoSize = true;
    doc.state.CurrentFile = path.toStdString();
    doc.state.CurrentExt = ".BMP";
    TWebForm form(doc, startup);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.FormActivate();
    // The deferred open happens through the event loop, so its completion is polled.
    QTRY_VERIFY(doc.state.ImageLoaded);
    Viewer::settle();
    // If IgnoreNextResize stayed set, the resize after the fit below would be dropped and the
    // picture would keep its old size.
    QVERIFY(!form.IgnoreNextResize);
    form.Action(QStringLiteral("mnuFitToWindow"))->trigger();
    const QSize area = form.ImageArea->size();
    const TSize fitted = AspectFit(3000, 2000, area.width(), area.height());
    QCOMPARE(form.Sky95->size(), QSize(fitted.Width, fitted.Height));
}

// The picture is 800 by 800 fitted into 600 by 400, which gives 400 by 400. Hiding two bars makes
// the area taller, and the fit must follow without any command.
void ZoomTest::barsShownOrHiddenRelayOut() {
    StartupInfo startup;
    startup.options.FitToWindow = true;
    Viewer v(startup);
    v.setArea(600, 400);
    v.load(Pattern(800, 800));
    QCOMPARE(v.form->Sky95->size(), QSize(400, 400));
    v.form->statusBar()->hide();
    v.form->Toolbar1->hide();
    Viewer::settle();
    QVERIFY(v.area().height() > 400);
    QCOMPARE(v.form->ScrollBox->geometry(), QRect(QPoint(0, 0), v.area()));
    // The picture is square and the area is still wider than it is tall, so the picture fills the
    // new height.
    QCOMPARE(v.form->Sky95->height(), v.area().height());
}

// Written out instead of using QTEST_MAIN, so the platform is configured first and the
// application's own class is used.
int main(int argc, char** argv) {
    // Must come before the application object, which reads QT_QPA_PLATFORM when it is created.
    UseOffscreenScreen(1024, 768, 1.0);
    LumaraApplication app(argc, argv);
    ZoomTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ui_zoom.moc"
