#pragma once

#include <string>
#include <vector>

namespace lumara {

// `reduce IN OUT COLOURS [CODE]`; the exit status.
int cmdReduce(const std::vector<std::string>& args);

} // namespace lumara
