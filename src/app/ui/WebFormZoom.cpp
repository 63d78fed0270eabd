// The main window's view of the image: zoom, fit, the scroll box layout,
// sizing the window to the image, Full screen and the hand tool.
#include "TWebForm.h"

#include "document/ZoomLayout.h"
#include "document/ui/TPix.h"
#include "processing/dialogs/ui/TXScrlDlg.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <cstdlib>

namespace lumara {

namespace {

// The client area below the bars. The scroll box lies inside it where the
// layout puts it, its scroll bars just beyond the area's edges; what the
// box leaves uncovered shows the scroll box's colour.
class ImageAreaWidget : public QWidget {
  public:
    // The box is only referenced, not owned; its palette gives the background colour. The callback
    // runs after each resize of the area.
    ImageAreaWidget(QWidget* parent, QScrollArea* box, std::function<void()> resized)
        : QWidget(parent), box_(box), resized_(std::move(resized)) {}

  protected:
    // Fills the whole area with the box's Window colour, so any margin around a centred or smaller
    // box looks like part of the box.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), box_->palette().color(QPalette::Window));
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // Runs after the base handler, so the callback sees the new size; an empty callback is
        // skipped.
        if (resized_) resized_();
    }

  private:
    QScrollArea* box_;
    std::function<void()> resized_;
};

// Rounds toward negative infinity, not toward zero: (2.7, -0.5) gives (2, -1), where int casts
// alone would give (2, 0).
QPoint floorPoint(const QPointF& p) {
    return {int(std::floor(p.x())), int(std::floor(p.y()))};
}

} // namespace

// Moves the scroll box out of the window's central slot into the plain client area, and hooks up
// the event filters that zoom and panning use.
void TWebForm::SetUpImageArea() {
    doc.state.FitToWindow = options.FitToWindow;
    // The bar thickness the layout needs in order to put the scroll bars just outside the client
    // area.
    ScrollThumbSize = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox);

    // The scroll box is placed by the layout inside a plain client area.
    ImageArea = new ImageAreaWidget(this, ScrollBox, [this] { ImageAreaResized(); });
    // The box is taken out first so that replacing the central widget does not delete it with the
    // old one.
    if (centralWidget() == ScrollBox) takeCentralWidget();
    ScrollBox->setParent(ImageArea);
    setCentralWidget(ImageArea);
    // Reparenting hides a widget, so the box is shown again here.
    ScrollBox->show();
    // Presses on the box's empty area, outside the image, reach this window's filter as well as
    // presses on the image.
    ScrollBox->viewport()->installEventFilter(this);
    // The keypad's + and − are handled as keys (ZoomInputEvent): shortcuts do
    // not tell the keypad from the main keys everywhere.
    installEventFilter(this);
}

// Returns 1 in fit mode or below a whole factor of 2; otherwise it returns the zoom factor's
// alignment in logical pixels for the current device pixel ratio.
int TWebForm::AlignmentStep() const {
    const int f = IntegerZoomFactor(doc.state.ZoomPercent);
    if (f < 2 || doc.state.FitToWindow) return 1;
    return LogicalAlignment(f, devicePixelRatioF());
}

