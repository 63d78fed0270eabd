/*
 * Finds the golden cases under a root folder and runs the command-line tool on one of them. All
 * makes a Case of each subfolder, with fixed names for the script and the expected picture, and
 * sorts the cases by name. RunCli turns a Case into one shell command and returns its exit status.
 */
#pragma once
// The golden cases of the run engine, as the tests read them.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace lumara::batch_cases {

// input stays empty when the folder has neither input.png nor input.bmp.
struct Case {
    std::string name;
    std::filesystem::path script;
    std::filesystem::path input;
    std::filesystem::path expected;
};

inline std::vector<Case> All(const std::filesystem::path& root) {
    std::vector<Case> cases;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (!entry.is_directory()) continue;
        Case c;
        c.name = entry.path().filename().string();
        c.script = entry.path() / "script.bip";
        c.expected = entry.path() / "expected.png";
        // Both names are checked in turn, so when both exist input.bmp wins.
        for (const char* name : {"input.png", "input.bmp"})
            if (std::filesystem::exists(entry.path() / name)) c.input = entry.path() / name;
        cases.push_back(c);
    }
    // Sorted by folder name, since directory_iterator gives no fixed order.
    std::sort(cases.begin(), cases.end(),
              [](const Case& a, const Case& b) { return a.name < b.name; });
    return cases;
}

// `lumara-cli run` on the case into folder out; the exit status.
inline int RunCli(const std::string& cli, const Case& c, const std::filesystem::path& out) {
    // Each path is put inside single quotes for the shell, and error output is discarded.
    const std::string cmd = cli + " -q run '" + c.script.string() + "' '" + c.input.string() +
                            "' -o '" + out.string() + "' --to png 2>/dev/null";
    const int status = std::system(cmd.c_str());
    // -1 when the tool did not exit normally, for example when a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace lumara::batch_cases
