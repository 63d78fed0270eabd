/*
 * Holds the main window. The constructor builds the scroll box around the image widget, the menus,
 * tool bars and status bar from the command groups, and the start bounds; the first activation
 * then does the start-up loading, with a deferred open run later by Timer2. doc is the document
 * and state shared with every command group, and options are the working options. Each command run
 * through the registry is followed by afterRun, which refreshes the command state. Closing goes
 * closeEvent, then FormCloseQuery, which may refuse, then FormClose, which writes the settings
 * once. An exception that escapes an event handler reaches ApplicationException, which shows two
 * boxes and closes without the discard prompt.
 */
#include "TWebForm.h"

#include "LumaraApplication.h"
#include "app/settings/ui/TOptionsForm.h"
#include "app/shell/InstanceAtoms.h"
#include "codecs/model/Version.h"
#include "document/Undo.h"
#include "document/ui/BusyStatus.h"
#include "document/ui/SaveCommands.h"
#include "document/ui/TPix.h"
#include "document/ui/TStatusPanel.h"
#include "document/ui/UndoCommand.h"
#include "gui/Dialogs.h"
#include "processing/compute/ui/ComputeCommands.h"
#include "processing/dialogs/ui/ColorCommands.h"
#include "processing/filters/ui/FilterCommands.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

