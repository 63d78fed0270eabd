/*
 * Sorts the command-line words into a command, the options that command accepts with their values,
 * and the remaining arguments, as the command table allows. Help, version and quiet are accepted
 * with every command; any other option must belong to the command seen so far. The result's action
 * follows a fixed precedence: help, then version, then an error, then running. Quiet lives in a
 * file-level flag that CliQuiet and CliShowsProgress read after parsing.
 */
#include "CliArguments.h"

#include <string_view>
#include <unistd.h>

namespace lumara {

namespace {

// Reset at the start of each parse, so an earlier call's -q does not carry over.
bool gQuiet = false;

struct OptionSpec {
    std::string_view name;
    bool takesValue;
};

struct CommandSpec {
    std::string_view command;
    std::vector<OptionSpec> options;
};

// The options each command reads; a new option of a command goes here too.
const std::vector<CommandSpec>& commandSpecs() {
    // apply below takes these write options plus --second.
    static const std::vector<OptionSpec> writeOptions = {
        {"--type", true}, {"--quality", true}, {"--progressive", false}};
    static const std::vector<CommandSpec> specs = {
        {"info", {}},
        {"list", {}},
        {"convert", writeOptions},
        {"apply",
         [] {
             std::vector<OptionSpec> o = writeOptions;
             o.push_back({"--second", true});
             return o;
         }()},
        {"run", {{"-o", true}, {"--to", true}, {"-j", true}}},
        {"stats", {{"--saturation", false}}},
        {"transition",
         {{"-o", true},
          {"--frames", true},
          {"--size", true},
          {"--speed", true},
          {"--seed", true},
          {"--sheet", false}}},
    };
    return specs;
}

const CommandSpec* findCommand(const std::string& name) {
    for (const CommandSpec& c : commandSpecs())
        if (c.command == name) return &c;
    return nullptr;
}

bool isOption(const std::string& a) {
    // A lone "-" is not an option, so it becomes the command or an argument.
    return a.size() > 1 && a[0] == '-';
}

} // namespace

CliArguments ParseCliArguments(const std::vector<std::string>& arguments) {
    CliArguments result;
    gQuiet = false;
    if (arguments.empty()) return result; // the usage, on standard error
    bool help = false, version = false, optionsEnded = false;
    std::string unknown;
    const CommandSpec* spec = nullptr;
    // The first word that is not an option is the command; options are looked up in that command's
    // list, so an option written before the command has none to match and counts as unknown.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (optionsEnded || !isOption(a)) {
            if (result.command.empty() && !optionsEnded) {
                result.command = a;
                spec = findCommand(a);
            } else {
                // After "--", dash words get "./" so they read as paths: "-in.jpg" becomes
                // "./-in.jpg"; a word there never becomes the command.
                result.arguments.push_back(optionsEnded && isOption(a) ? "./" + a : a);
            }
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version") {
            version = true;
        } else if (a == "--quiet" || a == "-q") {
            gQuiet = true;
        } else if (const OptionSpec* o = [&]() -> const OptionSpec* {
                       if (!spec) return nullptr;
                       for (const OptionSpec& s : spec->options)
                           if (s.name == a) return &s;
                       return nullptr;
                   }()) {
            result.arguments.push_back(a);
            // A value may begin with a dash ("-o -out"); a missing one is the
            // command's to report.
            if (o->takesValue && i + 1 < arguments.size())
                result.arguments.push_back(arguments[++i]);
        } else if (unknown.empty()) {
            // Only the first unknown option is kept for the message.
            unknown = a;
        }
    }
    if (help) {
        result.action = CliAction::Help;
    } else if (version) {
        result.action = CliAction::Version;
    } else if (!unknown.empty() && (spec || result.command.empty())) {
        // An unknown command is reported as such instead.
        result.error = "unknown option '" + unknown + "'" +
                       (spec ? " for " + std::string(spec->command) : std::string());
    } else if (result.command.empty()) {
        result.error = "no command given";
    } else {
        result.action = CliAction::Run;
    }
    return result;
}

bool CliQuiet() {
    return gQuiet;
}

bool CliShowsProgress() {
    // Progress shows only when not quiet and standard error (descriptor 2) is a terminal.
    return !gQuiet && isatty(2);
}

} // namespace lumara
