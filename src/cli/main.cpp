// lumara-cli: Lumara's image commands without a display.
#include "CliArguments.h"
#include "CliShared.h"
#include "Reduce.h"
#include "Run.h"
#include "batch/engine/BatchRun.h"
#include "batch/language/BatchKeywords.h"
#include "cli/Transition.h"
#include "codecs/imglib/ImgLib.h"
#include "codecs/model/Stream.h"
#include "codecs/model/Version.h"
#include "document/Document.h"
#include "document/FileTypes.h"
#include "document/ImageWriter.h"
#include "document/Loader.h"
#include "document/SaveAs.h"
#include "processing/auto/Statistics.h"
#include "processing/operations/Operations.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

// "or N: 1 bmp, 2 pcx, ...)" from the Save As types, wrapped under the
// command descriptions.
std::string saveTypeList() {
    // The indent of 35 blanks lines the list up with the description column of the command lines
    // around it.
    const std::string indent(35, ' ');
    std::string text = indent + "or N:";
    size_t lineStart = 0;
    const auto entries = SaveAsEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        // Each item is "index cliName" followed by a comma, and the last one by ")", which closes
        // the parenthesis opened in the convert description just above it.
        const std::string item = std::to_string(entries[i]->index) + " " + entries[i]->cliName +
                                 (i + 1 < entries.size() ? "," : ")");
        // text.size() - lineStart is the length of the current line, so a new line starts when one
        // blank plus the item would pass 88 columns. A continuation line starts with 34 blanks
        // because the blank put before each item brings the item back to column 35.
        if (text.size() - lineStart + 1 + item.size() > 88) {
            text += "\n";
            lineStart = text.size();
            text += indent.substr(1);
        }
        text += " " + item;
    }
    return text + "\n";
}

// The lambda runs once, during static initialisation. It keeps the text in a function-local static
// string, so the pointer it returns stays valid for the whole run.
const char* kUsage = [] {
    static const std::string text =
        "Usage: lumara-cli COMMAND [ARGS...]\n"
        "\n"
        "Commands:\n"
        "  info FILE...                     size, depth, pages and type of each file\n"
        "  convert IN OUT [--type N] [--quality Q] [--progressive]\n"
        "                                   read IN and write OUT (type from OUT's extension,\n" +
        saveTypeList() +
        "  apply IN OUT [--second FILE] LINE...\n"
        "                                   perform batch lines (e.g. GAMMA=120,110,100) on IN,\n"
        "                                   then write OUT as convert does; a line with an\n"
        "                                   unknown keyword or a bad value refuses the command;\n"
        "                                   FILE is the second picture the Compute lines\n"
        "                                   (AVERAGE, MULTIPLY, MASK_...) combine IN with\n"
        "  run SCRIPT.bip IN... -o DIR [--to TYPE] [-j N]\n"
        "                                   perform the script on each input and write the\n"
        "                                   results into DIR (TYPE: a number, a name from\n"
        "                                   the list above, an extension or a type name);\n"
        "                                   SAVE=suffix lines write the picture as it is there\n"
        "                                   into DIR too, named after the input plus suffix;\n"
        "                                   no output replaces an input, and two inputs that\n"
        "                                   would give the same output name refuse the run;\n"
        "                                   -j N workers only for scripts without NEXT,\n"
        "                                   PREVIOUS, SAVE, PROMPT_... and backup lines; a\n"
        "                                   script with NEXT or PREVIOUS walks the inputs in\n"
        "                                   order from the first, as the viewer walks its\n"
        "                                   list, performed again while it moves on, and\n"
        "                                   only its SAVE lines write\n"
        "  stats FILE... [--saturation]     mean and deviation of red, green, blue and luma\n"
        "                                   (and saturation), and each one's lowest and highest\n"
        "                                   level, as the automatic corrections measure them\n"
        "  reduce IN OUT COLOURS [CODE]     reduce IN to at most COLOURS colours (2..256) by\n"
        "                                   the method CODE (default 68: median cut with\n"
        "                                   Floyd-Steinberg) and write OUT as a palette image\n"
        "  list                             every batch keyword with its arguments, their\n"
        "                                   ranges and defaults\n" +
        std::string(kTransitionUsage) +
        "\n"
        "Options:\n"
        "  -h, --help   show this help and exit\n"
        "  --version    show the version and exit\n"
        "  -q, --quiet  print nothing but errors (no progress, no summary)\n"
        "  --           end of the options: later arguments are files or lines\n";
    return text.c_str();
}();