TRect TWebForm::ScreenArea() const {
    // Falls back to the primary screen, and to a fixed 1024x768 area when there is no screen at
    // all.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect r = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    // Qt's right and bottom are inclusive, so one is added: a 1024-wide screen at 0 gives Right =
    // 1024.
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

QSize TWebForm::WindowExtra() {
    // Activating the layout first makes the frame and area sizes reflect bars that were just shown
    // or hidden.
    if (layout()) layout()->activate();
    // What the frame, menus, toolbar and status bar add around the image: an 800x600 frame around
    // a 780x500 area gives 20x100.
    return frameGeometry().size() - ImageArea->size();
}

int TWebForm::MinimumWidth() const {
    std::vector<int> widths;
    // Only actions that have a widget are counted, each by its size hint's width.
    for (QAction* a : Toolbar1->actions())
        if (QWidget* w = Toolbar1->widgetForAction(a)) widths.push_back(w->sizeHint().width());
    return MinimumWindowWidth(!Toolbar1->isHidden(), widths);
}

void TWebForm::UpdateFitControls() {
    const DocumentState& s = doc.state;
    // The status panel may not exist yet, so it is checked before use.
    if (StatusPanel[1])
        StatusPanel[1]->setText(s.FitToWindow ? QStringLiteral("Fit") : QStringLiteral("100%"));
    RefreshCommandState();
}

void TWebForm::ScrollToOrigin() {
    ScrollBox->horizontalScrollBar()->setValue(0);
    ScrollBox->verticalScrollBar()->setValue(0);
}

void TWebForm::UpdateScrollRanges() {
    // The scroll area takes its ranges from the size of its widget when that
    // reports a resize; a hidden window reports none by itself.
    QResizeEvent e(Sky95->size(), Sky95->size());
    QCoreApplication::sendEvent(Sky95, &e);
}

void TWebForm::SetScrollPositions(int horizontal, int vertical) {
    ScrollBox->horizontalScrollBar()->setValue(horizontal);
    ScrollBox->verticalScrollBar()->setValue(vertical);
}

void TWebForm::StretchOn() {
    // Once stretching is on, this returns at once; otherwise it lets pending events run, then
    // resets the scroll position and shows the image at its own size.
    if (Sky95->Stretch) return;
    Sky95->Stretch = true;
    QCoreApplication::processEvents();
    ScrollToOrigin();
    Sky95->SetDisplaySize(doc.state.ImageWidth, doc.state.ImageHeight);
    UpdateScrollRanges();
}

void TWebForm::HandTool() {
    // Does nothing if the hand tool is already active. Otherwise it ends any selection and lays
    // out the box again, which may set the open-hand cursor.
    if (handToolActive_) return;
    handToolActive_ = true;
    SelectionOff();
    RefreshCommandState();
    Sky95->unsetCursor();
    LayOutScrollBox();
    QCoreApplication::processEvents();
}

void TWebForm::mnuHandToolClick() {
    // Choosing the active tool again keeps it.
    HandTool();
    // Runs even when HandTool returned early, so the command state is refreshed on every click.
    RefreshCommandState();
}

void TWebForm::ApplyDisplayedSize() {
    const DocumentState& s = doc.state;
    // The image size scaled by the zoom. The scroll ranges are refreshed before the move, because
    // a relayout of the scroll area puts the widget back at the top left.
    const TSize d = DisplayedSize(s.ImageWidth, s.ImageHeight, s.ZoomPercent);
    Sky95->SetDisplaySize(d.Width, d.Height);
    UpdateScrollRanges();
    if (s.FitToWindow) {
        // In fit mode the image is centred in the client area; otherwise it starts at the origin.
        const TRect r = FitPlacement({Sky95->width(), Sky95->height()}, ImageArea->width(),
                                     ImageArea->height());
        Sky95->move(r.Left, r.Top);
    } else {
        Sky95->move(0, 0);
    }
}

// Gathers the client area, image widget, alignment and mode into the input of the pure layout
// function; nothing is changed here.
ScrollBoxLayout TWebForm::CurrentScrollBoxLayout() const {
    const DocumentState& s = doc.state;
    ScrollBoxInput in;
    in.top = 0; // the bars lie outside the client area here
    in.clientWidth = ImageArea->width();
    in.visibleHeight = ImageArea->height();
    in.surfaceWidth = Sky95->width();
    in.surfaceHeight = Sky95->height();
    in.alignment = AlignmentStep();
    in.thumbSize = ScrollThumbSize;
    in.mediaMode = s.MediaMode;
    in.fitMode = s.FitToWindow;
    return lumara::LayOutScrollBox(in);
}

// Applies the computed layout. When the cursor is not to change, only the box geometry is set.
// With no bars, both bars are turned off and hand panning is disabled. Otherwise each bar follows
// the layout and the hand cursor follows handReady.
ScrollBoxLayout TWebForm::LayOutScrollBox() {
    const ScrollBoxLayout l = CurrentScrollBoxLayout();
    const QRect box(l.box.Left, l.box.Top, l.box.Width(), l.box.Height());
    if (!l.changeCursor) {
        ScrollBox->setGeometry(box);
        return l;
    }
    if (!l.scrollBarsShown) {
        ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Pending events run after the bar policies change and before the cursor and geometry are
        // set.
        QCoreApplication::processEvents();
        Sky95->unsetCursor();
        HandScrollReady = false;
        ScrollBox->setGeometry(box);
        return l;
    }
    ScrollBox->setHorizontalScrollBarPolicy(l.horizontalBar ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAlwaysOff);
    ScrollBox->setVerticalScrollBarPolicy(l.verticalBar ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAlwaysOff);
    if (l.handReady)
        Sky95->setCursor(Qt::OpenHandCursor);
    else
        Sky95->unsetCursor();
    HandScrollReady = l.handReady;
    ScrollBox->setGeometry(box);
    return l;
}

// Redisplays at the current zoom and keeps the view at the same relative place. Scroll positions
// are taken as percentages of the old size, the image is resized and laid out, and then the
// positions are mapped back onto the new size and visible area. Viewport updates stay off
// meanwhile, so no half-done state is painted.
void TWebForm::Redisplay() {
    DocumentState& s = doc.state;
    StretchOn();
    HandTool();
    // The display-ready form is made when the view really zooms; at 100
    // percent the image keeps its own form and depth.
    if (options.FastRefresh && s.ZoomPercent != 100) {
        doc.MakeDeviceDependent();
        if (!s.SlideshowRunning) RefreshCaption();
    }
    QWidget* view = ScrollBox->viewport();
    view->setUpdatesEnabled(false);
    // The positions must be read before ScrollToOrigin, which would set them to zero.
    const int percentH = ScrollPercent(ScrollBox->horizontalScrollBar()->value(), Sky95->width());
    const int percentV = ScrollPercent(ScrollBox->verticalScrollBar()->value(), Sky95->height());
    ScrollToOrigin();
    ApplyDisplayedSize();
    const ScrollBoxLayout l = LayOutScrollBox();
    const ScrollPositions p =
        RescrollPositions(percentH, percentV, Sky95->width(), Sky95->height(), l.VisibleWidth(),
                          l.VisibleHeight(), AlignmentStep());
    SetScrollPositions(p.horizontal, p.vertical);
    view->setUpdatesEnabled(true);
    Sky95->update();
    StatusPanel[1]->setText(QString::number(s.ZoomPercent) + QLatin1Char('%'));
    // Panning reads this flag to suspend painting while it scrolls a 4-bit image shown at a zoom
    // other than 100 percent.
    FourBitZoom = s.ImageBitsPerPixel == 4 && s.ZoomPercent != 100;
}

void TWebForm::Fit() {
    // Fit lets events run in the middle, so a resize arriving then could call it again; the flag
    // makes that inner call return.
    if (fitting_) return; // messages run inside; a resize arriving then finds this fit under way
    fitting_ = true;
    const DocumentState& s = doc.state;
    QWidget* view = ScrollBox->viewport();
    view->setUpdatesEnabled(false);
    QCoreApplication::processEvents();
    const int cw = ImageArea->width(), vh = ImageArea->height();
    const qreal dpr = devicePixelRatioF();
    // Sizes in device pixels, so a percentage means the same on any screen.
    const TSize size = FitSize(s.ImageWidth, s.ImageHeight, LogicalToDevice(cw, dpr),
                               LogicalToDevice(vh, dpr), s.SlideshowRunning);
    Sky95->SetDisplaySize(size.Width, size.Height);
    const TRect r = FitPlacement({Sky95->width(), Sky95->height()}, cw, vh);
    // If the placement is smaller than the widget became, the image is shrunk to fit it, never
    // growing past the fitted size.
    if (r.Width() != Sky95->width() || r.Height() != Sky95->height())
        Sky95->SetDisplaySize(std::min(size.Width, LogicalToDevice(r.Width(), dpr)),
                              std::min(size.Height, LogicalToDevice(r.Height(), dpr)));
    // The scroll area puts its widget at the top left whenever it lays out;
    // the centring comes after it.
    UpdateScrollRanges();
    // Moved before and again after the events run, because a layout during those events would put
    // the widget back at the top left.
    Sky95->move(r.Left, r.Top);
    QCoreApplication::processEvents();
    Sky95->move(r.Left, r.Top);
    view->setUpdatesEnabled(true);
    Sky95->update();
    fitting_ = false;
}

void TWebForm::FitOrRedisplay() {
    // Painting is turned back on before either path draws.
    Sky95->SuspendPainting(false);
    if (doc.state.FitToWindow) {
        Fit();
        UpdateFitControls();
    } else {
        Redisplay();
    }
}

void TWebForm::ShowNewImage() {
    // A new image starts at 100 percent unless fit mode is on, which sizes it itself.
    if (!doc.state.FitToWindow) doc.state.ZoomPercent = 100;
    FitOrRedisplay();
}

// In fit mode the image is fitted again; otherwise its size stays and only the scroll ranges and
// the paint are refreshed.
void TWebForm::RefitOrRescroll() {
    if (doc.state.FitToWindow) {
        Fit();
    } else {
        UpdateScrollRanges();
        Sky95->update();
    }
}

void TWebForm::ResizeFrameTo(int width, int height) {
    // Converts an outer frame size to the client size that resize takes. With 16x39 of frame,
    // 800x600 gives resize(784, 561); each side is at least 1.
    const QSize frame = frameGeometry().size() - size();
    resize(std::max(width - frame.width(), 1), std::max(height - frame.height(), 1));
}

void TWebForm::ApplyWindowSizing(int width, int height, bool autoSize, bool autoCenter) {
    const QRect g = frameGeometry();
    // The frame geometry is given with exclusive right and bottom, like ScreenArea. When the rule
    // returns no rectangle, the window is left as it is.
    const std::optional<TRect> r = WindowSizingRule(
        {g.left(), g.top(), g.right() + 1, g.bottom() + 1}, width, height, ScreenArea(), autoSize,
        autoCenter, isMaximized() || isFullScreen(), isMinimized());
    if (!r) return;
    move(r->Left, r->Top);
    ResizeFrameTo(r->Width(), r->Height());
}

void TWebForm::SizeWindowToImage() {
    DocumentState& s = doc.state;
    // In full screen the window keeps the screen.
    if (fullScreen_) return;
    // While set, ResizeHandling does not refit for the resizes that this sizing causes.
    RefitSuppressed = true;
    const QSize extra = WindowExtra();
    const TRect screenArea = ScreenArea();
    const qreal dpr = devicePixelRatioF();
    TSize size =
        WindowSizeFor(DeviceToLogical(s.ImageWidth, dpr), DeviceToLogical(s.ImageHeight, dpr),
                      {extra.width(), extra.height()}, {screenArea.Width(), screenArea.Height()});
    Sky95->SetDisplaySize(s.ImageWidth, s.ImageHeight);
    Sky95->move(0, 0);
    // The width may be raised to the window's minimum, which depends on fit mode, whether Fit To
    // is allowed, whether the menu bar is shown and the toolbar widths.
    size.Width = ApplyMinimumWidth(size.Width, s.FitToWindow, FitToAllowed(),
                                   !menuBar()->isHidden(), MinimumWidth());
    ApplyWindowSizing(size.Width, size.Height, options.AutoSize, options.AutoCenter);
    RefitSuppressed = false;
    s.ZoomPercent = 100;
    UpdateScrollRanges();
}

void TWebForm::ChangeView() {
    // Painting stays off from here through the fit or the sizing; Repaint draws the result.
    Sky95->SuspendPainting(true);
    ScrollToOrigin();
    if (doc.state.FitToWindow)
        Fit();
    else
        SizeWindowToImage();
    Repaint();
}

void TWebForm::ViewBeforeDecode() {
    DocumentState& s = doc.state;
    // At start-up the saved bounds are applied first. The image is then shown at its own size,
    // with the window sized to it when Auto Size is on.
    if (IgnoreNextResize) {
        // The first load after start-up: the window starts from its saved
        // bounds and, with Auto Size, takes the image's size.
        // The sizing below may deliver its resize event at once or only when
        // messages run; either way it is this load's, not the user's.
        IgnoreNextResize = true;
        ApplyStartBounds();
        if (options.AutoSize) {
            SizeWindowToImage();
        } else {
            Sky95->SetDisplaySize(s.ImageWidth, s.ImageHeight);
            Sky95->move(0, 0);
            s.ZoomPercent = 100;
            UpdateScrollRanges();
        }
        // Lets the resize events from the sizing arrive while they are still marked as ignored.
        QCoreApplication::processEvents();
        // Whatever arrives later is a real resize.
        IgnoreNextResize = false;
        LayOutScrollBox();
        return;
    }
    // Later loads size the window only outside fit mode, then reset the zoom, the scroll position
    // and the image's size and place. In fit mode the later fit sets them.
    if (options.AutoSize && !s.FitToWindow) SizeWindowToImage();
    if (!s.FitToWindow) {
        s.ZoomPercent = 100;
        ScrollToOrigin();
        Sky95->SetDisplaySize(s.ImageWidth, s.ImageHeight);
        Sky95->move(0, 0);
        UpdateScrollRanges();
        // During a slideshow the box is not laid out here.
        if (!s.SlideshowRunning) LayOutScrollBox();
        QCoreApplication::processEvents();
    }
}

void TWebForm::mnuZoomInClick() {
    DocumentState& s = doc.state;
    // Nothing happens in fit mode, or when ZoomIn returns the same value, which is the case at the
    // zoom limit.
    if (s.FitToWindow || s.ZoomPercent == ZoomIn(s.ZoomPercent)) return;
    s.ZoomPercent = ZoomIn(s.ZoomPercent);
    Redisplay();
}

void TWebForm::mnuZoomOutClick() {
    DocumentState& s = doc.state;
    // Same guard as zooming in, with ZoomOut.
    if (s.FitToWindow || s.ZoomPercent == ZoomOut(s.ZoomPercent)) return;
    s.ZoomPercent = ZoomOut(s.ZoomPercent);
    Redisplay();
}

void TWebForm::mnuZoomToClick() {
    DocumentState& s = doc.state;
    if (s.FitToWindow || !Allowed(rules::ZoomTo)) return;
    TValueDlgParam p;
    p.minimum = kZoomMinimum;
    p.maximum = kZoomMaximum;
    p.position = s.ZoomPercent;
    p.largeStep = 100;
    p.smallStep = kZoomStep;
    // Quick-choice values offered by the dialog, within the bounds set above.
    p.presets = {50, 75, 100, 200, 300, 400};
    p.showPresets = true;
    const int value =
        ShowValueDialog(QStringLiteral("Set Magnification (%)"), QString(), QString(), p);
    // A -999 result leaves the zoom as it was.
    if (value == -999) return;
    s.ZoomPercent = ZoomFromDialogValue(value);
    Redisplay();
}

// Toggles fit mode, stores it in the options and updates the status panel and commands. Media mode
// stops there. Leaving fit mode goes back to 100 percent at the origin before the layout.
void TWebForm::mnuFitToWindowClick() {
    DocumentState& s = doc.state;
    if (!s.MediaMode) {
        HandTool();
        StretchOn();
    }
    s.FitToWindow = !s.FitToWindow;
    options.FitToWindow = s.FitToWindow;
    UpdateFitControls();
    if (s.MediaMode) return;
    if (!s.FitToWindow) {
        s.ZoomPercent = 100;
        ApplyDisplayedSize();
    }
    // The command itself asks for the layout: no pending resize may swallow it.
    IgnoreNextResize = false;
    // Lays out for the new mode now, as a resize would.
    ResizeHandling();
}

// Sizes the window from the image and n through FractionWindowSize, then turns fit mode on if it
// was off. HandTool and StretchOn run before the window-state check, so they take effect even when
// the command is refused.
void TWebForm::mnuFitToClick(int n) {
    DocumentState& s = doc.state;
    HandTool();
    StretchOn();
    if (isMaximized() || isMinimized() || isFullScreen() || !Allowed(rules::FitTo)) return;
    const bool wasFit = s.FitToWindow;
    // Outside fit mode, the resize below must not refit the image; the switch to fit mode
    // afterwards does the layout.
    if (!wasFit) RefitSuppressed = true;
    const QSize extra = WindowExtra();
    const TRect screenArea = ScreenArea();
    const std::optional<TSize> size =
        FractionWindowSize(s.ImageWidth, s.ImageHeight, n, {extra.width(), extra.height()},
                           {screenArea.Width(), screenArea.Height()}, devicePixelRatioF());
    if (!size) {
        RefitSuppressed = false; // nothing was resized; a later resize must refit
        return;
    }
    ResizeFrameTo(size->Width, size->Height);
    // The resize events run while refitting is still suppressed.
    QCoreApplication::processEvents();
    RefitSuppressed = false;
    if (!wasFit) mnuFitToWindowClick();
}

// Sizes the window around the image as it is now shown, zoom included, instead of the image's own
// size.
void TWebForm::mnuAdjustWindowClick(bool keepPlace) {
    DocumentState& s = doc.state;
    if (!Allowed(rules::AdjustWindow)) return;
    StretchOn();
    if (isMinimized()) return;
    if (isMaximized()) {
        showNormal();
        // A maximised window is restored first, and its events run so that WindowExtra measures
        // the normal frame.
        QCoreApplication::processEvents();
    }
    const QSize extra = WindowExtra();
    const TRect screenArea = ScreenArea();
    TSize size = WindowSizeFor(Sky95->width(), Sky95->height(), {extra.width(), extra.height()},
                               {screenArea.Width(), screenArea.Height()});
    ScrollToOrigin();
    size.Width = ApplyMinimumWidth(size.Width, s.FitToWindow, FitToAllowed(),
                                   !menuBar()->isHidden(), MinimumWidth());
    // In fit mode only the size changes. Otherwise the sizing rule runs with Auto Size on and
    // centres the window unless keepPlace is set.
    if (s.FitToWindow) {
        ResizeFrameTo(size.Width, size.Height);
    } else {
        ApplyWindowSizing(size.Width, size.Height, true, !keepPlace);
    }
}

// Switches full screen on or off with the window hidden. WindowTransition makes ResizeHandling
// skip the layout for the transition's resizes, and the history selection is restored afterwards.
// Entering saves the bounds; leaving puts the bars back and then the saved bounds.
void TWebForm::mnuFullScreenClick() {
    DocumentState& s = doc.state;
    if (!Allowed(rules::FullScreen)) return;
    HandTool();
    StretchOn();
    Sky95->unsetCursor();
    HandScrollReady = false;
    const int selected = History.Selected();

    WindowTransition = true;
    hide();
    QCoreApplication::processEvents();
    ScrollBox->viewport()->setUpdatesEnabled(false);
    Sky95->SuspendPainting(true);
    ScrollToOrigin();
    QCoreApplication::processEvents();

    if (!fullScreen_) {
        // The bounds to come back to, in the form the close stores and the
        // start applies (the window's own geometry, without its frame).
        const QRect g = geometry();
        options.MainBounds = {std::abs(g.left()), std::abs(g.top()), std::abs(g.left()) + g.width(),
                              std::abs(g.top()) + g.height()};
        // The menu, toolbar and history panel are hidden only with MaxFullScreen; the status bar
        // is hidden in every case.
        if (options.MaxFullScreen) {
            menuBar()->hide();
            Toolbar1->hide();
            PanelHistory->hide();
        }
        statusBar()->hide();
        // Maximised is cleared so that leaving full screen returns to a normal window.
        setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowFullScreen);
        fullScreen_ = true;
    } else {
        setWindowState(windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
        ShowBarWidgets(options.MaxFullScreen, true);
        fullScreen_ = false;
    }

    QCoreApplication::processEvents();
    WindowTransition = false;
    show();
    // The hidden window lost the keyboard; it takes it back.
    raise();
    activateWindow();
    if (fullScreen_) {
        // Without a window manager nobody else gives the window the screen.
        const QScreen* sc = screen();
        // The window is given the screen's full geometry only when it is full screen and not
        // already covering the screen.
        if (sc && isFullScreen() && geometry() != sc->geometry()) setGeometry(sc->geometry());
    } else {
        // The saved bounds, once the window has its frame again.
        QCoreApplication::processEvents();
        const TRect& b = options.MainBounds;
        setGeometry(b.Left, b.Top, std::max(b.Width(), 1), std::max(b.Height(), 1));
    }
    History.Select(selected);
    setAcceptDrops(true);
    RefreshCommandState();
    ScrollBox->viewport()->setUpdatesEnabled(true);
    Sky95->SuspendPainting(false);
    setEnabled(true);
    // The transition's own resize events were passed over: lay out for the new size.
    QCoreApplication::processEvents();
    LayOutScrollBox();
    if (s.ImageLoaded) RefitOrRescroll();
    Sky95->update();
}

// Each call raises the serial, which cancels any pending area-change callback. Minimised,
// maximised or full screen asks a batch run to cancel. Minimising a slideshow asks it to stop and
// restores the window after the current event. Media mode only lays out. One pending ignore is
// used up here. Otherwise a normal visible window is moved back inside the screen, and then the
// view is laid out and refitted.
void TWebForm::ResizeHandling() {
    DocumentState& s = doc.state;
    ++resizeSerial_;
    const Qt::WindowStates state = windowState();
    if (s.BatchRunning &&
        (state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        s.CancelRequest = true;
    if (s.SlideshowRunning && (state & Qt::WindowMinimized)) {
        // A slideshow keeps its window; minimising asks it to stop instead.
        s.SlideshowStopRequest = true;
        // A zero-delay timer restores the window after the minimise has finished, not inside it.
        QTimer::singleShot(0, this,
                           [this] { setWindowState(windowState() & ~Qt::WindowMinimized); });
    }
    if (s.MediaMode) {
        LayOutScrollBox();
        return;
    }
    if (IgnoreNextResize) {
        IgnoreNextResize = false;
        return;
    }
    HandTool();
    Sky95->SuspendPainting(true);
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) &&
        isVisible()) {
        const QRect g = frameGeometry();
        const TRect screenArea = ScreenArea();
        int left = g.left(), top = g.top();
        // Pulls a window back from the right or bottom edge without pushing it past the left or
        // top. On a screen 1920 wide, a frame at 1500 that is 600 wide ends at 2100, so it moves
        // to 1320.
        if (g.right() + 1 > screenArea.Right)
            left = std::max(screenArea.Right - g.width(), screenArea.Left);
        if (g.bottom() + 1 > screenArea.Bottom)
            top = std::max(screenArea.Bottom - g.height(), screenArea.Top);
        if (left != g.left() || top != g.top()) move(left, top);
    }
    if (state & Qt::WindowMinimized) return; // painting waits for the next resize
    if (WindowTransition) return;
    LayOutScrollBox();
    // Painting resumes only when there is an image to refit; otherwise it stays suspended.
    if (s.ImageLoaded && !RefitSuppressed) {
        Sky95->SuspendPainting(false);
        RefitOrRescroll();
    }
}

// Collapses any number of area changes into one callback after the current events. That callback
// is dropped if a window resize ran in the meantime (the serial changed), or during a full-screen
// transition, while minimised, or while a fit is under way.
void TWebForm::ImageAreaResized() {
    // Bars shown or hidden change the client area without resizing the
    // window; such a change is handled like a resize once events have run.
    // A window resize handles its own area change.
    if (areaResizePending_) return;
    areaResizePending_ = true;
    const int serial = resizeSerial_;
    QTimer::singleShot(0, this, [this, serial] {
        areaResizePending_ = false;
        if (serial != resizeSerial_ || WindowTransition || isMinimized() || fitting_) return;
        LayOutScrollBox();
        if (doc.state.ImageLoaded && !RefitSuppressed && !doc.state.MediaMode) RefitOrRescroll();
    });
}

void TWebForm::WindowStateChanged(Qt::WindowStates oldState) {
    // Minimising and restoring resize nothing here, but the window's resize
    // handling must see them (a minimised slideshow, suspended painting).
    const bool was = oldState & Qt::WindowMinimized, is = windowState() & Qt::WindowMinimized;
    // Only a change into or out of the minimised state is passed on.
    if (was != is) ResizeHandling();
}

void TWebForm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    ResizeHandling();
}

