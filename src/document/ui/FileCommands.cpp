/*
 * Builds the command rows of the file and edit group. Each action calls into the FileCommandHost
 * by reference, so the host must outlive the rows.
 */
#include "FileCommands.h"

namespace lumara {

std::vector<Command> FileCommands::Rows() {
    using namespace rules;
    FileCommandHost& h = host_;
    const auto key = [](QKeyCombination k) { return QKeySequence(k); };
    std::vector<Command> rows = {
        InPopup(OnToolBar(MenuCommand("mnuOpen", "&Open...", "mnuFile", [&h] { h.mnuOpenClick(); },
                                      nullptr, {key(Qt::CTRL | Qt::Key_O)}),
                          "ToolBar2", 10, "Open"),
                50, ImageContext),
        MenuCommand("mnuReload", "&Reload", "mnuFile", [&h] { h.mnuReloadClick(); }, Reload,
                    {QKeySequence(Qt::Key_F5)}),
        Separator("sepFileExit", "mnuFile"),
        MenuCommand("mnuExit", "E&xit", "mnuFile", [&h] { h.mnuExitClick(); }),
        MenuCommand("mnuUndo", "&Undo", "mnuEdit", [&h] { h.mnuUndoClick(); }, Undo,
                    {key(Qt::CTRL | Qt::Key_Z)}),
        // The pages of a multi-page file: View › Page and the pop-up's Page submenu.
        InPopup(Submenu("mnuPage", "&Page", "mnuView", Pages), 20, PopupPages),
    };
    // Only Undo gets switchable shortcuts; it is found by its id after the list is built.
    for (Command& c : rows)
        if (c.id == QLatin1String("mnuUndo")) c.switchableShortcuts = true;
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
    // Each page move becomes a command under View › Page with an Alt shortcut. The move is copied
    // into the lambda, so each command keeps its own value.
    for (const auto& p : kPages) {
        const PageMove move = p.move;
        rows.push_back(MenuCommand(p.id, p.text, "mnuView/mnuPage",
                                   [&h, move] { h.PageCommand(move); }, Pages, {key(p.key)}));
    }
    // The separator at 25 falls between the pop-up's Page submenu at 20 and Open at 50.
    rows.push_back(InPopup(Separator("sepPopupPages"), 25, PopupPages));
    rows.push_back(OnToolBar(Separator("sepToolbarPage"), "Toolbar1", 120));
    // The tool button shows » with the caption Page, and it always moves to the next page.
    rows.push_back(OnToolBar(
        MenuCommand(
            "btnPage", "Next page", "", [&h] { h.PageCommand(PageMove::Next); }, PageButton),
        "Toolbar1", 130, "Page", "\u00bb"));
    // Every row, separators included, gets help context 100.
    for (Command& c : rows)
        c.helpContext = 100;
    return rows;
}

} // namespace lumara