namespace lumara {

namespace {

// Shown first, with the exception's own text in a second box.
const QString kUnexpected = QStringLiteral("Unexpected exception.  Please report following\n"
                                           "error and what you were doing before this error.\n");
const QString kDisplayChanged =
    QStringLiteral("Display has changed.\nLumara 5.7 should be closed and restarted.");

} // namespace

int ReadDisplayBitsPerPixel() {
    // A positive number in LUMARA_DISPLAY_BPP overrides the screen; zero, negative or non-numeric
    // values are ignored, and with no screen the depth is taken as 24.
    if (const char* forced = std::getenv("LUMARA_DISPLAY_BPP")) {
        const int v = std::atoi(forced);
        if (v > 0) return v;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 24;
}

TWebForm::TWebForm(Document& document, const StartupInfo& startup,
                   std::unique_ptr<TLoader> startupLoader, QWidget* parent)
    : QMainWindow(parent), doc(document), options(startup.options),
      loader(std::move(startupLoader)), startup_(startup) {
    // 1. Desktop font, capped at 12 points.
    QFont f = font();
    // A desktop font of 14 points becomes 12; smaller fonts are left alone.
    if (f.pointSizeF() > 12) {
        f.setPointSizeF(12);
        setFont(f);
    }

    // 2. Objects, the exception handler, the caption.
    if (auto* app = qobject_cast<LumaraApplication*>(QCoreApplication::instance()))
        app->exceptionHandler = [this](const QString& text) { ApplicationException(text); };
    // The caption starts as the bare program text until a file is opened.
    setWindowTitle(QString::fromUtf8(kVersionText));
    SetDialogParent(this);

    // When the start-up supplied no loader, one is made over the same document.
    if (!loader) loader = std::make_unique<TLoader>(doc);
    ScrollBox = new QScrollArea(this);
    // Not resizable: the scroll area keeps the image widget's own size, so a large image scrolls
    // instead of being squeezed.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    Sky95 = new TPix;
    Sky95->BindBitmap(&doc.surface);
    Sky95->Stretch = true;
    // The filter routes the image's mouse and key events through eventFilter.
    Sky95->installEventFilter(this);
    ScrollBox->setWidget(Sky95);
    setCentralWidget(ScrollBox);
    CreateMenus();
    CreateStatusBar();

    // Timer2 fires once, 333 ms after FormActivate starts it, and carries out the deferred open.
    Timer2.setSingleShot(true);
    Timer2.setInterval(333);
    connect(&Timer2, &QTimer::timeout, this, &TWebForm::Timer2Timer);

    // With a deferred open, the file named at start-up is opened only after the first activation.
    DeferredOpen = startup.deferredOpen;

    // 6. Background colour to the scroll box and the window.
    SetBackColor(BackColorToQColor(options.BackColor));

    // 7, 9. The bars as the options say.
    ShowBarWidgets(true, true);

    // 10. Fast refresh only on true-colour screens.
    Sky95->FastPaint = doc.state.DisplayBitsPerPixel < 9 ? false : options.FastRefresh;

    // 12. Restored bounds fitted to the screen.
    ApplyStartBounds();
    // Later screen additions, removals and geometry changes only raise a warning.
    WatchDisplay();

    // For the start-up benchmark and the process tests: end after the first
    // paint of the image, the orderly way.
    if (qEnvironmentVariableIsSet("LUMARA_EXIT_AFTER_FIRST_PAINT")) {
        // The handler clears itself first, so only the first paint is reported; the close is
        // queued so that it runs after the paint returns and passes through closeEvent.
        Sky95->onPainted = [this] {
            Sky95->onPainted = nullptr;
            if (qgetenv("LUMARA_EXIT_AFTER_FIRST_PAINT") == "time") {
                timespec ts{};
                clock_gettime(CLOCK_REALTIME, &ts);
                // Prints nanoseconds since the epoch: tv_sec times 10^9 plus tv_nsec.
                std::printf("first paint %lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
            } else {
                std::printf("first paint\n");
            }
            std::fflush(stdout);
            QTimer::singleShot(0, this, &TWebForm::close);
        };
    }
}

TWebForm::~TWebForm() {
    folderFill_.reset(); // a folder scan still running is cancelled and joined
    // The handler captures this window, so it is cleared here to keep a later exception from
    // calling into a destroyed window.
    if (auto* app = qobject_cast<LumaraApplication*>(QCoreApplication::instance()))
        app->exceptionHandler = nullptr;
    SetDialogParent(nullptr);
}

void TWebForm::CreateMenus() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("MainMenu"));
    // The bars must exist before commands.Build, which fills Toolbar1 and ToolBar2.
    CreateBars();
    colorCommands_ = std::make_unique<ColorCommands>(*this);
    geometryCommands_ = std::make_unique<GeometryCommands>(*this, *this);

    // The top-level submenus are added first so that later rows can name them as parents.
    commands.Add({Submenu("mnuFile", "&File", ""), Submenu("mnuEdit", "&Edit", ""),
                  Submenu("mnuView", "&View", ""),
                  Submenu("mnuImage", "&Image", "", rules::ImageMenus),
                  Submenu("mnuHelp", "&Help", "")});
    commands.Add(fileCommands_.Rows());
    commands.Add(BrowseCommandRows());
    commands.Add(viewCommands_.Rows());
    commands.Add(layoutCommands_.Rows());
    commands.Add(colorCommands_->Rows());
    commands.Add(geometryCommands_->Rows());
    // The filter group is created and kept in the same expression that adds its rows.
    commands.Add((filterCommands_ = std::make_unique<FilterCommands>(*this))->Rows());
    saveCommands = std::make_unique<SaveCommands>(
        *this, SaveWindowHooks{
                   [this](const QString& text) { Busy(text); }, [this] { StatusReady(); },
                   [this] {
                       // A batch run's saves leave the list it walks alone.
                       if (!doc.state.BatchRunning) History.AppendCurrent(doc.state.CurrentFile);
                       // Third hook, run after a save: the caption and path box show the saved
                       // file.
                       RefreshCaption();
                   },
                   [this]() -> std::string& { return options.SaveDir; },
                   [this] { return doc.state.DisplayBitsPerPixel == 8 && options.AutoReduce; }});
    commands.Add(saveCommands->Rows());
    commands.Add(colorCommands_->HistogramRows());
    commands.Add(ComputeCommands::Rows(*this));
    colourDepthCommands_ = std::make_unique<ColourDepthCommands>(*this, *this);
    commands.Add(colourDepthCommands_->Rows());
    commands.Add(SelectionRows());
    commands.Add(BatchRows());
    // Runs after every command: recorded lines are collected, then enabled and checked states are
    // refreshed.
    commands.afterRun = [this] {
        TakeRecordedLines();
        RefreshCommandState();
    };
    commands.Build(
        *this, *menuBar(),
        {"mnuFile", "mnuEdit", "mnuView", "mnuImage", "mnuColors", "mnuTools", "mnuHelp"},
        *PopupMenu, {Toolbar1, ToolBar2});
    // Each top-level menu refreshes the command state when it opens.
    for (QAction* top : menuBar()->actions())
        if (QMenu* m = top->menu())
            connect(m, &QMenu::aboutToShow, this, [this] {
                // A menu opened from the menu bar is treated as coming from the image, as the
                // image pop-up is, before the state is refreshed.
                PopupFrom = PopupSource::Image;
                RefreshCommandState(true);
            });
    RefreshCommandState();
}

void TWebForm::CreateStatusBar() {
    // Panels 0 and 1 get minimum widths of 110 and 44; 0 means no minimum, and panel 3 gets
    // stretch 1 so it takes the remaining width.
    static constexpr int kWidths[4] = {110, 44, 0, 0};
    for (int i = 0; i < 4; ++i) {
        // Panel 0 shows the status text and, during long work, its progress bar.
        StatusPanel[i] = i == 0 ? new TStatusPanel(this) : new QLabel(this);
        StatusPanel[i]->setFrameShape(QFrame::StyledPanel);
        if (kWidths[i] > 0) StatusPanel[i]->setMinimumWidth(kWidths[i]);
        if (i == 1 || i == 2) StatusPanel[i]->setAlignment(Qt::AlignCenter);
        statusBar()->addWidget(StatusPanel[i], i == 3 ? 1 : 0);
    }
    // Panel 0 was created as a TStatusPanel in the loop, so this cast holds.
    static_cast<TStatusPanel*>(StatusPanel[0])->DescriptionPanel = StatusPanel[2];
    busy = std::make_unique<BusyStatus>(doc, StatusPanel[0], StatusPanel[2], statusBar());
}

void TWebForm::ApplyStartBounds() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen, a 1024x768 screen is assumed.
    const QRect full = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    bool tooSmall = false;
    TRect fitted = FitBoundsToScreen(options.MainBounds, full.width(), full.height(), &tooSmall);
    if (tooSmall) {
        // Half the screen, keeping the position; back on screen and centred
        // as the sizing options say.
        const int w = full.width() / 2, h = full.height() / 2;
        // Example on 1280x1024: w is 640 and h is 512; a fitted Left of 900 becomes 640 under
        // AutoSize, and AutoCenter then moves the window to 320, 256.
        int left = fitted.Left, top = fitted.Top;
        if (options.AutoSize) {
            if (left + w > full.width()) left = full.width() - w;
            if (top + h > full.height()) top = full.height() - h;
        }
        if (options.AutoCenter) {
            left = (full.width() - w) / 2;
            top = (full.height() - h) / 2;
        }
        fitted = {left, top, left + w, top + h};
    }
    setGeometry(fitted.Left, fitted.Top, fitted.Width(), fitted.Height());
}