void TWebForm::SignalSlideshowNext() {
    if (doc.state.SlideshowRunning) SlideshowNextRequest = true;
}

void TWebForm::mouseReleaseEvent(QMouseEvent* e) {
    // A right-button release asks a slideshow for the next image; any other release asks a running
    // slideshow to stop.
    if (e->button() == Qt::RightButton)
        SignalSlideshowNext();
    else if (doc.state.SlideshowRunning)
        doc.state.SlideshowStopRequest = true;
    QMainWindow::mouseReleaseEvent(e);
}

// Returns true when it consumes the event. Selection handling gets the event first. Then keys on
// the window are checked, and then mouse press, move and release on the image or the box's empty
// area.
bool TWebForm::ZoomInputEvent(QObject* watched, QEvent* e) {
    DocumentState& s = doc.state;
    if (SelectMouseEvent(watched, e)) return true;
    if (watched == this && e->type() == QEvent::KeyPress) {
        // Keys the window sees: the keypad's + and − zoom outside fit mode.
        auto* k = static_cast<QKeyEvent*>(e);
        // Only keys with the keypad modifier zoom, and only outside fit mode; other keys go on to
        // normal handling.
        if (!(k->modifiers() & Qt::KeypadModifier) || s.FitToWindow) return false;
        if (k->key() == Qt::Key_Plus) {
            mnuZoomInClick();
            return true;
        }
        if (k->key() == Qt::Key_Minus) {
            mnuZoomOutClick();
            return true;
        }
        return false;
    }
    const bool onImage = watched == Sky95;
    const bool onBox = ScrollBox && watched == ScrollBox->viewport();
    if (!onImage && !onBox) return false;
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    auto* m = static_cast<QMouseEvent*>(e);
    const int f = IntegerZoomFactor(s.ZoomPercent);
    const qreal dpr = devicePixelRatioF();

    if (type == QEvent::MouseButtonPress) {
        // A press re-activates the form when shortcuts are off. A press on the box outside the
        // image then goes on to normal handling.
        if (!commands.ShortcutsEnabled()) FormActivate();
        if (!onImage) return false;
        StretchOn();
        const int step = LogicalAlignment(AnchorStep(s.ImageBitsPerPixel, f), dpr);
        const QPoint p = floorPoint(m->position());
        // The anchor is rounded down to the step: with a step of 4, a press at (10, 7) anchors at
        // (8, 4).
        DragAnchor = {RoundDownTo(p.x(), step), RoundDownTo(p.y(), step)};
        return true;
    }

    if (type == QEvent::MouseMove) {
        // Only left-button drags pan. Clearing the flag during the move keeps events that run
        // inside it from starting a second pan.
        if (!onImage || m->buttons() != Qt::LeftButton || !HandScrollReady) return false;
        HandScrollReady = false;
        const int step = LogicalAlignment(PanStep(s.ImageBitsPerPixel, f), dpr);
        const QPoint p = floorPoint(m->position());
        const std::optional<PanMove> move =
            PanTo(p.x(), p.y(), step, DragAnchor.x(), DragAnchor.y(), Sky95->x(), Sky95->y());
        if (move) {
            DragAnchor = {move->anchorX, move->anchorY};
            if (FourBitZoom) Sky95->SuspendPainting(true);
            QScrollBar* h = ScrollBox->horizontalScrollBar();
            QScrollBar* v = ScrollBox->verticalScrollBar();
            // The bars are set only when a position changed, the vertical one first with events
            // run in between.
            if (move->positions.horizontal != h->value() ||
                move->positions.vertical != v->value()) {
                v->setValue(move->positions.vertical);
                QCoreApplication::processEvents();
                h->setValue(move->positions.horizontal);
            }
            if (FourBitZoom) Sky95->SuspendPainting(false);
        }
        HandScrollReady = true;
        return true;
    }

    // Release.
    ScrollBox->setFocus();
    if (m->button() == Qt::RightButton) {
        SignalSlideshowNext();
        return true;
    }
    if (s.SlideshowRunning) s.SlideshowStopRequest = true;
    s.CancelRequest = true;
    if (FourBitZoom) Sky95->update();
    return true;
}

} // namespace lumara
