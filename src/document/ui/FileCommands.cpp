#include "FileCommands.h"

namespace lumara {

std::vector<Command> FileCommands::Rows() {
    const auto command = [](const char* id, const char* text, const char* menu,
                            std::function<void()> run, CommandRule rule = nullptr) {
        Command c;
        c.id = QString::fromUtf8(id);
        c.text = QString::fromUtf8(text);
        c.menu = QString::fromUtf8(menu);
        c.run = std::move(run);
        c.rule = rule;
        c.helpContext = 100;
        return c;
    };
    std::vector<Command> rows;
    Command open = command("mnuOpen", "&Open...", "mnuFile", [this] { host_.mnuOpenClick(); });
    open.shortcuts = {QKeySequence(Qt::CTRL | Qt::Key_O)};
    open.toolBar = QStringLiteral("ToolBar2");
    open.buttonText = QStringLiteral("Open");
    open.popupPlace = 50;
    open.popupRule = rules::ImageContext;
    rows.push_back(open);
    Command reload = command(
        "mnuReload", "&Reload", "mnuFile", [this] { host_.mnuReloadClick(); }, rules::Reload);
    reload.shortcuts = {QKeySequence(Qt::Key_F5)};
    rows.push_back(reload);
    Command separator;
    separator.id = QStringLiteral("sepFileExit");
    separator.kind = CommandKind::Separator;
    separator.menu = QStringLiteral("mnuFile");
    rows.push_back(separator);
    rows.push_back(command("mnuExit", "E&xit", "mnuFile", [this] { host_.mnuExitClick(); }));

    Command undo = command(
        "mnuUndo", "&Undo", "mnuEdit", [this] { host_.mnuUndoClick(); }, rules::Undo);
    undo.shortcuts = {QKeySequence(Qt::CTRL | Qt::Key_Z)};
    undo.switchableShortcuts = true;
    rows.push_back(undo);

    // The pages of a multi-page file: View › Page and the pop-up's Page submenu.
    Command pages;
    pages.id = QStringLiteral("mnuPage");
    pages.text = QStringLiteral("&Page");
    pages.kind = CommandKind::Menu;
    pages.menu = QStringLiteral("mnuView");
    pages.rule = rules::Pages;
    pages.popupPlace = 20;
    pages.popupRule = rules::PopupPages;
    rows.push_back(pages);
    static constexpr struct {
        const char* id;
        const char* text;
        QKeyCombination key;
        PageMove move;
    } kPages[4] = {
        {"mnuNextPage", "&Next page", Qt::ALT | Qt::Key_PageDown, PageMove::Next},
        {"mnuPreviousPage", "&Previous page", Qt::ALT | Qt::Key_PageUp, PageMove::Previous},
        {"mnuFirstPage", "&First page", Qt::ALT | Qt::Key_Home, PageMove::First},
        {"mnuLastPage", "&Last page", Qt::ALT | Qt::Key_End, PageMove::Last}};
    for (const auto& p : kPages) {
        const PageMove move = p.move;
        Command c = command(
            p.id, p.text, "mnuView/mnuPage", [this, move] { host_.PageCommand(move); },
            rules::Pages);
        c.shortcuts = {QKeySequence(p.key)};
        rows.push_back(c);
    }
    Command pageSeparator;
    pageSeparator.id = QStringLiteral("sepPopupPages");
    pageSeparator.kind = CommandKind::Separator;
    pageSeparator.popupPlace = 25;
    pageSeparator.popupRule = rules::PopupPages;
    rows.push_back(pageSeparator);
    Command divider;
    divider.id = QStringLiteral("sepToolbarPage");
    divider.kind = CommandKind::Separator;
    divider.toolBar = QStringLiteral("Toolbar1");
    divider.buttonPlace = 120;
    rows.push_back(divider);
    Command pageButton = command(
        "btnPage", "Next page", "", [this] { host_.PageCommand(PageMove::Next); },
        rules::PageButton);
    pageButton.toolBar = QStringLiteral("Toolbar1");
    pageButton.buttonPlace = 130;
    pageButton.buttonText = QStringLiteral("Page");
    pageButton.glyph = QStringLiteral("\u00bb");
    rows.push_back(pageButton);
    return rows;
}

} // namespace lumara
