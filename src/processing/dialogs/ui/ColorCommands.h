#pragma once
// The Colors menu's tone commands: Gamma, Brightness, Contrast, Enhance,
// Parametric EQ, Limit, Map, Negative and Tune > HLS. Each runs the image-operation frame
// around one row of the point-operation table, the same row the filter
// dialog's preview and the batch interpreter run.

#include "AutoCommands.h"
#include "gui/CommandRegistry.h"

#include <string>
#include <vector>

namespace lumara {

class CommandHost;

class ColorCommands {
  public:
    explicit ColorCommands(CommandHost& host) : host_(host), auto_(host) {}
    // The Colors menu and its items (the top-level menu mnuColors included).
    std::vector<Command> Rows();
    // Image › Histogram.
    std::vector<Command> HistogramRows() { return auto_.HistogramRows(); }

    // A command with the filter dialog of that type.
    void RunToneDialogCommand(int type);
    // A command without a dialog: the frame, the row's pass, its line, AutoConvert.
    void RunToneCommand(const std::string& keyword);
    void mnuNegativeClick();

  private:
    CommandHost& host_;
    AutoCommands auto_;
};

} // namespace lumara
