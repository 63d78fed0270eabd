#include "LayoutCommands.h"

#include "gui/Help.h"

namespace lumara {

namespace {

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

std::vector<Command> LayoutCommands::Rows() {
    std::vector<Command> rows;
    const auto viewMode = [this](const char* id, const char* text, int key, int mode,
                                 CommandRule rule) {
        Command c;
        c.id = QString::fromUtf8(id);
        c.text = QString::fromUtf8(text);
        c.menu = QStringLiteral("mnuView");
        c.shortcuts = {QKeySequence(Qt::CTRL | Qt::Key(key))};
        c.checkable = true;
        c.rule = rule;
        c.run = [this, mode] { host_.SetViewMode(mode); };
        return c;
    };
    Command separator;
    separator.kind = CommandKind::Separator;
    separator.menu = QStringLiteral("mnuView");
    separator.id = QStringLiteral("sepViewModes");
    rows.push_back(separator);
    rows.push_back(viewMode("mnuStandard", "&Standard", Qt::Key_1, 0, rules::Standard));
    rows.push_back(viewMode("mnuCompact", "&Compact", Qt::Key_2, 1, rules::Compact));
    rows.push_back(viewMode("mnuMinimal", "&Minimal", Qt::Key_3, 2, rules::Minimal));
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
    options.run = [this] { host_.mnuOptionsClick(); };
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
        "mnuMenuBar", "&Menu bar", rules::MenuBarShown, [this] { host_.mnuMenuBarClick(false); },
        91));
    rows.push_back(Toggle(
        "mnuToolBar", "&Tool bar", rules::ToolBarShown, [this] { host_.mnuToolBarClick(false); },
        92));
    rows.push_back(Toggle(
        "mnuStatusBar", "&Status bar", rules::StatusBarShown,
        [this] { host_.mnuStatusBarClick(false); }, 93));
    Command buttonSeparator = layoutSeparator;
    buttonSeparator.id = QStringLiteral("sepButtonText");
    buttonSeparator.popupPlace = 94;
    buttonSeparator.popupRule = rules::LayoutToggles;
    rows.push_back(buttonSeparator);
    rows.push_back(Toggle(
        "mnuButtonText", "&Button text", rules::ButtonTextShown,
        [this] { host_.mnuButtonTextClick(false); }, 95));
    rows.push_back(Toggle(
        "mnuPathBox", "&Path box", rules::PathBoxShown, [this] { host_.mnuPathBoxClick(false); },
        96));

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

} // namespace lumara