void TWebForm::WatchDisplay() {
    auto watch = [this](QScreen* s) {
        // Each existing screen is watched for geometry changes.
        connect(s, &QScreen::geometryChanged, this, &TWebForm::DisplayChanged);
    };
    for (QScreen* s : QGuiApplication::screens())
        watch(s);
    // A screen added later is watched too and counts as a display change itself.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* s) {
        watch(s);
        DisplayChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &TWebForm::DisplayChanged);
}

void TWebForm::DisplayChanged() {
    // Only warns; the program keeps running on the old display settings.
    ShowWarning(kDisplayChanged);
}

bool TWebForm::event(QEvent* e) {
    // Every activation reaches FormActivate; only its first-time part is guarded by StartupStage.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QMainWindow::event(e);
}

void TWebForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Without a window manager a window may never be activated; the first
    // activation's work must still happen once the window is on screen.
    if (StartupStage == 0)
        QTimer::singleShot(0, this, [this] {
            // Checked again because a real activation may have run the start-up work before this
            // queued call.
            if (StartupStage == 0) FormActivate();
        });
}

void TWebForm::FormActivate() {
    // Runs on every activation, before the first-time check.
    EnableShortcuts();
    BatchEditorDeactivated();
    // StartupStage is 0 only until the first activation sets it to 1.
    if (StartupStage != 0) return;

    // First activation.
    AcceptDrops = true;
    // The first load sizes the window itself; its resize is not handled again.
    IgnoreNextResize = startup_.imageLoadedAtStartup || DeferredOpen;
    bool opened = false;
    if (startup_.imageLoadedAtStartup) {
        // Pending events run first so that the window is drawn before the start-up image loads.
        QCoreApplication::processEvents();
        FillFolderOnOpen = true;
        OpenCommand(OpenMode::WithoutProbe);
        // An image counts as opened only if it loaded and the current file is not kUntitled.
        opened = doc.state.ImageLoaded && doc.state.CurrentFile != kUntitled;
    }
    QCoreApplication::processEvents();
    setAcceptDrops(true);
    StartupStage = 1;
    // Seeds rand() with the time so that each run gets a different sequence.
    std::srand(unsigned(std::time(nullptr)));
    // On screens above 96 dpi the status bar uses a 9-point font.
    if (const QScreen* s = screen(); s && s->logicalDotsPerInch() > 96) {
        QFont f = statusBar()->font();
        f.setPointSize(9);
        statusBar()->setFont(f);
    }
    if (!opened) doc.state.StatusText = "Ready.";
    if (DeferredOpen) {
        // For an album (.VUR), a blank image is shown and held for 333 ms before Timer2 opens the
        // album.
        if (doc.state.CurrentExt == ".VUR") {
            QCoreApplication::processEvents();
            BlankImage(false);
            QCoreApplication::processEvents();
            QThread::msleep(333);
        }
        Timer2.start();
    } else if (!opened) {
        // With nothing opened and no deferred open, a blank image with the rename flag set is
        // shown.
        BlankImage(true);
    }
}

