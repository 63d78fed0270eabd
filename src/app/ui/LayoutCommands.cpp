/*
 * Declares the layout commands as rows for the command registry, and each row's action calls back
 * into the LayoutCommandHost that does the work. The three view modes become checkable View-menu
 * entries with Ctrl shortcuts, Options goes in the View menu and the image pop-up, the bar toggles
 * appear only in the pop-up at fixed places, and two Help entries open help topics.
 */
#include "LayoutCommands.h"

#include "gui/Help.h"

namespace lumara {

std::vector<Command> LayoutCommands::Rows() {
    using namespace rules;
    // Every action lambda holds this reference, so the host must outlive the commands built from
    // these rows.
    LayoutCommandHost& h = host_;
    const auto viewMode = [&h](const char* id, const char* text, int key, int mode,
                               CommandRule rule) {
        // The key is combined with Ctrl, so Qt::Key_2 gives Ctrl+2, which calls SetViewMode(1);
        // the rule decides the check mark.
        return Checkable(MenuCommand(id, text, "mnuView", [&h, mode] { h.SetViewMode(mode); }, rule,
                                     {QKeySequence(Qt::CTRL | Qt::Key(key))}));
    };
    // The pop-up's layout toggles.
    const auto toggle = [](const char* id, const char* text, CommandRule checked,
                           std::function<void()> run, int place) {
        // An empty parent menu keeps a toggle out of the menu bar; place orders it within the
        // pop-up.
        return InPopup(Checkable(MenuCommand(id, text, "", std::move(run), checked)), place,
                       LayoutToggles);
    };
    // Options sits at place 61, right after its separator at 60 in the image pop-up, and has the
    // shortcut Alt+O.
    Command options =
        InPopup(MenuCommand("mnuOptions", "&Options...", "mnuView", [&h] { h.mnuOptionsClick(); },
                            nullptr, {QKeySequence(Qt::ALT | Qt::Key_O)}),
                61, ImageContext);
    options.switchableShortcuts = true;
    Command slideshows =
        MenuCommand("mnuHelpSlideshows", "&Slideshows", "mnuHelp", [] { ShowHelpTopic(300); });
    // The help context is the same topic, 300, that the entry opens.
    slideshows.helpContext = 300;
    // Each toggle passes false because its click comes from the menu itself, not from a view mode
    // or Options.
    return {
        Separator("sepViewModes", "mnuView"),
        viewMode("mnuStandard", "&Standard", Qt::Key_1, 0, Standard),
        viewMode("mnuCompact", "&Compact", Qt::Key_2, 1, Compact),
        viewMode("mnuMinimal", "&Minimal", Qt::Key_3, 2, Minimal),
        InPopup(Separator("sepOptions", "mnuView"), 60, ImageContext),
        options,
        InPopup(Separator("sepLayout"), 90, LayoutSeparator),
        toggle(
            "mnuMenuBar", "&Menu bar", MenuBarShown, [&h] { h.mnuMenuBarClick(false); }, 91),
        toggle(
            "mnuToolBar", "&Tool bar", ToolBarShown, [&h] { h.mnuToolBarClick(false); }, 92),
        toggle(
            "mnuStatusBar", "&Status bar", StatusBarShown, [&h] { h.mnuStatusBarClick(false); },
            93),
        InPopup(Separator("sepButtonText"), 94, LayoutToggles),
        toggle(
            "mnuButtonText", "&Button text", ButtonTextShown, [&h] { h.mnuButtonTextClick(false); },
            95),
        toggle(
            "mnuPathBox", "&Path box", PathBoxShown, [&h] { h.mnuPathBoxClick(false); }, 96),
        MenuCommand("mnuHelpIndex", "&Index", "mnuHelp", [] { ShowHelpTopic(0); }, nullptr,
                    {QKeySequence(Qt::Key_F1)}),
        slideshows,
    };
}

} // namespace lumara
