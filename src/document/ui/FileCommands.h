#pragma once
// The file and edit commands: Open, Reload, Exit, Undo and the pages of a
// multi-page file, with their tool buttons. The window does the work; the
// group declares the commands.

#include "gui/CommandRegistry.h"

#include <vector>

namespace lumara {

enum class PageMove { Next, Previous, First, Last };

// What the file commands ask of the window.
class FileCommandHost {
  public:
    virtual ~FileCommandHost() = default;
    virtual void mnuOpenClick() = 0;
    virtual void mnuReloadClick() = 0;
    virtual void mnuExitClick() = 0;
    virtual void mnuUndoClick() = 0;
    virtual void PageCommand(PageMove move) = 0;
};

class FileCommands {
  public:
    explicit FileCommands(FileCommandHost& host) : host_(host) {}
    std::vector<Command> Rows();

  private:
    FileCommandHost& host_;
};

} // namespace lumara
