// The window's parts: the tool bar and the path-box panel, what the bar
// toggles and view modes do, the command state, the pop-up menu, the
// switchable shortcuts and the window's own keys.
#include "TWebForm.h"

#include "document/Undo.h"
#include "document/ui/TPix.h"
#include "gui/Help.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

namespace lumara {

namespace {

// The path-box panel: ToolBar2 at the left, the path box filling the rest.
class PathBoxPanel : public QWidget {
  public:
    // The two callbacks let the window lay out the panel's children and show its pop-up, without
    // the panel knowing the window.
    PathBoxPanel(QWidget* parent, std::function<void()> resized,
                 std::function<void(const QPoint&)> contextMenu)
        : QWidget(parent), resized_(std::move(resized)), contextMenu_(std::move(contextMenu)) {}
    // Width 320. Height is ToolBar2's hint plus 6, for example 26 + 6 = 32, or 32 when no child
    // named "ToolBar2" exists.
    QSize sizeHint() const override {
        const QWidget* bar = findChild<QWidget*>(QStringLiteral("ToolBar2"));
        return {320, bar ? bar->sizeHint().height() + 6 : 32};
    }

  protected:
    // Each resize hands layout to the window, which places ToolBar2 and the path box by hand.
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (resized_) resized_();
    }
    // The path box's pop-up (Clear, Sort, Unmark) comes through here: the
    // bar holding the panel keeps the main window's bar menu away.
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (contextMenu_) contextMenu_(e->globalPos());
        e->accept();
    }

  private:
    // Either callback may be empty. Each is tested before it is called.
    std::function<void()> resized_;
    std::function<void(const QPoint&)> contextMenu_;
};

} // namespace

