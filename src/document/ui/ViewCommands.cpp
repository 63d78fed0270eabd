#include "ViewCommands.h"

#include <QGuiApplication>

namespace lumara {

namespace {

bool ShiftHeld() {
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

} // namespace

std::vector<Command> ViewCommands::Rows() {
    const auto command = [](const char* id, const char* text, const char* menu,
                            std::function<void()> run, CommandRule rule = nullptr) {
        Command c;
        c.id = QString::fromUtf8(id);
        c.text = QString::fromUtf8(text);
        c.menu = QString::fromUtf8(menu);
        c.run = std::move(run);
        c.rule = rule;
        c.helpContext = 200;
        return c;
    };
    const auto button = [](Command c, int place, const char* caption, const char* glyph,
                           const char* tip = "") {
        c.toolBar = QStringLiteral("Toolbar1");
        c.buttonPlace = place;
        c.buttonText = QString::fromUtf8(caption);
        c.glyph = QString::fromUtf8(glyph);
        c.toolTip = QString::fromUtf8(tip);
        return c;
    };
    const auto popup = [](Command c, int place) {
        c.popupPlace = place;
        c.popupRule = rules::ImageContext;
        return c;
    };
    std::vector<Command> rows;
    Command zoomTo = command(
        "mnuZoomTo", "&Zoom to...", "mnuView", [this] { host_.mnuZoomToClick(); }, rules::ZoomTo);
    zoomTo.shortcuts = {QKeySequence(Qt::ALT | Qt::Key_Z)};
    rows.push_back(popup(zoomTo, 42));
    Command fit = command(
        "mnuFitToWindow", "&Fit to window", "mnuView", [this] { host_.mnuFitToWindowClick(); },
        rules::FitToWindow);
    fit.shortcuts = {QKeySequence(Qt::CTRL | Qt::Key_F)};
    fit.checkable = true;
    rows.push_back(popup(button(fit, 60, "Fit", "\u25a3", "Fit to window"), 41));
    Command fitTo;
    fitTo.id = QStringLiteral("mnuFitTo");
    fitTo.text = QStringLiteral("Fit &to");
    fitTo.kind = CommandKind::Menu;
    fitTo.menu = QStringLiteral("mnuView");
    fitTo.rule = rules::FitTo;
    rows.push_back(fitTo);
    for (int n = 1; n <= 4; ++n) {
        Command c = command(
            "", "", "mnuView/mnuFitTo", [this, n] { host_.mnuFitToClick(n); }, rules::FitTo);
        c.id = QStringLiteral("mnuFitTo%1").arg(n);
        c.text = QStringLiteral("1:&%1").arg(n);
        c.shortcuts = {QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + n))};
        rows.push_back(c);
    }
    // Shift keeps the window where it is.
    Command adjust = command(
        "mnuAdjustWindow", "&Adjust window", "mnuView",
        [this] { host_.mnuAdjustWindowClick(ShiftHeld()); }, rules::AdjustWindow);
    adjust.shortcuts = {QKeySequence(Qt::ALT | Qt::Key_A)};
    adjust.switchableShortcuts = true;
    rows.push_back(button(adjust, 50, "Adjust", "\u2194", "Adjust window"));
    Command adjustKeepingPlace = command(
        "mnuAdjustWindowHere", "", "", [this] { host_.mnuAdjustWindowClick(true); },
        rules::AdjustWindow);
    adjustKeepingPlace.shortcuts = {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_A)};
    rows.push_back(adjustKeepingPlace);
    Command full = command(
        "mnuFullScreen", "Full screen", "mnuView", [this] { host_.mnuFullScreenClick(); },
        rules::FullScreen);
    full.shortcuts = {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter),
                      QKeySequence(Qt::CTRL | Qt::Key_W)};
    rows.push_back(popup(full, 40));
    Command screen = command(
        "btnScreen", "Screen", "", [this] { host_.mnuFullScreenClick(); }, rules::ScreenButton);
    screen.checkable = true;
    rows.push_back(button(screen, 40, "Screen", "\u25a0", "Full screen"));
    Command separator;
    separator.id = QStringLiteral("sepZoomCommands");
    separator.kind = CommandKind::Separator;
    separator.menu = QStringLiteral("mnuView");
    separator.popupPlace = 43;
    separator.popupRule = rules::ImageContext;
    rows.push_back(separator);
    rows.push_back(button(
        command(
            "btnZoomOut", "Zoom \u2212", "", [this] { host_.mnuZoomOutClick(); }, rules::ZoomStep),
        70, "Zoom \u2212", "\u2212"));
    rows.push_back(
        button(command(
                   "btnZoomIn", "Zoom +", "", [this] { host_.mnuZoomInClick(); }, rules::ZoomStep),
               80, "Zoom +", "+"));
    Command divider;
    divider.id = QStringLiteral("sepToolbarScroll");
    divider.kind = CommandKind::Separator;
    divider.toolBar = QStringLiteral("Toolbar1");
    divider.buttonPlace = 90;
    rows.push_back(divider);
    Command hand = command(
        "mnuHandTool", "&Hand tool", "mnuImage", [this] { host_.mnuHandToolClick(); },
        rules::HandTool);
    hand.checkable = true;
    rows.push_back(button(hand, 100, "Scroll", "\u2725", "Hand tool"));
    return rows;
}

} // namespace lumara