void TWebForm::Timer2Timer() {
    Timer2.stop();
    // Cleared first, so the open below no longer counts as deferred.
    DeferredOpen = false;
    if (doc.state.CurrentExt == ".VUR") {
        OpenAlbum(doc.state.CurrentFile);
        return;
    }
    // Folder filling is on only for this one open.
    FillFolderOnOpen = true;
    OpenWithoutDialog();
    FillFolderOnOpen = false;
}

void TWebForm::BlankImage(bool rename) {
    doc.MakeBlank(BackColorRgb(), rename);
    ImageChanged();
    RefreshCaption();
    // ImageChanged marks the image modified, so the flag is cleared after it: a blank image is not
    // unsaved work.
    doc.state.ImageModified = false;
    EnableCommands();
}

void TWebForm::Repaint() {
    // Painting resumes, after FormCloseQuery or other code has suspended it, before the redraw is
    // asked for.
    Sky95->SuspendPainting(false);
    Sky95->update();
}

void TWebForm::ImageChanged() {
    ShowNewImage();
    unsetCursor();
    // A new image starts with no page position or page count.
    doc.state.CurrentPage = 0;
    doc.state.PageCount = 0;
    StatusReady();
    doc.state.ImageModified = true;
}

void TWebForm::StatusReady() {
    busy->Ready();
}

void TWebForm::Busy(const QString& description) {
    busy->Busy(description);
}

void TWebForm::mnuUndoClick() {
    // Undo restores the image and calls ImageChanged through the callback; the caption and command
    // states follow.
    RunUndo(doc, busy.get(), [this] { ImageChanged(); });
    RefreshCaption();
    RefreshCommandState();
}

