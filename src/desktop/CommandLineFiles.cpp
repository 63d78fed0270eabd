/*
 * Turns the viewer's arguments into paths to open. It returns the joined path when there is one
 * argument or that path exists. Otherwise it parses each argument on its own, and falls back to
 * the joined path when none of those exists.
 */
#include "CommandLineFiles.h"

#include "app/shell/StartupCommandLine.h"

#include <algorithm>
#include <filesystem>

namespace lumara {

std::vector<std::string> CommandLineFiles(const std::vector<std::string>& arguments,
                                          const std::string& workingDirectory) {
    if (arguments.empty()) return {};
    const CommandLineFile joined = ParseCommandLine(arguments, workingDirectory);
    std::error_code ec;
    // A failing existence check fills ec rather than throwing, and then counts as a missing file.
    if (arguments.size() == 1 || std::filesystem::exists(joined.path, ec)) return {joined.path};
    std::vector<std::string> each;
    for (const std::string& a : arguments)
        each.push_back(ParseCommandLine({a}, workingDirectory).path);
    const bool anyExists = std::any_of(each.begin(), each.end(), [](const std::string& p) {
        std::error_code e;
        return std::filesystem::exists(p, e);
    });
    if (!anyExists) return {joined.path};
    return each;
}

} // namespace lumara
