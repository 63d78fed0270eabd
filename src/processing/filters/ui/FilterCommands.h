#pragma once
// The Image menu's Smooth, Descreen and Sharpen commands. Each runs the
// image-operation frame around one row of the operation table, the same row
// the filter dialog's preview and the batch interpreter run.

#include "gui/CommandRegistry.h"

#include <map>
#include <string>
#include <vector>

namespace lumara {

class CommandHost;

class FilterCommands {
  public:
    explicit FilterCommands(CommandHost& host) : host_(host) {}
    // The three submenus of the Image menu and their items.
    std::vector<Command> Rows();

    // A filter with its dialog of that type (one or two sliders).
    void RunFilterDialogCommand(int type);
    // Descreen Light, Medium, Strong, High res: no dialog, no question.
    void Descreen(const std::string& keyword);
    // Enrich and DeLace: a filter on an enlarged copy.
    void mnuDelace1Click(const std::string& keyword);

    // Where each dialog's slider 1 starts (the menu item's remembered
    // position), and slider 2 of Clean and Unsharp mask.
    int RememberedPosition(int type) const;
    int RememberedStrength(int type) const;

  private:
    // The frame and the row's pass; false when the command stopped or failed.
    bool RunWithoutDialog(const std::string& keyword);

    CommandHost& host_;
    std::map<int, int> positions_;
    std::map<int, int> strengths_;
};

} // namespace lumara
