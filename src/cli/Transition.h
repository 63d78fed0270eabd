#pragma once
// `lumara-cli transition`: the frames of a transition effect as PNG files.

#include <string>
#include <vector>

namespace lumara {

// The usage lines of the command, for the program's help.
extern const char* const kTransitionUsage;
// args: what follows "transition" on the command line; returns the exit code.
int cmdTransition(const std::vector<std::string>& args);

} // namespace lumara
