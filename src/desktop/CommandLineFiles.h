#pragma once
// The files named on the viewer's command line. The arguments joined with
// blanks are one path when that file exists, so an unquoted name with blanks
// still opens; a file manager passes each file as an argument of its own.

#include <string>
#include <vector>

namespace lumara {

// Absolute paths, the first being the one to open; empty without arguments.
// Joined: when the joined path exists, or when no argument on its own names
// an existing file (the open then reports the joined path as missing).
std::vector<std::string> CommandLineFiles(const std::vector<std::string>& arguments,
                                          const std::string& workingDirectory);

} // namespace lumara
