#pragma once

#include <string>
#include <vector>

namespace lumara {

// `run SCRIPT.bip IN... -o DIR [--to TYPE] [-j N]`; the exit status.
int cmdRun(std::vector<std::string> args);

} // namespace lumara
