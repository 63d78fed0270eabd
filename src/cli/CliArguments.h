#pragma once
// lumara-cli's command line, read the way Linux tools read theirs: --help
// and --version anywhere before "--", --quiet, unknown options refused as
// usage errors, and "--" ending the options.

#include <string>
#include <vector>

namespace lumara {

enum class CliAction {
    Run,        // perform `command` with `arguments`
    Help,       // print the usage on standard output, exit 0
    Version,    // print the version, exit 0
    UsageError, // print `error` (or the usage when it is empty) on standard error, exit 2
};

struct CliArguments {
    CliAction action = CliAction::UsageError;
    std::string command;
    // The command's own arguments, its options kept for it to read. "--" is
    // gone; an operand after it that begins with a dash is given as "./-name",
    // the same file, so that the command cannot take it for an option.
    std::vector<std::string> arguments;
    std::string error;
};

// arguments: argv without the program name.
CliArguments ParseCliArguments(const std::vector<std::string>& arguments);

// Set by --quiet: nothing but errors is printed.
bool CliQuiet();
// Progress goes to standard error only when it is a terminal and not quiet.
bool CliShowsProgress();

} // namespace lumara
