#pragma once
// The main window: owns the document's surface (Sky95), runs start-up,
// first activation, the close query and close, and the surface services'
// window-side steps (repaint, caption, command state).

#include "LayoutCommands.h"
#include "app/settings/OptionsTarget.h"
#include "app/settings/TOptions.h"
#include "app/shell/StartupCommandLine.h"
#include "batch/engine/ui/TBatchEditor.h"
#include "codecs/model/Geometry.h"
#include "document/BrowsingList.h"
#include "document/Document.h"
#include "document/Loader.h"
#include "document/Selection.h"
#include "document/ZoomLayout.h"
#include "document/ui/FileCommands.h"
#include "document/ui/ViewCommands.h"
#include "gui/CommandHost.h"
#include "gui/CommandRegistry.h"
#include "processing/dialogs/ui/ColourDepthCommands.h"
#include "processing/geometry/ui/GeometryCommands.h"

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class QToolBar;

namespace lumara {

class TPix;
class BusyStatus;
class ColorCommands;
class FilterCommands;
class SaveCommands;

// What the program entry hands the window.
struct StartupInfo {
    CommandLineFile commandLine;
    bool holdsInstanceAtom = false;
    bool settingsPresent = false;
    bool imageLoadedAtStartup = false; // a command-line JPEG was read in advance
    bool deferredOpen = false;
    TOptions options;
};

class TWebForm : public QMainWindow,
                 public OptionsTarget,
                 public CommandHost,
                 public FileCommandHost,
                 public ViewCommandHost,
                 public LayoutCommandHost,
                 public GeometryCommandHost,
                 public ColourDepthHost,
                 public BatchEditorHost {
    Q_OBJECT
  public:
    // loader: the one start-up used for a command-line JPEG, or none.
    TWebForm(Document& document, const StartupInfo& startup,
             std::unique_ptr<TLoader> startupLoader = nullptr, QWidget* parent = nullptr);
    ~TWebForm() override;

    Document& doc;
    TPix* Sky95 = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QTimer Timer2;
    TOptions options;
    int StartupStage = 0;
    bool DeferredOpen = false;
    bool AcceptDrops = false;

    // Surface services with their window-side steps.
    void BlankImage(bool rename);
    void Repaint();
    void ImageChanged() override;
    void RefreshCaption();
    void UpdatePathBox(); // the browsing list and the current file in the path box
    void StatusReady();
    void Busy(const QString& description);

    // The caption the window shows now.
    QString CaptionText() const;

    // The application exception handler: two boxes, then a close without
    // questions that still writes the settings.
    void ApplicationException(const QString& text);

    // Close query and close, callable directly by tests.
    bool FormCloseQuery();
    void FormClose();
    bool ClosedByException() const { return closeByException_; }

    // Loading: the Open command in its three entry modes, opening without the
    // dialog (deferred opens, drops, Reload), dropped files, pages.
    enum class OpenMode { Interactive, WithProbe, WithoutProbe };
    using PageMove = lumara::PageMove;
    void OpenCommand(OpenMode mode);
    bool OpenWithoutDialog();
    void DropFiles(const QStringList& files);
    // Files a later start of the program handed over: opened as a drop once
    // the window is free, and the window comes to the front.
    void OpenHandedFiles(const QStringList& files);
    void PageCommand(PageMove move) override;
    LoadSettings CurrentLoadSettings() const;
    bool ConfirmDiscard();
    std::unique_ptr<TLoader> loader;
    TBrowsingList History;

    // The browsing list's commands (WebFormBrowse.cpp). Each asks "Discard
    // changes?" before anything moves; false when nothing moved (declined,
    // failed open, too few entries).
    bool NavigateNext();           // PgDn, wraps to the first
    bool NavigatePrevious();       // PgUp, wraps to the last
    bool NavigateFirst();          // Home; in the path box the caret moves instead
    bool NavigateLast();           // End
    bool OpenListEntry(int index); // the path box's drop-down, Sort, loaded lists
    void mnuUnmarkClick();
    void mnuClearBookmarksClick();
    void mnuSortBookmarksClick();
    void mnuLoadBookmarksClick();
    void mnuSaveBookmarksClick();
    // Enter in the path box.
    void PathBoxEnter();
    // An album named to be opened: the version gate.
    void OpenAlbum(const std::string& path);
    // After a picture opened by itself into an empty list, its folder's
    // pictures fill the list in the background; this waits for that (tests,
    // close).
    void WaitForFolderFill();
    void StartFolderFill();
    // Set by the opens that come from outside (command line, file manager):
    // the next open into an empty list brings the folder with it. The open
    // dialog keeps the list to what the user chose.
    bool FillFolderOnOpen = false;
    std::vector<Command> BrowseCommandRows();

    // Hooks the later subsystems fill in.
    std::function<void()> saveSettings; // the close's settings write

    std::unique_ptr<BusyStatus> busy;

    // Every menu item, tool button and key of the window.
    CommandRegistry commands;
    QAction* Action(const QString& id) const { return commands.Action(id); }
    // The state the command rules read, as it is now.
    CommandStateInput CommandStateNow() const;
    // Applies the rules (also when a menu or the pop-up opens).
    void RefreshCommandState(bool menuOpening = false);
    // After the first load, the blank image and the importers.
    void EnableCommands();
    bool CommandsEnabled = false;
    // The switchable keys, off while the batch editor or comment window has the focus.
    void EnableShortcuts();
    void DisableShortcuts();
    QMenu* PopupMenu = nullptr; // the window's and the bars' context menu
    PopupSource PopupFrom = PopupSource::Image;
    // Opens the pop-up menu as a right click on source would.
    void ShowPopupMenu(PopupSource source, const QPoint& globalPos);

    // Window layout: the bar toggles (fromView: called by a view mode or
    // Options, which run the resize handling themselves) and the view modes.
    void mnuMenuBarClick(bool fromView = false) override;
    void mnuToolBarClick(bool fromView = false) override;
    void mnuStatusBarClick(bool fromView = false) override;
    void mnuButtonTextClick(bool fromView = false) override;
    void mnuPathBoxClick(bool fromView = false) override;
    enum ViewMode { Standard = 0, Compact = 1, Minimal = 2 };
    void SetViewMode(int mode) override;
    int CurrentViewMode = -1;
    // Shows or hides one bar (or the button text) and keeps its option.
    void ShowLayoutBar(OptionsBar bar, bool shown, bool fromView);
    QWidget* BarWidget(OptionsBar bar) const; // nullptr for the button text
    // The bars as the options say: the top bars, the status bar, the captions.
    void ShowBarWidgets(bool topBars, bool statusBarToo);
    void ToolBarRelayout(bool fromView = false);
    void PathBoxPanelResize();
    void ShowHelp(int context) override;
    QWidget* PanelHistory = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QComboBox* HistoryBox = nullptr; // the path box

    // What the command groups see of the window.
    Document& Doc() override { return doc; }
    QWidget* Window() override { return this; }
    void UndoLastChange() override { mnuUndoClick(); }
    void RecordBatchStep(const std::string& line) override { doc.RecordBatchStep(line); }
    // What the geometry and colour-depth commands see of the window
    // (WebFormOperations.cpp).
    bool BackUpForUndo() override;
    void ShowBusy(const QString& text) override { Busy(text); }
    void ShowReady() override { StatusReady(); }
    uint32_t BackgroundColour() const override { return BackColorRgb(); }
    std::optional<TRect> TrimSelection() const override { return Selection.current; }
    std::optional<TRect> ImageSelection() const override { return Selection.current; }
    void SelectHandTool() override;
    QColor WindowColour() const override;

    // What the Options dialog needs from the window.
    int DisplayBitsPerPixel() const override { return doc.state.DisplayBitsPerPixel; }
    bool MediaMode() const override { return doc.state.MediaMode; }
    std::string CurrentExt() const override { return doc.state.CurrentExt; }
    int PageCount() const override { return doc.state.PageCount; }
    void CloseLibraryImage() override { doc.CloseLibraryImage(); }
    void ShowBar(OptionsBar bar, bool shown) override;
    void RelayoutWindow() override { ResizeHandling(); }
    void SetFastPaint(bool on) override;
    void ReopenCurrentFile(ReopenReason reason) override;
    void SetBackColor(const QColor& color) override;
    // The background as the pictures take it (0x00RRGGBB, a system colour resolved).
    uint32_t BackColorRgb() const {
        return QColorToBackColor(BackColorToQColor(options.BackColor));
    }
    QLabel* StatusPanel[4] = {};

    // Image operations: the frame every Image and Colors command runs
    // (WebFormOperations.cpp) and the Colors menu's tone commands
    // (WebFormColors.cpp).
    // The 256-colour display question; true when the command must stop.
    bool WarnSVGA();
    // On a 256-colour display, the offer to reduce an edited image to 256 colours.
    void AutoConvert() override;
    // Display warning, backup and 24 bits; skipped during a batch run. False:
    // the command must stop (nothing has changed but the backup's depth rule).
    bool BeginImageOperation() override;
    // The busy text, the work on the surface with painting suspended, then
    // repaint, ImageModified and Ready. False when the work ran out of memory
    // (the error has been shown and the image is as the backup left it).
    bool RunOnSurface(const QString& busyText, const std::function<void(Bitmap&)>& work) override;
    // Colour reduction through the library: tag 8, 4 or 1 (256, 16 colours, B/W).
    void ImageReduce(int tag);
    bool SvgaWarningSilenced = false; // Ignore at the display question, for this run

    // Zoom, fit, scrolling and full screen (WebFormZoom.cpp).
    void Redisplay();                  // at ZoomPercent
    void Fit();                        // the image scaled into the visible area
    ScrollBoxLayout LayOutScrollBox(); // returns the layout it applied
    void SizeWindowToImage();          // after loads with Auto Size, and by ChangeView
    void ApplyWindowSizing(int width, int height, bool autoSize, bool autoCenter);
    void ScrollToOrigin();
    void ChangeView();
    void ResizeHandling(); // the window's resize event
    void StretchOn();
    void HandTool();
    void FitOrRedisplay();   // fit in fit mode, otherwise redisplay
    void ShowNewImage();     // fit in fit mode, otherwise redisplay at 100 percent
    void ViewBeforeDecode(); // a load's view steps before its decode
    void UpdateFitControls();
    void mnuZoomInClick() override;
    void mnuZoomOutClick() override;
    void mnuZoomToClick() override;
    void mnuFitToWindowClick() override;
    void mnuFitToClick(int n) override; // Fit to 1:n
    void mnuAdjustWindowClick(bool keepPlace = false) override;
    void mnuFullScreenClick() override;
    void mnuHandToolClick() override;
    void WindowStateChanged(Qt::WindowStates oldState); // from changeEvent
    bool FullScreenActive() const { return fullScreen_; }
    // Right button released on the image: "next" for a slideshow waiting on it.
    bool SlideshowNextRequest = false;
    bool RefitSuppressed = false;  // the program is resizing the window itself
    bool IgnoreNextResize = false; // the next resize event only clears this
    bool WindowTransition = false; // Full screen is switching
    bool FourBitZoom = false;      // 4-bit image not at 100 percent
    bool HandScrollReady = false;  // the image is larger than the visible area
    QPoint DragAnchor;
    int ScrollThumbSize = 0;
    QWidget* ImageArea = nullptr; // the client area below the bars; holds ScrollBox
    QToolBar* Toolbar1 = nullptr;

    // Selection, masks, grids and the clipboard (WebFormSelect.cpp).
    SelectionState Selection;
    std::vector<Command> SelectionRows();
    void mnuSelectMaskClick(); // the Select tool
    void mnuMaskClick();
    // Grid, then (then: 0) nothing, (1) Paste › Selection, (2) Copy › Selection.
    void mnuGridClick(int then);
    void mnuCopyImageClick();
    void mnuCopySelectionClick();
    void mnuPasteImageClick();
    void mnuPasteSelectionClick();
    void mnuEmptyClick();
    void mnuCropClick();
    // Makes selection the current one in select mode and draws it.
    void SelectRectangle(const TRect& selection);
    // The hand tool's part: select mode and the selection end.
    void SelectionOff();
    // How the picture is drawn now, for turning view pixels into picture pixels.
    ViewScale CurrentViewScale() const;
    // The Select tool's drags on the image; true when the event was used.
    bool SelectMouseEvent(QObject* watched, QEvent* event);
    // The clipboard's picture changed: Paste follows it.
    void ClipboardChanged();
    // The batch editor and the run engine (WebFormBatch.cpp).
    std::vector<Command> BatchRows();
    void mnuBatchEditorClick();   // Tools > Batch > Editor (Alt+B)
    void mnuPerformBatch1Click(); // Tools > Batch > Perform (F9)
    void PerformBatch() override;
    void BatchEditorActivated() override;
    void RequestStop() override { doc.state.CancelRequest = true; }
    // The main window is active again: its File and View menus come back.
    void BatchEditorDeactivated();
    // Recorded lines go from the document into the editor's memo.
    void TakeRecordedLines();
    // During a run every command is off: none may start inside it.
    void DisableAllCommands();
    // The editor's rectangle for the settings; nullptr when it was never opened.
    const TRect* BatchEditorBounds();
    TBatchEditor* BatchEditor = nullptr;
    // Recorded lines before the operation now running: a failed operation
    // takes its line back.
    size_t RecordMark = 0;
    bool BatchEditorFocused = false; // the editor is the active window

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void CreateBars();
    void SetUpImageArea();
    // What a rule says of the state now (handlers check it as their items do).
    bool Allowed(CommandRule rule) const { return rule(CommandStateNow()).enabled; }
    // Fit to 1:n is possible (not in full screen or media mode), also while
    // the first image is still being shown.
    bool FitToAllowed() const { return !fullScreen_ && !doc.state.MediaMode; }
    bool ZoomInputEvent(QObject* watched, QEvent* event);
    void ApplyDisplayedSize();
    void SetScrollPositions(int horizontal, int vertical);
    void UpdateScrollRanges();
    void RefitOrRescroll();                    // after the visible area changed
    void ResizeFrameTo(int width, int height); // outer (frame) size
    void ImageAreaResized();
    void SignalSlideshowNext();
    QSize WindowExtra();
    TRect ScreenArea() const;
    int AlignmentStep() const;
    // The scroll box's layout for the window and the surface as they are now.
    ScrollBoxLayout CurrentScrollBoxLayout() const;
    int MinimumWidth() const;
    bool fullScreen_ = false;
    bool handToolActive_ = false;
    bool clipboardHasBitmap_ = false;
    std::unique_ptr<ColorCommands> colorCommands_;
    std::unique_ptr<GeometryCommands> geometryCommands_;
    std::unique_ptr<FilterCommands> filterCommands_;

  public:
    // File > Save As, the Save button, Tools > JPEG > Compress, batch SAVE.
    std::unique_ptr<SaveCommands> saveCommands;

  private:
    std::unique_ptr<ColourDepthCommands> colourDepthCommands_;
    FileCommands fileCommands_{*this};
    ViewCommands viewCommands_{*this};
    LayoutCommands layoutCommands_{*this};
    bool fitting_ = false;
    int resizeSerial_ = 0;
    bool areaResizePending_ = false;

  public slots:
    void FormActivate();
    void Timer2Timer();
    void DisplayChanged();
    void mnuExitClick() override;
    void mnuOpenClick() override;
    void mnuUndoClick() override;
    void mnuOptionsClick() override;
    void mnuReloadClick() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct FolderFill;
    std::shared_ptr<FolderFill> folderFill_;
    void ApplyFolderFill(unsigned generation, std::vector<std::string> pictures);
    // Opens the selected entry without asking; false when it did not open.
    bool OpenSelectedEntry();
    unsigned pathBoxGeneration_ = ~0u;

  private:
    void CreateMenus();
    void CreateStatusBar();
    void ApplyStartBounds();
    void WatchDisplay();
    void Decode();
    void ReportUnsupported(const QString& what);
    void ImportText();
    void ImportMetafile();
    void ShowImportedPicture(Bitmap&& picture);

    StartupInfo startup_;
    bool closeByException_ = false;
    bool closed_ = false;
    QString openFilter_;
    QString loaderMessage_;
};

// Screen depth used as DisplayBitsPerPixel: the screen's, or
// LUMARA_DISPLAY_BPP when set (8 forces the 256-colour paths).
int ReadDisplayBitsPerPixel();

} // namespace lumara
