/*
 * Turns declared command rows into Qt actions, menus, tool bar buttons and pop-up twins, then
 * applies each row's rule to them. Add checks each row against those already added, so menus
 * precede their items and ids and keys stay unique. Build runs after all Add calls; the lookups,
 * Refresh and SetShortcutsEnabled read the maps Build fills, and before it they find nothing.
 * afterRun follows every handler. Each pop-up item is a separate, keyless action.
 */
#include "CommandRegistry.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <set>

namespace lumara {

namespace {

// A null rule passes; any other must be one of the named rules, compared by function pointer.
bool KnownRule(CommandRule rule) {
    if (!rule) return true;
    for (const NamedRule& r : CommandRules())
        if (r.rule == rule) return true;
    return false;
}

// A tool button's picture: its symbol in the UI font, so the bar still says
// what each button does with the captions off.
QIcon SymbolIcon(const QString& symbol, const QWidget& window) {
    // Drawn at the device pixel ratio so the symbol stays sharp: at 2.0 the pixmap is 48 by 48 and
    // paints as 24 by 24.
    const qreal dpr = window.devicePixelRatioF();
    QPixmap pixmap(QSize(24, 24) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont f = window.font();
    f.setPixelSize(18);
    p.setFont(f);
    p.setPen(window.palette().color(QPalette::ButtonText));
    p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, symbol);
    return QIcon(pixmap);
}

// The last segment of a menu path: mnuView/mnuFitTo gives mnuFitTo, and mnuView gives mnuView.
QString MenuOf(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

void ApplyState(QAction* action, const Command& row, const CommandState& state, bool visible) {
    action->setEnabled(state.enabled);
    action->setVisible(visible);
    if (row.checkable) action->setChecked(state.checked);
    // Only actions take a rule's text, and a null text keeps the declared one; menus and
    // separators keep theirs.
    if (row.kind == CommandKind::Action)
        action->setText(state.text ? QString::fromUtf8(state.text) : row.text);
}

} // namespace

Command MenuCommand(const char* id, const char* text, const char* menu, std::function<void()> run,
                    CommandRule rule, QList<QKeySequence> keys) {
    Command c;
    c.id = QString::fromUtf8(id);
    c.text = QString::fromUtf8(text);
    c.menu = QString::fromUtf8(menu);
    c.run = std::move(run);
    c.rule = rule;
    c.shortcuts = std::move(keys);
    return c;
}

Command Submenu(const char* id, const char* text, const char* menu, CommandRule rule) {
    Command c;
    c.id = QString::fromUtf8(id);
    c.text = QString::fromUtf8(text);
    c.kind = CommandKind::Menu;
    c.menu = QString::fromUtf8(menu);
    c.rule = rule;
    return c;
}

Command Separator(const char* id, const char* menu) {
    Command c;
    c.id = QString::fromUtf8(id);
    c.kind = CommandKind::Separator;
    c.menu = QString::fromUtf8(menu);
    return c;
}

Command InPopup(Command row, int place, CommandRule visible) {
    row.popupPlace = place;
    row.popupRule = visible;
    return row;
}

Command OnToolBar(Command row, const char* toolBar, int place, const char* caption,
                  const char* glyph, const char* toolTip) {
    row.toolBar = QString::fromUtf8(toolBar);
    row.buttonPlace = place;
    row.buttonText = QString::fromUtf8(caption);
    row.glyph = QString::fromUtf8(glyph);
    row.toolTip = QString::fromUtf8(toolTip);
    return row;
}

Command Checkable(Command row) {
    row.checkable = true;
    return row;
}

void CommandRegistry::Check(const Command& row) const {
    const auto fail = [&](const QString& why) {
        throw CommandTableError((row.id + QStringLiteral(": ") + why).toStdString());
    };
    // Thrown directly, because fail's message begins with the id.
    if (row.id.isEmpty()) throw CommandTableError("a command without an id");
    if (Find(row.id)) fail(QStringLiteral("the id is taken"));
    if (!row.menu.isEmpty()) {
        // Only the last path segment is looked up, and it must already be a menu, so a submenu
        // must be declared before its items.
        const Command* menu = Find(MenuOf(row.menu));
        if (!menu || menu->kind != CommandKind::Menu)
            fail(QStringLiteral("no menu ") + row.menu + QStringLiteral(" declared before it"));
    }
    if (!KnownRule(row.rule) || !KnownRule(row.popupRule)) fail(QStringLiteral("unknown rule"));
    if (row.kind == CommandKind::Action && !row.run) fail(QStringLiteral("no handler"));
    if (row.kind != CommandKind::Action && !row.shortcuts.isEmpty())
        fail(QStringLiteral("only commands take keys"));
    if (row.kind == CommandKind::Menu && !row.toolBar.isEmpty())
        fail(QStringLiteral("a menu cannot be a tool button"));
    // own catches a key given twice in one row. The inner loop catches a key already held by an
    // earlier row, because rows_ holds only rows already added.
    std::set<QKeySequence> own;
    for (const QKeySequence& key : row.shortcuts) {
        if (key.isEmpty() || !own.insert(key).second)
            fail(QStringLiteral("an empty or repeated key"));
        for (const Command& other : rows_)
            if (other.shortcuts.contains(key))
                fail(key.toString() + QStringLiteral(" is the key of ") + other.id);
    }
}

void CommandRegistry::Add(std::vector<Command> rows) {
    for (Command& row : rows) {
        // Later rows of the same group are checked against earlier ones. A throw leaves the rows
        // before it added.
        Check(row);
        rows_.push_back(std::move(row));
    }
}

const Command* CommandRegistry::Find(const QString& id) const {
    // A linear scan returning the first match; Check keeps ids unique.
    for (const Command& row : rows_)
        if (row.id == id) return &row;
    return nullptr;
}

QAction* CommandRegistry::MakeAction(const Command& row, QWidget& owner) {
    auto* action = new QAction(row.text, &owner);
    action->setObjectName(row.id);
    if (row.kind == CommandKind::Separator) {
        action->setSeparator(true);
        return action;
    }
    action->setCheckable(row.checkable);
    if (!row.buttonText.isEmpty()) action->setIconText(row.buttonText);
    if (!row.glyph.isEmpty()) action->setIcon(SymbolIcon(row.glyph, owner));
    if (!row.toolTip.isEmpty()) action->setToolTip(row.toolTip);
    // The handler is copied into the connection. this is captured too, so the registry must
    // outlive the action.
    const std::function<void()> run = row.run;
    QObject::connect(action, &QAction::triggered, &owner, [this, run] {
        run();
        if (afterRun) afterRun();
    });
    return action;
}

void CommandRegistry::Build(QWidget& window, QMenuBar& bar, const QStringList& topMenus,
                            QMenu& popup, const std::vector<QToolBar*>& toolBars) {
    // A tool bar named by a row but not passed in throws here, at build time.
    const auto toolBar = [&](const QString& name) -> QToolBar* {
        for (QToolBar* t : toolBars)
            if (t->objectName() == name) return t;
        throw CommandTableError((name + QStringLiteral(": no such tool bar")).toStdString());
    };
    for (const Command& row : rows_) {
        // Menus are made in row order and hung in their parent, which Check ensured came earlier;
        // otherwise at() would throw.
        if (row.kind == CommandKind::Menu) {
            auto* menu = new QMenu(row.text, &window);
            menu->setObjectName(row.id);
            menu->menuAction()->setObjectName(row.id);
            menus_[row.id] = menu;
            if (!row.menu.isEmpty()) menus_.at(MenuOf(row.menu))->addMenu(menu);
            continue;
        }
        QAction* action = MakeAction(row, window);
        actions_[row.id] = action;
        if (!row.menu.isEmpty()) menus_.at(MenuOf(row.menu))->addAction(action);
        action->setShortcuts(row.shortcuts);
        // Only actions with keys go on window, so their keys work with the menu bar hidden.
        if (!row.shortcuts.isEmpty()) window.addAction(action);
    }
    std::vector<const Command*> buttons;
    for (const Command& row : rows_)
        if (!row.toolBar.isEmpty()) buttons.push_back(&row);
    // stable_sort keeps declaration order among equal places; Build does the same for the pop-up.
    std::stable_sort(buttons.begin(), buttons.end(), [](const Command* a, const Command* b) {
        return a->buttonPlace < b->buttonPlace;
    });
    for (const Command* row : buttons)
        toolBar(row->toolBar)->addAction(actions_.at(row->id));
    for (const QString& id : topMenus)
        if (menus_.count(id)) bar.addMenu(menus_.at(id));

    // The pop-up menu: twins of the rows placed there, in their order.
    std::vector<const Command*> placed;
    for (const Command& row : rows_)
        if (row.popupPlace > 0) placed.push_back(&row);
    std::stable_sort(placed.begin(), placed.end(), [](const Command* a, const Command* b) {
        return a->popupPlace < b->popupPlace;
    });
    for (const Command* row : placed) {
        if (row->kind == CommandKind::Menu) {
            auto* twin = new QMenu(row->text, &popup);
            twin->setObjectName(row->id + QStringLiteral("Popup"));
            // The twin holds the main menu's own actions as they stand now, so its items share
            // their keys and the state Refresh sets.
            twin->addActions(menus_.at(row->id)->actions());
            popupMenus_[row->id] = twin;
            popup.addMenu(twin);
            continue;
        }
        // An item's twin is a keyless copy of the row, so each key triggers only one action.
        Command plain = *row;
        plain.shortcuts.clear();
        QAction* twin = MakeAction(plain, popup);
        twin->setObjectName(row->id + QStringLiteral("Popup"));
        popupActions_[row->id] = twin;
        popup.addAction(twin);
    }
}

QAction* CommandRegistry::Action(const QString& id) const {
    const auto it = actions_.find(id);
    if (it != actions_.end()) return it->second;
    const auto m = menus_.find(id);
    // Falls back to a menu's own action, so Refresh can enable and hide submenus by id.
    return m != menus_.end() ? m->second->menuAction() : nullptr;
}

QAction* CommandRegistry::PopupAction(const QString& id) const {
    const auto it = popupActions_.find(id);
    if (it != popupActions_.end()) return it->second;
    const auto m = popupMenus_.find(id);
    return m != popupMenus_.end() ? m->second->menuAction() : nullptr;
}

QMenu* CommandRegistry::Menu(const QString& id) const {
    const auto it = menus_.find(id);
    return it != menus_.end() ? it->second : nullptr;
}

QMenu* CommandRegistry::PopupMenu(const QString& id) const {
    const auto it = popupMenus_.find(id);
    return it != popupMenus_.end() ? it->second : nullptr;
}

void CommandRegistry::Refresh(const CommandStateInput& in) {
    for (const Command& row : rows_) {
        // A row without a rule gets a default-constructed CommandState.
        const CommandState state = row.rule ? row.rule(in) : CommandState{};
        if (QAction* a = Action(row.id)) ApplyState(a, row, state, state.visible);
        if (QAction* twin = PopupAction(row.id)) {
            // The twin is visible only when the main rule's visible flag and the pop-up rule's
            // both allow it; enabled and checked come from the main rule alone.
            const bool shown = !row.popupRule || row.popupRule(in).visible;
            ApplyState(twin, row, state, state.visible && shown);
        }
    }
}

void CommandRegistry::SetShortcutsEnabled(bool on) {
    shortcutsEnabled_ = on;
    // Only switchable rows change: off clears their keys, and on restores the declared ones.
    for (const Command& row : rows_)
        if (row.switchableShortcuts)
            if (QAction* a = Action(row.id))
                a->setShortcuts(on ? row.shortcuts : QList<QKeySequence>{});
}

} // namespace lumara
