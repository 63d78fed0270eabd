// The window's parts and their commands: the tool bar and the path-box
// panel, the bar toggles and view modes, the command state, the pop-up menu,
// the switchable shortcuts and the window's own keys.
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
    PathBoxPanel(QWidget* parent, std::function<void()> resized)
        : QWidget(parent), resized_(std::move(resized)) {}
    QSize sizeHint() const override {
        const QWidget* bar = findChild<QWidget*>(QStringLiteral("ToolBar2"));
        return {320, bar ? bar->sizeHint().height() + 6 : 32};
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (resized_) resized_();
    }

  private:
    std::function<void()> resized_;
};

Command Toggle(const char* id, const char* text, CommandRule checked, std::function<void()> run,
               int place) {
    Command c;
    c.id = QString::fromUtf8(id);
    c.text = QString::fromUtf8(text);
    c.checkable = true;
    c.rule = checked;
    c.run = std::move(run);
    c.popupPlace = place;
    c.popupRule = rules::LayoutToggles;
    return c;
}

} // namespace

void TWebForm::CreateBars() {
    SetUpImageArea();
    Toolbar1 = new QToolBar(QStringLiteral("Tool bar"), this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    addToolBar(Qt::TopToolBarArea, Toolbar1);
    PanelTool = Toolbar1;
    addToolBarBreak(Qt::TopToolBarArea);

    auto* pathBar = new QToolBar(QStringLiteral("Path box"), this);
    pathBar->setObjectName(QStringLiteral("PanelHistoryBar"));
    pathBar->setMovable(false);
    pathBar->setFloatable(false);
    pathBar->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* panel = new PathBoxPanel(pathBar, [this] { PathBoxPanelResize(); });
    panel->setObjectName(QStringLiteral("PanelHistory"));
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ToolBar2 = new QToolBar(panel);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar2->setContextMenuPolicy(Qt::PreventContextMenu);
    HistoryBox = new QComboBox(panel);
    HistoryBox->setObjectName(QStringLiteral("History"));
    HistoryBox->setEditable(true);
    HistoryBox->setInsertPolicy(QComboBox::NoInsert);
    HistoryBox->setContextMenuPolicy(Qt::NoContextMenu);
    HistoryBox->lineEdit()->installEventFilter(this);
    pathBar->addWidget(panel);
    addToolBar(Qt::TopToolBarArea, pathBar);
    PanelHistory = pathBar;
}

void TWebForm::PathBoxPanelResize() {
    if (!ToolBar2 || !HistoryBox) return;
    QWidget* panel = HistoryBox->parentWidget();
    ToolBar2->adjustSize();
    ToolBar2->move(0, 0);
    const int width = std::max(panel->width() - ToolBar2->width() - 8, 64);
    HistoryBox->setGeometry(ToolBar2->width() + 6, 3, width,
                            std::min(ToolBar2->height() + 2, panel->height() - 3));
}

std::vector<Command> TWebForm::LayoutCommandRows() {
    std::vector<Command> rows;
    const auto viewMode = [this](const char* id, const char* text, int key, ViewMode mode,
                                 CommandRule rule) {
        Command c;
        c.id = QString::fromUtf8(id);
        c.text = QString::fromUtf8(text);
        c.menu = QStringLiteral("mnuView");
        c.shortcuts = {QKeySequence(Qt::CTRL | Qt::Key(key))};
        c.checkable = true;
        c.rule = rule;
        c.run = [this, mode] { SetViewMode(mode); };
        return c;
    };
    Command separator;
    separator.kind = CommandKind::Separator;
    separator.menu = QStringLiteral("mnuView");
    separator.id = QStringLiteral("sepViewModes");
    rows.push_back(separator);
    rows.push_back(viewMode("mnuStandard", "&Standard", Qt::Key_1, Standard, rules::Standard));
    rows.push_back(viewMode("mnuCompact", "&Compact", Qt::Key_2, Compact, rules::Compact));
    rows.push_back(viewMode("mnuMinimal", "&Minimal", Qt::Key_3, Minimal, rules::Minimal));
    separator.id = QStringLiteral("sepOptions");
    separator.popupPlace = 60;
    separator.popupRule = rules::ImageContext;
    rows.push_back(separator);
    Command options;
    options.id = QStringLiteral("mnuOptions");
    options.text = QStringLiteral("&Options...");
    options.menu = QStringLiteral("mnuView");
    options.shortcuts = {QKeySequence(Qt::ALT | Qt::Key_O)};
    options.switchableShortcuts = true;
    options.run = [this] { mnuOptionsClick(); };
    options.popupPlace = 61;
    options.popupRule = rules::ImageContext;
    rows.push_back(options);

    // The pop-up's layout toggles, after their separator.
    Command layoutSeparator;
    layoutSeparator.id = QStringLiteral("sepLayout");
    layoutSeparator.kind = CommandKind::Separator;
    layoutSeparator.popupPlace = 90;
    layoutSeparator.popupRule = rules::LayoutSeparator;
    rows.push_back(layoutSeparator);
    rows.push_back(Toggle(
        "mnuMenuBar", "&Menu bar", rules::MenuBarShown, [this] { mnuMenuBarClick(); }, 91));
    rows.push_back(Toggle(
        "mnuToolBar", "&Tool bar", rules::ToolBarShown, [this] { mnuToolBarClick(); }, 92));
    rows.push_back(Toggle(
        "mnuStatusBar", "&Status bar", rules::StatusBarShown, [this] { mnuStatusBarClick(); }, 93));
    Command buttonSeparator = layoutSeparator;
    buttonSeparator.id = QStringLiteral("sepButtonText");
    buttonSeparator.popupPlace = 94;
    buttonSeparator.popupRule = rules::LayoutToggles;
    rows.push_back(buttonSeparator);
    rows.push_back(Toggle(
        "mnuButtonText", "&Button text", rules::ButtonTextShown, [this] { mnuButtonTextClick(); },
        95));
    rows.push_back(Toggle(
        "mnuPathBox", "&Path box", rules::PathBoxShown, [this] { mnuPathBoxClick(); }, 96));

    Command help;
    help.id = QStringLiteral("mnuHelpIndex");
    help.text = QStringLiteral("&Index");
    help.menu = QStringLiteral("mnuHelp");
    help.shortcuts = {QKeySequence(Qt::Key_F1)};
    help.run = [] { ShowHelpTopic(0); };
    rows.push_back(help);
    Command slideshows;
    slideshows.id = QStringLiteral("mnuHelpSlideshows");
    slideshows.text = QStringLiteral("&Slideshows");
    slideshows.menu = QStringLiteral("mnuHelp");
    slideshows.helpContext = 300;
    slideshows.run = [] { ShowHelpTopic(300); };
    rows.push_back(slideshows);
    return rows;
}

void TWebForm::ShowHelp(int context) {
    ShowHelpTopic(context);
}

// ---------------------------------------------------------------------------
// The bars.

void TWebForm::mnuMenuBarClick(bool fromView) {
    options.MenuBar = !options.MenuBar;
    menuBar()->setVisible(options.MenuBar);
    RefreshCommandState();
    if (!fromView) ResizeHandling();
}

void TWebForm::mnuToolBarClick(bool fromView) {
    options.ToolBar = !options.ToolBar;
    Toolbar1->setVisible(options.ToolBar);
    QCoreApplication::processEvents();
    RefreshCommandState();
    if (!fromView) ResizeHandling();
    if (options.ToolBar) ToolBarRelayout(fromView);
}

void TWebForm::mnuStatusBarClick(bool fromView) {
    options.StatusBar = !options.StatusBar;
    statusBar()->setVisible(options.StatusBar);
    RefreshCommandState();
    if (!fromView) ResizeHandling();
}

void TWebForm::mnuPathBoxClick(bool fromView) {
    options.PathBox = !options.PathBox;
    PanelHistory->setVisible(options.PathBox);
    QCoreApplication::processEvents();
    RefreshCommandState();
    if (!fromView) ResizeHandling();
}

void TWebForm::mnuButtonTextClick(bool fromView) {
    if (!options.ToolBar) return;
    options.ButtonText = !options.ButtonText;
    Toolbar1->setToolButtonStyle(options.ButtonText ? Qt::ToolButtonTextUnderIcon
                                                    : Qt::ToolButtonIconOnly);
    QCoreApplication::processEvents();
    RefreshCommandState();
    if (!fromView) ResizeHandling();
    if (!options.ButtonText) ToolBarRelayout(fromView);
}

void TWebForm::ToolBarRelayout(bool fromView) {
    if (!options.ToolBar) return;
    Toolbar1->adjustSize();
    // The bars sit above the client area; a change of their height moves
    // the area, which the resize handling lays out again.
    if (!fromView && ImageArea->geometry().top() < Toolbar1->height()) ResizeHandling();
}

void TWebForm::SetViewMode(ViewMode mode) {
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
    const Layout& l = kModes[mode];
    CurrentViewMode = mode;
    // Only what differs changes, through the toggles.
    if (options.StatusBar != l.statusBar) mnuStatusBarClick(true);
    if (options.MenuBar != l.menuBar) mnuMenuBarClick(true);
    if (options.ToolBar != l.toolBar) mnuToolBarClick(true);
    if (l.buttonText >= 0 && options.ToolBar && options.ButtonText != bool(l.buttonText))
        mnuButtonTextClick(true);
    if (options.PathBox != l.pathBox) mnuPathBoxClick(true);
    QCoreApplication::processEvents();
    ResizeHandling();
    // The window keeps its place.
    if (!doc.state.FitToWindow && !doc.state.MediaMode) {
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
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    in.clipboardHasBitmap = clip && clip->hasImage();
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
    return in;
}

void TWebForm::RefreshCommandState() {
    commands.Refresh(CommandStateNow());
}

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

void TWebForm::ShowPopupMenu(PopupSource source, const QPoint& globalPos) {
    PopupFrom = source;
    RefreshCommandState();
    const QList<QAction*> items = PopupMenu->actions();
    if (std::none_of(items.begin(), items.end(),
                     [](QAction* a) { return a->isVisible() && !a->isSeparator(); }))
        return;
    PopupMenu->popup(globalPos);
}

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
