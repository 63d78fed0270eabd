#pragma once
// The window layout's commands: the view modes, Options, the pop-up's bar
// toggles and Help. The window does the work; the group declares the commands.

#include "gui/CommandRegistry.h"

#include <vector>

namespace lumara {

// What the layout commands ask of the window.
class LayoutCommandHost {
  public:
    virtual ~LayoutCommandHost() = default;
    // fromView: called by a view mode or Options, which lay out themselves.
    virtual void mnuMenuBarClick(bool fromView) = 0;
    virtual void mnuToolBarClick(bool fromView) = 0;
    virtual void mnuStatusBarClick(bool fromView) = 0;
    virtual void mnuButtonTextClick(bool fromView) = 0;
    virtual void mnuPathBoxClick(bool fromView) = 0;
    virtual void SetViewMode(int mode) = 0; // 0 Standard, 1 Compact, 2 Minimal
    virtual void mnuOptionsClick() = 0;
};

class LayoutCommands {
  public:
    explicit LayoutCommands(LayoutCommandHost& host) : host_(host) {}
    std::vector<Command> Rows();

  private:
    LayoutCommandHost& host_;
};

} // namespace lumara
