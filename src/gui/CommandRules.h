#pragma once
// When a command is enabled, checked or visible: one rule per kind of
// command, each a plain function of the document and window state, so the
// whole table of command x state can be checked without a window.

#include <span>

namespace lumara {

// Where the pop-up menu was opened.
enum class PopupSource { Image, ToolBar, StatusBar, PathBox, MediaPlayer };

// The state the rules read; the window fills it in before every refresh.
struct CommandStateInput {
    bool commandsEnabled = false; // the first image (or the blank one) has been shown
    bool mediaMode = false;
    bool mediaPlaying = false;
    bool fitToWindow = false;
    bool fullScreen = false;
    bool maxFullScreen = false;
    bool handTool = true;
    int imageBitsPerPixel = 24;
    bool clipboardHasBitmap = false;
    int listEntries = 0; // entries of the browsing list
    PopupSource source = PopupSource::Image;
    bool canUndo = false;
    bool fileLoaded = false; // a file (not "Untitled") that Reload can read again
    bool pages = false;      // a multi-page file with its pages open
    // Layout flags.
    bool menuBar = true;
    bool toolBar = true;
    bool statusBar = true;
    bool buttonText = true;
    bool pathBox = true;
    int viewMode = -1; // 0 Standard, 1 Compact, 2 Minimal, -1 none chosen
    // The selection commands.
    bool selection = false;  // a selection exists
    bool selectMode = false; // the Select tool is active
};

struct CommandState {
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    const char* text = nullptr; // a caption that replaces the command's own
};

using CommandRule = CommandState (*)(const CommandStateInput&);

// The rules. A command without a rule is always enabled and visible.
namespace rules {
CommandState AfterLoad(const CommandStateInput& in);    // Fit button, Full screen ...
CommandState FitToWindow(const CommandStateInput& in);  // checked in fit mode
CommandState FullScreen(const CommandStateInput& in);   // "Normal window" in full screen
CommandState ScreenButton(const CommandStateInput& in); // down in full screen
CommandState AdjustWindow(const CommandStateInput& in); // not in full screen
CommandState FitTo(const CommandStateInput& in);        // Fit to 1:n, not in full screen
CommandState ZoomStep(const CommandStateInput& in);     // Zoom + and -, not in fit mode
CommandState ZoomTo(const CommandStateInput& in);       // not in fit or media mode
CommandState ImageMenus(const CommandStateInput& in);   // Colors and Image menus
CommandState Negative(const CommandStateInput& in);     // 1 bit or more than 7
// Colour depth commands by the image's bits per pixel.
CommandState GrayShades(const CommandStateInput& in); // more than 7
CommandState ReduceTo(const CommandStateInput& in);   // the submenu: not 1
CommandState Reduce256(const CommandStateInput& in);  // more than 8
CommandState Reduce16(const CommandStateInput& in);   // more than 4
CommandState PromoteTo(const CommandStateInput& in);  // the submenu and 16M: below 24
CommandState Promote256(const CommandStateInput& in); // below 8
CommandState Promote16(const CommandStateInput& in);  // below 4
CommandState Undo(const CommandStateInput& in);
CommandState Reload(const CommandStateInput& in);
CommandState Pages(const CommandStateInput& in);      // the Page menus: shown with pages
CommandState PageButton(const CommandStateInput& in); // enabled with pages
CommandState HandTool(const CommandStateInput& in);
CommandState MenuBarShown(const CommandStateInput& in);
CommandState ToolBarShown(const CommandStateInput& in);
CommandState StatusBarShown(const CommandStateInput& in);
CommandState PathBoxShown(const CommandStateInput& in);
CommandState ButtonTextShown(const CommandStateInput& in); // only with the tool bar
CommandState Standard(const CommandStateInput& in);
CommandState Compact(const CommandStateInput& in);
CommandState Minimal(const CommandStateInput& in);
// Visibility in the pop-up menu.
CommandState LayoutToggles(const CommandStateInput& in); // from a bar, or in full screen
CommandState LayoutSeparator(const CommandStateInput& in);
CommandState ImageContext(const CommandStateInput& in); // not from a bar or the path box
CommandState PopupPages(const CommandStateInput& in);
// The browsing list.
CommandState ListMoves(const CommandStateInput& in);     // Next, Back, Media: two entries or more
CommandState ListEntries(const CommandStateInput& in);   // at least one entry
CommandState ListMany(const CommandStateInput& in);      // Sort, Back and Next buttons: two or more
CommandState PopupListView(const CommandStateInput& in); // pop-up View: image context, two or more
CommandState PopupUnmark(const CommandStateInput& in);   // pop-up Unmark: image context, not empty
CommandState PopupPathBox(const CommandStateInput& in);  // pop-up Clear, Sort of the path box
// The selection and clipboard commands.
CommandState SelectTool(const CommandStateInput& in);     // checked in select mode
CommandState WithSelection(const CommandStateInput& in);  // Crop, Copy › Selection
CommandState PasteImage(const CommandStateInput& in);     // a picture on the clipboard
CommandState PasteSelection(const CommandStateInput& in); // both
} // namespace rules

struct NamedRule {
    const char* name;
    CommandRule rule;
};

// Every rule with its name: the registry accepts only these, and the rules'
// test walks them.
std::span<const NamedRule> CommandRules();

} // namespace lumara
