#pragma once
// The view commands: Zoom to, Zoom + and -, Fit to window, Fit to 1:n,
// Adjust window, Full screen and the hand tool, with their tool buttons.
// The window does the work; the group declares the commands.

#include "gui/CommandRegistry.h"

#include <vector>

namespace lumara {

// What the view commands ask of the window.
class ViewCommandHost {
  public:
    virtual ~ViewCommandHost() = default;
    virtual void mnuZoomInClick() = 0;
    virtual void mnuZoomOutClick() = 0;
    virtual void mnuZoomToClick() = 0;
    virtual void mnuFitToWindowClick() = 0;
    virtual void mnuFitToClick(int n) = 0; // Fit to 1:n
    // keepPlace: the window stays where it is (Shift).
    virtual void mnuAdjustWindowClick(bool keepPlace) = 0;
    virtual void mnuFullScreenClick() = 0;
    virtual void mnuHandToolClick() = 0;
};

class ViewCommands {
  public:
    explicit ViewCommands(ViewCommandHost& host) : host_(host) {}
    std::vector<Command> Rows();

  private:
    ViewCommandHost& host_;
};

} // namespace lumara