// The image area is set up first. The break after Toolbar1 puts the path-box bar on its own row
// beneath it.
void TWebForm::CreateBars() {
    SetUpImageArea();
    Toolbar1 = new QToolBar(QStringLiteral("Tool bar"), this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    addToolBar(Qt::TopToolBarArea, Toolbar1);
    addToolBarBreak(Qt::TopToolBarArea);

    auto* pathBar = new QToolBar(QStringLiteral("Path box"), this);
    pathBar->setObjectName(QStringLiteral("PanelHistoryBar"));
    pathBar->setMovable(false);
    pathBar->setFloatable(false);
    // Keeps the main window's tool-bar menu from opening over the path-box bar.
    pathBar->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* panel = new PathBoxPanel(
        pathBar, [this] { PathBoxPanelResize(); },
        [this](const QPoint& at) { ShowPopupMenu(PopupSource::PathBox, at); });
    panel->setObjectName(QStringLiteral("PanelHistory"));
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ToolBar2 = new QToolBar(panel);
    // The object name must stay "ToolBar2": PathBoxPanel::sizeHint finds the bar by it.
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar2->setContextMenuPolicy(Qt::PreventContextMenu);
    HistoryBox = new QComboBox(panel);
    HistoryBox->setObjectName(QStringLiteral("History"));
    HistoryBox->setEditable(true);
    HistoryBox->setInsertPolicy(QComboBox::NoInsert);
    // NoContextMenu passes right-clicks in the box up to the panel, which shows the path-box
    // pop-up.
    HistoryBox->setContextMenuPolicy(Qt::NoContextMenu);
    // The window filters the line edit's events, which is where typing keys in the box can be
    // taken before the command shortcuts.
    HistoryBox->lineEdit()->installEventFilter(this);
    HistoryBox->setMaxVisibleItems(24);
    // A pick in the drop-down opens that entry unless it is the current file.
    connect(HistoryBox, &QComboBox::activated, this, [this](int index) {
        // A pick of the current file only moves the selection. It neither reopens the file nor
        // asks about unsaved changes.
        if (index < 0 || index >= History.Count()) return;
        if (History.Item(index) == doc.state.CurrentFile)
            History.Select(index);
        else
            OpenListEntry(index);
    });
    pathBar->addWidget(panel);
    addToolBar(Qt::TopToolBarArea, pathBar);
    // PanelHistory is the tool bar holding the panel, not the panel itself. BarWidget hides it and
    // contextMenuEvent matches it.
    PanelHistory = pathBar;
}

// Lays out ToolBar2 at the left and the box in the rest. With a panel 600 wide and a bar 80 wide,
// the box starts at 86 and is 600 − 80 − 8 = 512 wide. It is never narrower than 64.
void TWebForm::PathBoxPanelResize() {
    if (!ToolBar2 || !HistoryBox) return;
    QWidget* panel = HistoryBox->parentWidget();
    ToolBar2->adjustSize();
    ToolBar2->move(0, 0);
    const int width = std::max(panel->width() - ToolBar2->width() - 8, 64);
    HistoryBox->setGeometry(ToolBar2->width() + 6, 3, width,
                            std::min(ToolBar2->height() + 2, panel->height() - 3));
}

void TWebForm::ShowHelp(int context) {
    ShowHelpTopic(context);
}

// ---------------------------------------------------------------------------
// The bars.

QWidget* TWebForm::BarWidget(OptionsBar bar) const {
    switch (bar) {
    case OptionsBar::StatusBar:
        return statusBar();
    case OptionsBar::Menus:
        return menuBar();
    case OptionsBar::ToolBar:
        return Toolbar1;
    case OptionsBar::PathBox:
        return PanelHistory;
    case OptionsBar::ButtonText:
        break;
    }
    return nullptr;
}

// BarFlag gives a pointer to the options member for each bar, so the loop reads each bar's saved
// flag.
void TWebForm::ShowBarWidgets(bool topBars, bool statusBarToo) {
    if (topBars)
        for (OptionsBar bar : {OptionsBar::Menus, OptionsBar::ToolBar, OptionsBar::PathBox})
            BarWidget(bar)->setVisible(options.*BarFlag(bar));
    if (statusBarToo) statusBar()->setVisible(options.StatusBar);
    Toolbar1->setToolButtonStyle(options.ButtonText ? Qt::ToolButtonTextUnderIcon
                                                    : Qt::ToolButtonIconOnly);
}

// Stores the new flag, then shows or restyles the bar. It refreshes commands, lays out the window
// unless a view mode is doing so once at its end, and relayouts the tool bar when it appears or
// loses its captions.
void TWebForm::ShowLayoutBar(OptionsBar bar, bool shown, bool fromView) {
    // The captions exist only with the tool bar.
    if (bar == OptionsBar::ButtonText && !options.ToolBar) return;
    options.*BarFlag(bar) = shown;
    if (bar == OptionsBar::ButtonText)
        ShowBarWidgets(false, false);
    else
        BarWidget(bar)->setVisible(shown);
    // The tool bar, its captions and the path box let messages run, so the
    // bars are laid out before the image area is.
    if (bar != OptionsBar::Menus && bar != OptionsBar::StatusBar) QCoreApplication::processEvents();
    RefreshCommandState();
    if (!fromView) ResizeHandling();
    // Showing the tool bar or hiding its captions changes its size, so it is adjusted again.
    if ((bar == OptionsBar::ToolBar && shown) || (bar == OptionsBar::ButtonText && !shown))
        ToolBarRelayout(fromView);
}

// Each toggle inverts its saved flag and passes fromView through.
void TWebForm::mnuMenuBarClick(bool fromView) {
    ShowLayoutBar(OptionsBar::Menus, !options.MenuBar, fromView);
}

void TWebForm::mnuToolBarClick(bool fromView) {
    ShowLayoutBar(OptionsBar::ToolBar, !options.ToolBar, fromView);
}

void TWebForm::mnuStatusBarClick(bool fromView) {
    ShowLayoutBar(OptionsBar::StatusBar, !options.StatusBar, fromView);
}

void TWebForm::mnuPathBoxClick(bool fromView) {
    ShowLayoutBar(OptionsBar::PathBox, !options.PathBox, fromView);
}

void TWebForm::mnuButtonTextClick(bool fromView) {
    ShowLayoutBar(OptionsBar::ButtonText, !options.ButtonText, fromView);
}

// Does nothing while the tool bar is hidden. The image area is laid out again only when the bar
// now reaches below the area's top.
void TWebForm::ToolBarRelayout(bool fromView) {
    if (!options.ToolBar) return;
    Toolbar1->adjustSize();
    // The bars sit above the client area; a change of their height moves
    // the area, which the resize handling lays out again.
    if (!fromView && ImageArea->geometry().top() < Toolbar1->height()) ResizeHandling();
}

// Applies one row of kModes, indexed by mode after the range check. Only differing bars go through
// ShowLayoutBar with fromView true, and a single ResizeHandling follows.
void TWebForm::SetViewMode(int mode) {
    struct Layout {
        bool statusBar, menuBar, toolBar;
        int buttonText; // -1: unchanged
        bool pathBox;
    };
    static constexpr Layout kModes[3] = {
        {true, true, true, 1, true},    // Standard
        {false, true, true, 0, true},   // Compact
        {false, true, false, -1, false} // Minimal
    };
    if (mode < Standard || mode > Minimal) return;
    const Layout& l = kModes[mode];
    CurrentViewMode = mode;
    // Only what differs changes.
    const auto set = [&](OptionsBar bar, bool shown) {
        if (options.*BarFlag(bar) != shown) ShowLayoutBar(bar, shown, true);
    };
    set(OptionsBar::StatusBar, l.statusBar);
    set(OptionsBar::Menus, l.menuBar);
    set(OptionsBar::ToolBar, l.toolBar);
    // The tool bar is set before the captions because ShowLayoutBar ignores ButtonText while the
    // tool bar is off. Minimal's -1 leaves the captions as they were.
    if (l.buttonText >= 0) set(OptionsBar::ButtonText, l.buttonText == 1);
    set(OptionsBar::PathBox, l.pathBox);
    QCoreApplication::processEvents();
    ResizeHandling();
    // The window keeps its place.
    if (!doc.state.FitToWindow && !doc.state.MediaMode) {
        // AutoCenter is switched off around the window fit so the window keeps its place, then it
        // is restored.
        const bool center = options.AutoCenter;
        options.AutoCenter = false;
        mnuAdjustWindowClick(true);
        options.AutoCenter = center;
    }
    RefreshCommandState();
}

// ---------------------------------------------------------------------------
// Command state.

CommandStateInput TWebForm::CommandStateNow() const {
    const DocumentState& s = doc.state;
    CommandStateInput in;
    in.commandsEnabled = CommandsEnabled;
    in.mediaMode = s.MediaMode;
    in.fitToWindow = s.FitToWindow;
    in.fullScreen = fullScreen_;
    in.maxFullScreen = options.MaxFullScreen;
    in.handTool = handToolActive_;
    in.imageBitsPerPixel = s.ImageBitsPerPixel;
    in.clipboardHasBitmap = clipboardHasBitmap_;
    in.listEntries = History.Count();
    in.source = PopupFrom;
    in.canUndo = BackupExists(doc);
    in.fileLoaded = s.ImageLoaded && !s.CurrentFile.empty() && s.CurrentFile != kUntitled;
    in.pages = s.PageCount >= 2 && s.ImgHandle != 0;
    in.menuBar = options.MenuBar;
    in.toolBar = options.ToolBar;
    in.statusBar = options.StatusBar;
    in.buttonText = options.ButtonText;
    in.pathBox = options.PathBox;
    in.viewMode = CurrentViewMode;
    in.selection = Selection.current.has_value();
    in.selectMode = Selection.selectMode;
    return in;
}

// At other times the clipboard flag keeps its last value. A running batch disables every command
// after the refresh, overriding it.
void TWebForm::RefreshCommandState(bool menuOpening) {
    // Asking the clipboard may wait on another program, so it is asked only
    // when a menu that shows its commands opens.
    if (menuOpening) {
        const QMimeData* clip = QApplication::clipboard()->mimeData();
        clipboardHasBitmap_ = clip && clip->hasImage();
    }
    commands.Refresh(CommandStateNow());
    if (BatchEditorFocused) BatchEditorActivated();
    if (doc.state.BatchRunning) DisableAllCommands();
}

// When commands are already on and media mode is off, only a refresh is needed. Otherwise the flag
// is set and the fit controls are updated.
void TWebForm::EnableCommands() {
    if (CommandsEnabled && !doc.state.MediaMode) {
        RefreshCommandState();
        return;
    }
    CommandsEnabled = true;
    UpdateFitControls();
}

void TWebForm::EnableShortcuts() {
    commands.SetShortcutsEnabled(true);
}

void TWebForm::DisableShortcuts() {
    commands.SetShortcutsEnabled(false);
}

// PopupFrom is set before the refresh because CommandStateNow copies it into the input. A menu
// with no visible non-separator item is not shown.
void TWebForm::ShowPopupMenu(PopupSource source, const QPoint& globalPos) {
    PopupFrom = source;
    RefreshCommandState(true);
    const QList<QAction*> items = PopupMenu->actions();
    if (std::none_of(items.begin(), items.end(),
                     [](QAction* a) { return a->isVisible() && !a->isSeparator(); }))
        return;
    PopupMenu->popup(globalPos);
}

// Climbs from the clicked child through its parents, and the first bar found decides. A click on a
// Toolbar1 button reaches Toolbar1 and gives ToolBar, and a click that reaches no bar keeps Image.
void TWebForm::contextMenuEvent(QContextMenuEvent* e) {
    // Which part of the window was clicked decides what the menu offers.
    QWidget* child = childAt(mapFromGlobal(e->globalPos()));
    PopupSource source = PopupSource::Image;
    for (QWidget* w = child; w; w = w->parentWidget()) {
        if (w == statusBar())
            source = PopupSource::StatusBar;
        else if (w == Toolbar1)
            source = PopupSource::ToolBar;
        else if (w == PanelHistory)
            source = PopupSource::PathBox;
        else
            continue;
        break;
    }
    ShowPopupMenu(source, e->globalPos());
    e->accept();
}

// Escape always raises CancelRequest for long work. It then stops a running slideshow or leaves
// full screen, and it is never passed on to QMainWindow.
void TWebForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        DocumentState& s = doc.state;
        s.CancelRequest = true;
        if (s.SlideshowRunning) {
            s.SlideshowStopRequest = true;
        } else if (fullScreen_) {
            mnuFullScreenClick();
        }
        return;
    }
    QMainWindow::keyPressEvent(e);
}

} // namespace lumara
