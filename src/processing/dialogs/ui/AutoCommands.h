#pragma once
// The corrections that measure the picture first: Colors › Tune (the
// automatic corrections), Brightness › Balance with its colour pick,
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

    // The handler of a Colors menu row with this dialog type or keyword, or
    // an empty function when the row is not one of these commands.
    std::function<void()> Handler(int type, const std::string& keyword);
    // Image › Histogram (Ctrl+H); also registers the histogram window.
    std::vector<Command> HistogramRows();

    // A Tune command: the frame, the row's measurement and pass, its line
    // after the work succeeded and outside a batch run, AutoConvert where the
    // command offers it.
    void RunTuneCommand(const std::string& keyword);
    void mnuWhiteBalance1Click(); // Balance
    void mnuDefog1Click();
    void mnuHistogram1Click();

  private:
    CommandHost& host_;
    // Balance's last slider position and DeFog's last two, offered again next time.
    int balanceTag_ = 0;
    int defogTag_ = 255;
    int defogStrength_ = 64;
};

} // namespace lumara
