#pragma once
// The program's commands, each declared once: its id, where it appears
// (menu, tool bar, pop-up menu), its keys, its help context, the rule for its
// state and its handler. The registry makes the actions, menus, tool bars,
// pop-up menu and window shortcuts from the rows, and applies the rules.

#include "CommandRules.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace lumara {

enum class CommandKind {
    Action,    // a menu item, tool button or key
    Menu,      // a (sub)menu; its items name it as their menu
    Separator, // a line in a menu or the pop-up, a divider in a tool bar
};

struct Command {
    // Stable: the action's object name and what tests look it up by.
    QString id;
    QString text; // with its mnemonic ("&Fit to window")
    CommandKind kind = CommandKind::Action;
    // The menu it is in, as a path of menu ids ("mnuView" or "mnuView/mnuPage");
    // "" for none. Top-level menus have an empty menu and kind Menu.
    QString menu;
    QList<QKeySequence> shortcuts;
    // Cleared while the batch editor or the comment window has the focus.
    bool switchableShortcuts = false;
    QString toolBar;     // the tool bar's object name, "" for none
    int buttonPlace = 0; // buttons and dividers appear in ascending place
    QString buttonText;  // the caption under its tool button
    QString glyph;       // the button's picture: a symbol drawn in the UI font
    QString toolTip;
    int helpContext = 0;
    bool checkable = false;
    CommandRule rule = nullptr; // nullptr: always enabled and visible
    // The pop-up menu: its place there (0: not in it; items and separators
    // appear in ascending place) and when it is visible there.
    int popupPlace = 0;
    CommandRule popupRule = nullptr;
    std::function<void()> run;
};

// Builders, so that a row reads as one line of its group's table.
Command MenuCommand(const char* id, const char* text, const char* menu, std::function<void()> run,
                    CommandRule rule = nullptr, QList<QKeySequence> keys = {});
Command Submenu(const char* id, const char* text, const char* menu, CommandRule rule = nullptr);
Command Separator(const char* id, const char* menu = "");
// The row also in the pop-up menu, at place, shown there as visible says.
Command InPopup(Command row, int place, CommandRule visible);
// The row also a button of that tool bar, at place.
Command OnToolBar(Command row, const char* toolBar, int place, const char* caption = "",
                  const char* glyph = "", const char* toolTip = "");
Command Checkable(Command row);

// A row the registry refuses: a duplicate id or key, an unknown menu, a
// rule that is not one of CommandRules().
class CommandTableError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

class CommandRegistry {
  public:
    // Adds a group's rows, checking each against those already there.
    void Add(std::vector<Command> rows);
    const std::vector<Command>& Commands() const { return rows_; }
    const Command* Find(const QString& id) const;

    // Makes the actions and menus. Top-level menus go on bar in the order
    // of topMenus; tool bars are those given by object name. window receives
    // every action, so keys work with the menu bar hidden.
    void Build(QWidget& window, QMenuBar& bar, const QStringList& topMenus, QMenu& popup,
               const std::vector<QToolBar*>& toolBars);

    QAction* Action(const QString& id) const;      // the menu/key action
    QAction* PopupAction(const QString& id) const; // its pop-up twin, or nullptr
    QMenu* Menu(const QString& id) const;
    QMenu* PopupMenu(const QString& id) const; // a submenu's pop-up twin

    // Applies every rule to the state given.
    void Refresh(const CommandStateInput& in);
    // The switchable keys on or off.
    void SetShortcutsEnabled(bool on);
    bool ShortcutsEnabled() const { return shortcutsEnabled_; }
    // Runs after every handler (the window refreshes the state then).
    std::function<void()> afterRun;

  private:
    void Check(const Command& row) const;
    QAction* MakeAction(const Command& row, QWidget& owner);

    std::vector<Command> rows_;
    std::map<QString, QAction*> actions_;
    std::map<QString, QAction*> popupActions_;
    std::map<QString, QMenu*> menus_;
    std::map<QString, QMenu*> popupMenus_;
    bool shortcutsEnabled_ = true;
};

} // namespace lumara