// `--second FILE` taken out of args; empty on success, else the message.
std::string takeSecondOption(std::vector<std::string>& args, std::string& path) {
    // Every "--second FILE" pair is removed from args. After an erase, --i together with the
    // loop's ++i examines the element that moved into position i. This also holds at i == 0,
    // because unsigned wrap-around is well defined.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--second") continue;
        // "--second" given as the last argument has no file after it.
        if (i + 1 >= args.size()) return "--second needs a file";
        // The second occurrence is caught because path was filled by the first. The caller must
        // pass path empty.
        if (!path.empty()) return "--second given twice";
        path = args[i + 1];
        args.erase(args.begin() + std::ptrdiff_t(i), args.begin() + std::ptrdiff_t(i) + 2);
        --i;
    }
    return {};
}

// Reads path as doc's second picture (DuplicateBitmap), at 24 bits as
// Duplicate leaves it; empty on success, else the reason naming the file.
std::string loadSecond(Document& doc, const std::string& path) {
    // The file is loaded into a separate Document and only its surface is moved over, so the
    // loaded file's state never replaces doc's own.
    Document other;
    TLoader loader(other);
    if (std::string e = loadInto(other, loader, path); !e.empty()) return e;
    other.Ensure24();
    doc.DuplicateBitmap = std::move(other.surface);
    doc.DuplicateBitmap.handleType = HandleType::DIB;
    return {};
}

const char* typeName(const std::string& ext) {
    const FileType* type = FindFileType(ext);
    return type ? type->name.c_str() : "unknown";
}

// Each file is probed on its own, and a failure is reported before the loop moves on. The exit
// code is 2 when no file is given, 1 when any file failed and 0 otherwise.
int cmdInfo(const std::vector<std::string>& files) {
    if (files.empty()) {
        std::fprintf(stderr, "lumara-cli info: no file given\n");
        return 2;
    }
    int failed = 0;
    for (const std::string& f : files) {
        Document doc;
        TLoader loader(doc);
        // OpenByType takes no path, so the file it opens is the one named in the document state
        // here.
        doc.state.PreviousFile = doc.state.CurrentFile = f;
        std::error_code ec;
        // Paths that are not regular files, such as directories or missing paths, are never opened
        // and count as prUnknown. The error_code keeps the filesystem query from throwing.
        const int probe =
            fs::is_regular_file(f, ec) ? loader.OpenByType(LoadSettings{}) : prUnknown;
        if (probe != prImage) {
            std::string reason = loader.LastError();
            // A missing file overrides whatever the loader reported. An empty reason gets the
            // generic message on the next line.
            if (!fs::exists(f, ec)) reason = f + ": No such file";
            if (reason.empty()) reason = f + ": not an image Lumara reads";
            errorLine(reason);
            ++failed;
            continue;
        }
        // One line per file: name, WIDTHxHEIGHT, bits per pixel, page count and the type name
        // found for the current extension.
        std::printf("%s %dx%d %d %d %s\n", f.c_str(), doc.state.ImageWidth, doc.state.ImageHeight,
                    doc.state.ImageBitsPerPixel, doc.state.PageCount,
                    typeName(doc.state.CurrentExt));
    }
    return failed ? 1 : 0;
}

// Parses --type/--quality/--progressive from args (removing them); empty on
// success, else the message.
std::string parseWriteOptions(std::vector<std::string>& args, WriteArgs& w) {
    // Arguments that are not options are kept in their order in rest. args is replaced only when
    // every option parsed.
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The next argument must be a whole base-10 number within lo..hi, and i then skips past
        // it. An empty value parses as 0 and fails, since every lo used here is 1. An overflowing
        // value comes back as LONG_MAX and fails the upper bound.
        auto number = [&](int lo, int hi, int& out) -> std::string {
            if (i + 1 >= args.size()) return a + " needs a value";
            char* end = nullptr;
            const long v = std::strtol(args[i + 1].c_str(), &end, 10);
            if (*end != 0 || v < lo || v > hi)
                return a + " takes a number from " + std::to_string(lo) + " to " +
                       std::to_string(hi);
            out = int(v);
            ++i;
            return {};
        };
        if (a == "--type") {
            // The range is 1 to the number of Save As entries; with 12 entries, "--type 13" is
            // refused. w.type is left at 0 when no --type is given, which is what the save type
            // choice in cmdConvert tests.
            if (auto e = number(1, int(SaveAsEntries().size()), w.type); !e.empty()) return e;
        } else if (a == "--quality") {
            if (auto e = number(1, 100, w.save.CompressQuality); !e.empty()) return e;
        } else if (a == "--progressive") {
            w.save.Progressive = true;
        } else {
            rest.push_back(a);
        }
    }
    args = rest;
    return {};
}

