#pragma once
// The corrections that measure the picture first (the Tune commands run as
// ColorCommands' commands without a dialog): Brightness › Balance with its colour pick,
// Contrast › DeFog, and Image › Histogram. The Colors menu's table
// (ColorCommands) names them; the Map dialogs run as its other dialog types.

#include "gui/CommandRegistry.h"

#include <functional>
#include <string>
#include <vector>

namespace lumara {

class CommandHost;

class AutoCommands {
  public:
    explicit AutoCommands(CommandHost& host) : host_(host) {}

    // The handler of a Colors menu row with this dialog type, or an empty
    // function when the row is not one of these commands.
    std::function<void()> Handler(int type);
    // The Tune commands that end without the offer to go back to 256 colours.
    static bool OffersAutoConvert(const std::string& keyword);
    // Image › Histogram (Ctrl+H); also registers the histogram window.
    std::vector<Command> HistogramRows();

    void mnuWhiteBalance1Click(); // Balance
    void mnuDefog1Click();
    void mnuHistogram1Click();

  private:
    // The frame around a dialog whose slider 1 starts at (and remembers)
    // slider1: the dialog, Cancel's Undo, the work, AutoConvert. False when
    // the command ended before its work.
    bool RunDialog(int type, int& slider1);

    CommandHost& host_;
    // Balance's last slider position and DeFog's last two, offered again next time.
    int balanceTag_ = 0;
    int defogTag_ = 255;
    int defogStrength_ = 64;
};

} // namespace lumara