void TWebForm::changeEvent(QEvent* e) {
    // Minimising or maximising during a batch run asks it to stop.
    if (e->type() == QEvent::WindowStateChange && doc.state.BatchRunning &&
        (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        doc.state.CancelRequest = true;
    // Every window state change is passed on with the state it came from.
    if (e->type() == QEvent::WindowStateChange)
        WindowStateChanged(static_cast<QWindowStateChangeEvent*>(e)->oldState());
    QMainWindow::changeEvent(e);
}

bool TWebForm::eventFilter(QObject* watched, QEvent* e) {
    // Clicks and drags on the image and the scroll box: the hand tool, and a
    // release other than the right button stops long work; the keypad's + and
    // − zoom (WebFormZoom.cpp).
    if (ZoomInputEvent(watched, e)) return true;
    // Esc in the path box puts the current file's name back.
    if (HistoryBox && watched == HistoryBox->lineEdit() && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        // Esc also asks any long work to stop.
        doc.state.CancelRequest = true;
        HistoryBox->setEditText(QString::fromStdString(doc.state.CurrentFile));
        return true;
    }
    // Enter in the path box opens what it names; the key itself is swallowed.
    if (HistoryBox && watched == HistoryBox->lineEdit() && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return and Enter both open the typed path, and the key is not passed to the edit.
            PathBoxEnter();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

QString TWebForm::CaptionText() const {
    const QString program = QString::fromUtf8(kVersionText);
    // With no file or an untitled one, the caption is the program text alone.
    if (doc.state.CurrentFile.empty() || doc.state.CurrentFile == kUntitled) return program;
    return program + QStringLiteral(" - ") + QString::fromStdString(doc.FileName());
}

void TWebForm::RefreshCaption() {
    setWindowTitle(CaptionText());
    UpdatePathBox();
}

void TWebForm::ApplicationException(const QString& text) {
    // A further exception during the boxes or the close shows nothing more.
    if (closeByException_) return; // already on the way out
    closeByException_ = true;
    Dialogs().Message(kUnexpected, BoxKind::Error, BoxButtons::OK);
    Dialogs().Message(text, BoxKind::Error, BoxButtons::OK);
    // close() runs closeEvent, and closeByException_ makes FormCloseQuery skip the discard prompt.
    close();
}

bool TWebForm::FormCloseQuery() {
    DocumentState& s = doc.state;
    // A running slideshow refuses the close and is asked to stop; the user must close again.
    if (s.SlideshowRunning) {
        s.SlideshowStopRequest = true;
        return false;
    }
    if (!closeByException_) {
        if (!ConfirmDiscard()) {
            // A refused discard shows the window again and keeps it open.
            show();
            return false;
        }
        // Cleared so that a confirmed discard is not asked about again during shutdown.
        s.ImageModified = false;
    }
    // The instance marker goes only with a close that happens, so a refused
    // close keeps this instance the only one.
    if (startup_.holdsInstanceAtom) {
        DeleteAtom(kInstanceAtom);
        startup_.holdsInstanceAtom = false;
    }
    // The library image is closed, pending events are handled, and shutdown runs; painting is
    // suspended last so the image widget draws nothing afterwards.
    doc.CloseLibraryImage();
    QCoreApplication::processEvents();
    ImgShutdown();
    Sky95->SuspendPainting(true);
    return true;
}

void TWebForm::FormClose() {
    // closed_ makes the settings get written only once, even if closeEvent runs twice.
    if (closed_) return;
    closed_ = true;
    saveCommands->WriteJpegSettings();
    // Writing the settings is optional; no hook means nothing is written here.
    if (saveSettings) saveSettings();
}

void TWebForm::closeEvent(QCloseEvent* e) {
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

void TWebForm::mnuExitClick() {
    close();
}

void TWebForm::mnuOptionsClick() {
    // The dialog starts on the page for the current media state, with full-screen passed as false
    // for this window.
    ShowOptionsDialog(this, options, *this, OptionsStartPage(doc.state.MediaMode, false));
}

void TWebForm::ShowBar(OptionsBar bar, bool shown) {
    ShowLayoutBar(bar, shown, true);
}

void TWebForm::SetFastPaint(bool on) {
    // A 16-bit display follows on; 8-bit or lower stays off.
    Sky95->FastPaint = doc.state.DisplayBitsPerPixel < 9 ? false : on;
    Sky95->update();
}

void TWebForm::ReopenCurrentFile(ReopenReason) {
    // There is nothing to reopen for no file or an untitled one, and a refused discard keeps the
    // current image.
    if (doc.state.CurrentFile.empty() || doc.state.CurrentFile == kUntitled) return;
    if (!ConfirmDiscard()) return;
    // The user has already agreed to discard changes, so the modified flag is cleared before the
    // open.
    doc.state.ImageModified = false;
    OpenWithoutDialog();
}

void TWebForm::SetBackColor(const QColor& color) {
    // The state keeps the colour in its own form for later use.
    doc.state.BackColor = QColorToBackColor(color);
    QPalette pal = ScrollBox->palette();
    pal.setColor(QPalette::Window, color);
    ScrollBox->setPalette(pal);
    ScrollBox->setAutoFillBackground(true);
    // The viewport is the area around the image, so it needs the palette and background fill as
    // well as the scroll box.
    ScrollBox->viewport()->setPalette(pal);
    ScrollBox->viewport()->setAutoFillBackground(true);
}

} // namespace lumara