// The lines of `apply` must all be performable: the first that is not is
// reported by its number and refuses the command before anything is written.
bool checkLines(const std::vector<std::string>& lines, const std::string& where) {
    // A single parser checks the lines in order. Every line that is neither performed nor empty is
    // reported with its 1-based number, as "command line:3: reason: LINE".
    BatchLineParser parser;
    bool ok = true;
    for (size_t n = 0; n < lines.size(); ++n) {
        const LineOutcome r = CheckBatchLine(lines[n], parser);
        if (r == LineOutcome::Performed || r == LineOutcome::Empty) continue;
        errorLine(where + ":" + std::to_string(n + 1) + ": " + LineOutcomeText(r) + ": " +
                  lines[n]);
        ok = false;
    }
    return ok;
}

// `list`: every keyword of the batch language with what its line carries.
// The statistics the automatic corrections rest on, one block per file.
int cmdStats(std::vector<std::string> files) {
    // The saturation costs a conversion per pixel; only on request.
    const auto flag = std::find(files.begin(), files.end(), "--saturation");
    // Only the first "--saturation" is removed. Any other copy stays in files and is treated as a
    // file name.
    const bool withSaturation = flag != files.end();
    if (withSaturation) files.erase(flag);
    if (files.empty()) {
        std::fprintf(stderr, "lumara-cli stats: no file given\n");
        return 2;
    }
    int failed = 0;
    for (const std::string& f : files) {
        Document doc;
        TLoader loader(doc);
        const std::string error = loadInto(doc, loader, f);
        if (!error.empty()) {
            errorLine(error);
            ++failed;
            continue;
        }
        // Every picture is converted to 24 bits before it is measured, whatever its depth on disk.
        doc.Ensure24();
        Histograms& h = doc.histograms;
        DoCalcHistogram(doc.surface, h, withSaturation, true);
        // %.0Lf requires Stats.N to be a long double; it is the pixel count with no decimals.
        std::printf("%s: %dx%d, %.0Lf pixels\n", f.c_str(), doc.surface.Width(),
                    doc.surface.Height(), h.Stats.N);
        const struct {
            const char* name;
            int channel;
            const HistogramArray* counts;
        } rows[] = {{"red", StatRed, &h.HistRed},
                    {"green", StatGreen, &h.HistGreen},
                    {"blue", StatBlue, &h.HistBlue},
                    {"luma", StatLightness, &h.HistLuma},
                    {"saturation", StatSaturation, &h.HistSat}};
        std::printf("  %-10s %10s %10s %5s %5s\n", "channel", "mean", "deviation", "min", "max");
        for (const auto& row : rows) {
            // The saturation row is skipped when it was not asked for and so not measured.
            if (row.channel == StatSaturation && !withSaturation) continue;
            const LevelSpread s = ChannelSpread(h.Stats, row.channel);
            // min and max are the first and last non-zero histogram bins. For counts only at
            // levels 12 and 240 they print 12 and 240. An empty histogram prints 255 and 0.
            int lo = 0, hi = 255;
            while (lo < 255 && (*row.counts)[size_t(lo)] == 0)
                ++lo;
            while (hi > 0 && (*row.counts)[size_t(hi)] == 0)
                --hi;
            std::printf("  %-10s %10.4f %10.4f %5d %5d\n", row.name, s.mean, s.deviation, lo, hi);
        }
    }
    return failed ? 1 : 0;
}

