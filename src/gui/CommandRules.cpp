/*
 * Works out, for each kind of command, whether it is enabled, checked or visible, and any
 * replacement caption, as a pure function of a CommandStateInput. The small helpers build a
 * CommandState with one or two fields set; every other field keeps its default of enabled,
 * visible, unchecked and no caption. The rules share no state, so they can run in any order once
 * the caller has filled in the input. CommandRules pairs each rule with its name in one static
 * table, which a caller can search by name or walk from start to end.
 */
#include "CommandRules.h"

namespace lumara {

namespace {

// The result stays visible and unchecked, so a disabled command is greyed out, not hidden.
CommandState Enabled(bool on) {
    CommandState s;
    s.enabled = on;
    return s;
}

// enabled defaults to true, so a toggle that passes only its flag stays clickable and just shows
// the checkmark.
CommandState Checked(bool on, bool enabled = true) {
    CommandState s;
    s.enabled = enabled;
    s.checked = on;
    return s;
}

// A hidden item keeps enabled true.
CommandState Visible(bool on) {
    CommandState s;
    s.visible = on;
    return s;
}

bool FromBar(const CommandStateInput& in) {
    return in.source == PopupSource::ToolBar || in.source == PopupSource::StatusBar;
}

// True for the Image and MediaPlayer sources, the only ones that are neither a bar nor the path
// box.
bool ImageContextOf(const CommandStateInput& in) {
    return !FromBar(in) && in.source != PopupSource::PathBox;
}

} // namespace

namespace rules {

CommandState AfterLoad(const CommandStateInput& in) {
    return Enabled(in.commandsEnabled);
}

CommandState FitToWindow(const CommandStateInput& in) {
    return Checked(in.fitToWindow, in.commandsEnabled);
}

CommandState FullScreen(const CommandStateInput& in) {
    CommandState s = Enabled(in.commandsEnabled);
    // Outside full screen, text stays nullptr and the command keeps its own caption.
    if (in.fullScreen) s.text = "Normal window";
    return s;
}

CommandState ScreenButton(const CommandStateInput& in) {
    return Checked(in.fullScreen, in.commandsEnabled);
}

CommandState AdjustWindow(const CommandStateInput& in) {
    return Enabled(in.commandsEnabled && !in.fullScreen);
}

CommandState FitTo(const CommandStateInput& in) {
    return Enabled(in.commandsEnabled && !in.mediaMode && !in.fullScreen);
}

// Unlike most rules here, commandsEnabled is not read: zoom steps depend on fit mode alone.
CommandState ZoomStep(const CommandStateInput& in) {
    return Enabled(!in.fitToWindow);
}

CommandState ZoomTo(const CommandStateInput& in) {
    return Enabled(!in.fitToWindow && !in.mediaMode);
}

CommandState ImageMenus(const CommandStateInput& in) {
    return Enabled(in.commandsEnabled && !in.mediaMode);
}

CommandState Negative(const CommandStateInput& in) {
    // Enabled at 1 bit and at 8 bits or more; for example 4 bpp gives false and 8 bpp gives true.
    return Enabled(in.imageBitsPerPixel > 7 || in.imageBitsPerPixel == 1);
}

CommandState GrayShades(const CommandStateInput& in) {
    return Enabled(in.imageBitsPerPixel > 7);
}

// The depth rules trace as follows: at 8 bpp Reduce256 is off (8 is not above 8), Reduce16 and
// PromoteTo are on, and Promote256 and Promote16 are off; at 1 bpp only the Promote rules are on.
CommandState ReduceTo(const CommandStateInput& in) {
    return Enabled(in.imageBitsPerPixel != 1);
}

CommandState Reduce256(const CommandStateInput& in) {
    return Enabled(in.imageBitsPerPixel > 8);
}

CommandState Reduce16(const CommandStateInput& in) {
    return Enabled(in.imageBitsPerPixel > 4);
}

CommandState PromoteTo(const CommandStateInput& in) {
    return Enabled(in.imageBitsPerPixel < 24);
}

CommandState Promote256(const CommandStateInput& in) {
    return Enabled(in.imageBitsPerPixel < 8);
}

CommandState Promote16(const CommandStateInput& in) {
    return Enabled(in.imageBitsPerPixel < 4);
}

CommandState Undo(const CommandStateInput& in) {
    return Enabled(in.canUndo);
}

CommandState Reload(const CommandStateInput& in) {
    return Enabled(in.fileLoaded);
}

// Without pages the Page menus are both hidden and disabled, so no stale item is reachable.
CommandState Pages(const CommandStateInput& in) {
    CommandState s = Visible(in.pages);
    s.enabled = in.pages;
    return s;
}

CommandState PageButton(const CommandStateInput& in) {
    return Enabled(in.pages);
}

CommandState HandTool(const CommandStateInput& in) {
    return Checked(in.handTool);
}

CommandState MenuBarShown(const CommandStateInput& in) {
    return Checked(in.menuBar);
}
CommandState ToolBarShown(const CommandStateInput& in) {
    return Checked(in.toolBar);
}
CommandState StatusBarShown(const CommandStateInput& in) {
    return Checked(in.statusBar);
}
CommandState PathBoxShown(const CommandStateInput& in) {
    return Checked(in.pathBox);
}

CommandState ButtonTextShown(const CommandStateInput& in) {
    // With the tool bar hidden the item is greyed out but keeps its checkmark.
    return Checked(in.buttonText, in.toolBar);
}

// With viewMode -1 none of the three is checked.
CommandState Standard(const CommandStateInput& in) {
    return Checked(in.viewMode == 0);
}
CommandState Compact(const CommandStateInput& in) {
    return Checked(in.viewMode == 1);
}
CommandState Minimal(const CommandStateInput& in) {
    return Checked(in.viewMode == 2);
}

CommandState LayoutToggles(const CommandStateInput& in) {
    // From a bar the toggles always show; from any other source they show only in full screen that
    // is not maximised full screen.
    return Visible(FromBar(in) || (in.fullScreen && !in.maxFullScreen));
}

CommandState LayoutSeparator(const CommandStateInput& in) {
    // Between the image commands and the toggles: only when both are shown.
    return Visible(!FromBar(in) && in.fullScreen && !in.maxFullScreen);
}

CommandState ImageContext(const CommandStateInput& in) {
    return Visible(ImageContextOf(in));
}

CommandState PopupPages(const CommandStateInput& in) {
    // Also needs a non-empty browsing list, on top of the pages and the image context.
    return Visible(in.pages && ImageContextOf(in) && in.listEntries > 0);
}

// With zero or one entry the commands are both hidden and disabled; two entries turn on both.
CommandState ListMoves(const CommandStateInput& in) {
    CommandState s = Enabled(in.listEntries > 1);
    s.visible = in.listEntries > 1;
    return s;
}

CommandState ListEntries(const CommandStateInput& in) {
    return Enabled(in.listEntries > 0);
}

CommandState ListMany(const CommandStateInput& in) {
    return Enabled(in.listEntries > 1);
}

CommandState PopupListView(const CommandStateInput& in) {
    return Visible(ImageContextOf(in) && in.listEntries > 1);
}

CommandState PopupUnmark(const CommandStateInput& in) {
    return Visible(ImageContextOf(in) && in.listEntries > 0);
}

// Shown only for the path box's own pop-up, and only when the list has something to clear or sort.
CommandState PopupPathBox(const CommandStateInput& in) {
    return Visible(in.source == PopupSource::PathBox && in.listEntries > 0);
}

CommandState SelectTool(const CommandStateInput& in) {
    // The checkmark follows selectMode even while the tool is disabled in media mode.
    return Checked(in.selectMode, in.commandsEnabled && !in.mediaMode);
}

CommandState WithSelection(const CommandStateInput& in) {
    return Enabled(in.selection && !in.mediaMode);
}

CommandState PasteImage(const CommandStateInput& in) {
    return Enabled(in.clipboardHasBitmap && !in.mediaMode);
}

CommandState PasteSelection(const CommandStateInput& in) {
    // Needs both a picture on the clipboard and a selection to paste into.
    return Enabled(in.clipboardHasBitmap && in.selection && !in.mediaMode);
}

} // namespace rules

// The array is built on the first call and lives for the whole program, so the returned span never
// dangles. Each name is spelled exactly as its function.
std::span<const NamedRule> CommandRules() {
    using namespace rules;
    static const NamedRule kRules[] = {
        {"AfterLoad", AfterLoad},
        {"FitToWindow", FitToWindow},
        {"FullScreen", FullScreen},
        {"ScreenButton", ScreenButton},
        {"AdjustWindow", AdjustWindow},
        {"FitTo", FitTo},
        {"ZoomStep", ZoomStep},
        {"ZoomTo", ZoomTo},
        {"ImageMenus", ImageMenus},
        {"Negative", Negative},
        {"GrayShades", GrayShades},
        {"ReduceTo", ReduceTo},
        {"Reduce256", Reduce256},
        {"Reduce16", Reduce16},
        {"PromoteTo", PromoteTo},
        {"Promote256", Promote256},
        {"Promote16", Promote16},
        {"Undo", Undo},
        {"Reload", Reload},
        {"Pages", Pages},
        {"PageButton", PageButton},
        {"HandTool", HandTool},
        {"MenuBarShown", MenuBarShown},
        {"ToolBarShown", ToolBarShown},
        {"StatusBarShown", StatusBarShown},
        {"PathBoxShown", PathBoxShown},
        {"ButtonTextShown", ButtonTextShown},
        {"Standard", Standard},
        {"Compact", Compact},
        {"Minimal", Minimal},
        {"LayoutToggles", LayoutToggles},
        {"LayoutSeparator", LayoutSeparator},
        {"ImageContext", ImageContext},
        {"PopupPages", PopupPages},
        {"ListMoves", ListMoves},
        {"ListEntries", ListEntries},
        {"ListMany", ListMany},
        {"PopupListView", PopupListView},
        {"PopupUnmark", PopupUnmark},
        {"PopupPathBox", PopupPathBox},
        {"SelectTool", SelectTool},
        {"WithSelection", WithSelection},
        {"PasteImage", PasteImage},
        {"PasteSelection", PasteSelection},
    };
    // The array converts to a span over all its entries, in table order.
    return kRules;
}

} // namespace lumara
