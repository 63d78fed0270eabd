/*
 * Declares the view group's command rows, each forwarding to the host window, for the registry to
 * check and build. The registry needs a menu to exist before its items, so the Fit to submenu
 * comes before its four generated items. The tool bar order comes from button places, not list
 * order: Screen 40, Adjust 50, Fit 60, Zoom − 70, Zoom + 80, divider 90, Hand 100. The pop-up
 * order is Full screen, Fit to window, Zoom to, then the separator (40 to 43).
 */
#include "ViewCommands.h"

#include <QGuiApplication>

namespace lumara {

namespace {

bool ShiftHeld() {
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

constexpr const char* kBar = "Toolbar1";

} // namespace

std::vector<Command> ViewCommands::Rows() {
    using namespace rules;
    // The handlers capture the host by reference, so the host must outlive the actions built from
    // these rows.
    ViewCommandHost& h = host_;
    const auto key = [](QKeyCombination k) { return QKeySequence(k); };
    std::vector<Command> rows = {
        InPopup(MenuCommand("mnuZoomTo", "&Zoom to...", "mnuView", [&h] { h.mnuZoomToClick(); },
                            ZoomTo, {key(Qt::ALT | Qt::Key_Z)}),
                42, ImageContext),
        InPopup(OnToolBar(Checkable(MenuCommand("mnuFitToWindow", "&Fit to window", "mnuView",
                                                [&h] { h.mnuFitToWindowClick(); }, FitToWindow,
                                                {key(Qt::CTRL | Qt::Key_F)})),
                          kBar, 60, "Fit", "\u25a3", "Fit to window"),
                41, ImageContext),
        Submenu("mnuFitTo", "Fit &to", "mnuView", FitTo),
    };
    // n = 3 gives id mnuFitTo3, text 1:&3, key Alt+3 and a call to mnuFitToClick(3). The id and
    // text are set after the builder because they are formatted strings.
    for (int n = 1; n <= 4; ++n) {
        Command c = MenuCommand("", "", "mnuView/mnuFitTo", [&h, n] { h.mnuFitToClick(n); }, FitTo,
                                {key(Qt::ALT | Qt::Key(Qt::Key_0 + n))});
        c.id = QStringLiteral("mnuFitTo%1").arg(n);
        c.text = QStringLiteral("1:&%1").arg(n);
        rows.push_back(c);
    }
    // Shift keeps the window where it is.
    Command adjust = OnToolBar(MenuCommand("mnuAdjustWindow", "&Adjust window", "mnuView",
                                           [&h] { h.mnuAdjustWindowClick(ShiftHeld()); },
                                           AdjustWindow, {key(Qt::ALT | Qt::Key_A)}),
                               kBar, 50, "Adjust", "\u2194", "Adjust window");
    // Only this row's keys are switchable, so Alt+A goes away while SetShortcutsEnabled(false) is
    // in force.
    adjust.switchableShortcuts = true;
    rows.push_back(adjust);
    // No menu: the row exists for its key Alt+Shift+A alone, which the registry adds to the window
    // because the row has keys.
    rows.push_back(MenuCommand("mnuAdjustWindowHere", "Adjust window here", "",
                               [&h] { h.mnuAdjustWindowClick(true); }, AdjustWindow,
                               {key(Qt::ALT | Qt::SHIFT | Qt::Key_A)}));
    rows.push_back(InPopup(MenuCommand("mnuFullScreen", "Full screen", "mnuView",
                                       [&h] { h.mnuFullScreenClick(); }, FullScreen,
                                       {key(Qt::ALT | Qt::Key_Return), key(Qt::ALT | Qt::Key_Enter),
                                        key(Qt::CTRL | Qt::Key_W)}),
                           40, ImageContext));
    // Same handler as Full screen, but with its own rule and no keys, since the registry refuses a
    // key held by two rows.
    rows.push_back(
        OnToolBar(Checkable(MenuCommand(
                      "btnScreen", "Screen", "", [&h] { h.mnuFullScreenClick(); }, ScreenButton)),
                  kBar, 40, "Screen", "\u25a0", "Full screen"));
    rows.push_back(InPopup(Separator("sepZoomCommands", "mnuView"), 43, ImageContext));
    rows.push_back(
        OnToolBar(MenuCommand(
                      "btnZoomOut", "Zoom \u2212", "", [&h] { h.mnuZoomOutClick(); }, ZoomStep),
                  kBar, 70, "Zoom \u2212", "\u2212"));
    rows.push_back(OnToolBar(MenuCommand(
                                 "btnZoomIn", "Zoom +", "", [&h] { h.mnuZoomInClick(); }, ZoomStep),
                             kBar, 80, "Zoom +", "+"));
    rows.push_back(OnToolBar(Separator("sepToolbarScroll"), kBar, 90));
    rows.push_back(OnToolBar(
        Checkable(MenuCommand(
            "mnuHandTool", "&Hand tool", "mnuImage", [&h] { h.mnuHandToolClick(); }, HandTool)),
        kBar, 100, "Scroll", "\u2725", "Hand tool"));
    // Every row, separators included, gets help context 200.
    for (Command& c : rows)
        c.helpContext = 200;
    return rows;
}

} // namespace lumara