// Each keyword gets one line: the keyword, its text argument if it has one, then each parameter of
// its operation as "name min..max default initial", joined by commas.
int cmdList() {
    for (const BatchKeyword& k : BatchKeywords()) {
        std::string line(k.keyword);
        if (!k.textArgument.empty()) line += "  " + std::string(k.textArgument);
        if (k.operation) {
            for (int i = 0; i < k.operation->paramCount; ++i) {
                const OperationArgument& a = k.operation->params[size_t(i)];
                line += (i == 0 ? "  " : ", ") + std::string(a.name) + " " +
                        std::to_string(a.batchMin) + ".." + std::to_string(a.batchMax) +
                        " default " + std::to_string(a.initial);
            }
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

// convert and apply share this code; withLines selects apply, which adds batch lines and --second.
int cmdConvert(std::vector<std::string> args, bool withLines) {
    std::string second;
    // For convert, "--second" is not taken out. It then stays among the arguments and fails the
    // count check below.
    if (auto e = withLines ? takeSecondOption(args, second) : std::string(); !e.empty()) {
        std::fprintf(stderr, "lumara-cli: %s\n", e.c_str());
        return 2;
    }
    WriteArgs w;
    if (auto e = parseWriteOptions(args, w); !e.empty()) {
        std::fprintf(stderr, "lumara-cli: %s\n", e.c_str());
        return 2;
    }
    // apply needs at least IN and OUT, and everything after them counts as lines. convert needs
    // exactly IN and OUT.
    if (args.size() < 2 || (!withLines && args.size() != 2)) {
        std::fprintf(stderr, "lumara-cli: %s needs IN and OUT%s\n", withLines ? "apply" : "convert",
                     withLines ? " and batch lines" : "");
        return 2;
    }
    // For convert the range starts at end(), so lines is empty.
    const std::vector<std::string> lines(args.begin() + (withLines ? 2 : args.size()), args.end());
    // Lines are checked before anything is loaded, so a bad line refuses the command with nothing
    // read or written.
    if (!checkLines(lines, "command line")) return 2;
    Document doc;
    TLoader loader(doc);
    if (auto e = loadInto(doc, loader, args[0]); !e.empty()) {
        errorLine(e);
        return 1;
    }
    if (auto e = second.empty() ? std::string() : loadSecond(doc, second); !e.empty()) {
        errorLine(e);
        return 1;
    }
    // The target takes its folder and final name from OUT and its stem from IN. The type comes
    // from --type or, failing that, from OUT's extension.
    SaveTarget target;
    target.folder = fs::path(args[1]).parent_path();
    target.stem = fs::path(args[0]).stem().string();
    target.type = w.type ? w.type : SaveTypeForExtension(args[1]);
    target.finalName = fs::path(args[1]).filename().string();
    target.input = args[0];
    CliHost host;
    host.doc = &doc;
    host.loader = &loader;
    host.target = &target;
    // When performing a line fails, the command returns 1 and OUT is not written.
    if (!lines.empty() && !performLines(doc, host, lines, "command line", false)) return 1;
    if (auto e = writeOut(doc, args[1], w, args[0]); !e.empty()) {
        errorLine(e);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // argv[0], the program name, is left out of the parsed arguments.
    const CliArguments cli = ParseCliArguments(std::vector<std::string>(argv + 1, argv + argc));
    switch (cli.action) {
    case CliAction::Help:
        std::fputs(kUsage, stdout);
        return 0;
    case CliAction::Version:
        std::printf("%s\n", kVersionText);
        return 0;
    case CliAction::UsageError:
        // A usage error without a message prints the whole usage to stderr.
        if (cli.error.empty())
            std::fputs(kUsage, stderr);
        else
            std::fprintf(stderr, "lumara-cli: %s; see lumara-cli --help\n", cli.error.c_str());
        return 2;
    case CliAction::Run:
        break;
    }
    const std::string& cmd = cli.command;
    const std::vector<std::string>& args = cli.arguments;
    // The image library is initialised before any command runs, list included.
    ImgInit();
    if (cmd == "list") return cmdList();
    if (cmd == "info") return cmdInfo(args);
    if (cmd == "convert") return cmdConvert(args, false);
    if (cmd == "apply") return cmdConvert(args, true);
    if (cmd == "run") return cmdRun(args);
    if (cmd == "transition") return cmdTransition(args);
    if (cmd == "stats") return cmdStats(args);
    if (cmd == "reduce") return cmdReduce(args);
    // An unknown command prints its name and then the full usage to stderr, with exit code 2.
    std::fprintf(stderr, "lumara-cli: unknown command '%s'\n\n%s", cmd.c_str(), kUsage);
    return 2;
}
