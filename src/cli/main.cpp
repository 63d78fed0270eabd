// lumara-cli: Lumara's image commands without a display.
#include "CliArguments.h"
#include "Reduce.h"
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
    const std::string indent(35, ' ');
    std::string text = indent + "or N:";
    size_t lineStart = 0;
    const auto entries = SaveAsEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string item = std::to_string(entries[i]->index) + " " + entries[i]->cliName +
                                 (i + 1 < entries.size() ? "," : ")");
        if (text.size() - lineStart + 1 + item.size() > 88) {
            text += "\n";
            lineStart = text.size();
            text += indent.substr(1);
        }
        text += " " + item;
    }
    return text + "\n";
}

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
        "                                   into DIR too, named after the input plus suffix\n"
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

std::mutex gOutput;

void errorLine(const std::string& text) {
    std::lock_guard<std::mutex> lock(gOutput);
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Reads path through the program's loading route into doc; empty on success,
// else the reason (naming the file).
std::string loadInto(Document& doc, TLoader& loader, const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return path + ": No such file";
    if (fs::is_directory(path, ec)) return path + ": Is a folder";
    doc.state.PreviousFile = doc.state.CurrentFile = path;
    LoadSettings settings;
    settings.AutoReduce = false;
    settings.FastRefresh = false;
    settings.BackColor = 0xFFFFFF;
    const int probe = loader.OpenByType(settings);
    if (probe < 0 || probe == prMedia) {
        std::string reason = loader.LastError();
        return reason.empty() ? path + ": not an image Lumara reads" : reason;
    }
    if (!loader.Decode(settings)) return loader.LastError();
    doc.state.CurrentFile = path;
    return {};
}

// `--second FILE` taken out of args; empty on success, else the message.
std::string takeSecondOption(std::vector<std::string>& args, std::string& path) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--second") continue;
        if (i + 1 >= args.size()) return "--second needs a file";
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

int cmdInfo(const std::vector<std::string>& files) {
    if (files.empty()) {
        std::fprintf(stderr, "lumara-cli info: no file given\n");
        return 2;
    }
    int failed = 0;
    for (const std::string& f : files) {
        Document doc;
        TLoader loader(doc);
        doc.state.PreviousFile = doc.state.CurrentFile = f;
        std::error_code ec;
        const int probe =
            fs::is_regular_file(f, ec) ? loader.OpenByType(LoadSettings{}) : prUnknown;
        if (probe != prImage) {
            std::string reason = loader.LastError();
            if (!fs::exists(f, ec)) reason = f + ": No such file";
            if (reason.empty()) reason = f + ": not an image Lumara reads";
            errorLine(reason);
            ++failed;
            continue;
        }
        std::printf("%s %dx%d %d %d %s\n", f.c_str(), doc.state.ImageWidth, doc.state.ImageHeight,
                    doc.state.ImageBitsPerPixel, doc.state.PageCount,
                    typeName(doc.state.CurrentExt));
    }
    return failed ? 1 : 0;
}

struct WriteArgs {
    int type = 0;
    SaveOptions save;
};

// Parses --type/--quality/--progressive from args (removing them); empty on
// success, else the message.
std::string parseWriteOptions(std::vector<std::string>& args, WriteArgs& w) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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

// Writes doc's picture to out through Save As's writer (a JPEG from a JPEG
// keeps its camera data); never over the file the picture came from. Empty on
// success, else the message.
std::string writeOut(Document& doc, const std::string& out, const WriteArgs& w,
                     const std::string& source) {
    int type = w.type ? w.type : SaveTypeForExtension(out);
    if (type == 0) return out + ": unknown output type (use an extension such as .png, or --type)";
    if (SameFile(out, source)) return out + ": refusing to replace the input file";
    SaveRequest request;
    request.path = out;
    request.type = type;
    request.options = w.save;
    const SaveResult r = SaveDocumentAs(doc, request);
    if (r.status == SaveStatus::NoSpace)
        return out + ": not enough free space (" + std::to_string(r.needed / 1024) +
               " Kb needed, " + std::to_string(r.free / 1024) + " Kb free)";
    return r.ok() ? std::string() : r.reason;
}

bool endsWithNoCase(const std::string& text, const std::string& tail) {
    if (tail.size() > text.size()) return false;
    return std::equal(tail.rbegin(), tail.rend(), text.rbegin(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) ==
               std::toupper(static_cast<unsigned char>(b));
    });
}

// Where SAVE lines write: beside the command's own output, in its type,
// named after the input's base name and the line's suffix.
struct SaveTarget {
    fs::path folder;
    std::string stem;      // the input's name without folder and extension
    int type = 0;          // the output type
    std::string finalName; // the command's own output, never overwritten by a SAVE
    fs::path input;        // never overwritten either
};

// SAVE's file name: base name + suffix, with the type's extension unless the
// suffix already ends in it; a name this input has already been given (or the
// final output's) gets "-1", "-2", ... before the extension. Empty with reason
// set when the suffix cannot be used.
std::string saveName(const SaveTarget& target, const std::string& suffix,
                     const std::vector<std::string>& taken, std::string& reason) {
    reason = SaveSuffixProblem(suffix);
    if (!reason.empty()) return {};
    const std::string ext = std::string(".") + SaveTypeExtension(target.type);
    std::string base = target.stem + suffix;
    if (endsWithNoCase(base, ext)) base.resize(base.size() - ext.size());
    const auto used = [&](const std::string& name) {
        std::error_code ec;
        return name == target.finalName ||
               std::find(taken.begin(), taken.end(), name) != taken.end() ||
               fs::equivalent(target.folder / name, target.input, ec);
    };
    if (!used(base + ext)) return base + ext;
    for (int n = 1; n <= 999; ++n) {
        const std::string name = base + "-" + std::to_string(n) + ext;
        if (!used(name)) return name;
    }
    reason = "no free name for " + base + ext;
    return {};
}

struct CliHost : BatchHost {
    Document* doc = nullptr;
    const SaveTarget* target = nullptr;
    std::vector<std::string> written; // names SAVE lines wrote for this input
    std::string error;                // why the last SAVE failed

    bool Save(const std::string& suffix) override {
        std::string reason;
        const std::string name = saveName(*target, suffix, written, reason);
        if (name.empty()) {
            error = "SAVE: " + reason;
            return false;
        }
        WriteArgs w;
        w.type = target->type;
        if (std::string e =
                writeOut(*doc, (target->folder / name).string(), w, target->input.string());
            !e.empty()) {
            error = "SAVE: " + e;
            return false;
        }
        written.push_back(name);
        return true;
    }
};

// Which script lines have been reported in this run, shared by the workers:
// the first worker to meet a bad line reports it, the others stay quiet.
class ReportedLines {
  public:
    explicit ReportedLines(size_t count) : reported_(count, false) {}
    bool First(size_t index) {
        std::lock_guard<std::mutex> lock(lock_);
        if (reported_[index]) return false;
        reported_[index] = true;
        return true;
    }

  private:
    std::mutex lock_;
    std::vector<bool> reported_;
};

const char* outcomeText(LineOutcome r) {
    switch (r) {
    case LineOutcome::Unknown:
        return "unknown keyword";
    case LineOutcome::InvalidField:
        return "a field is not an integer";
    case LineOutcome::OutOfRange:
        return "value out of range";
    case LineOutcome::Performed:
    case LineOutcome::Empty:
    case LineOutcome::Failed: // reported with its own reason
        break;
    }
    return "";
}

// Performs lines on doc; reports unknown and invalid lines (once per run
// when reported is given), failed SAVE lines and lines whose work failed.
// Returns false when a SAVE line or a line's work failed.
bool performLines(Document& doc, const std::vector<std::string>& lines, const std::string& where,
                  ReportedLines* reported, const SaveTarget& target) {
    CliHost host;
    host.doc = &doc;
    host.target = &target;
    BatchContext ctx{doc, host};
    bool saved = true;
    PerformBatchScript(lines, ctx, [&](int n, const std::string& line, LineOutcome r) {
        if (!host.error.empty()) {
            errorLine(where + ":" + std::to_string(n) + ": " + host.error);
            host.error.clear();
            saved = false;
        }
        if (r == LineOutcome::Performed || r == LineOutcome::Empty) return;
        if (r == LineOutcome::Failed) {
            // The line changed nothing; the result would not be what was asked.
            errorLine(where + ":" + std::to_string(n) + ": " + ctx.failure);
            saved = false;
            return;
        }
        if (reported && !reported->First(size_t(n - 1))) return;
        const char* then = r == LineOutcome::OutOfRange ? ", line does nothing" : ", line ignored";
        errorLine(where + ":" + std::to_string(n) + ": " + outcomeText(r) + then + ": " + line);
    });
    return saved;
}

// The lines of `apply` must all be performable: the first that is not is
// reported by its number and refuses the command before anything is written.
bool checkLines(const std::vector<std::string>& lines, const std::string& where) {
    BatchLineParser parser;
    bool ok = true;
    for (size_t n = 0; n < lines.size(); ++n) {
        const LineOutcome r = CheckBatchLine(lines[n], parser);
        if (r == LineOutcome::Performed || r == LineOutcome::Empty) continue;
        errorLine(where + ":" + std::to_string(n + 1) + ": " + outcomeText(r) + ": " + lines[n]);
        ok = false;
    }
    return ok;
}

// `list`: every keyword of the batch language with what its line carries.
// The statistics the automatic corrections rest on, one block per file.
int cmdStats(std::vector<std::string> files) {
    // The saturation costs a conversion per pixel; only on request.
    const auto flag = std::find(files.begin(), files.end(), "--saturation");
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
        doc.Ensure24();
        Histograms& h = doc.histograms;
        DoCalcHistogram(doc.surface, h, withSaturation, true);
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
            if (row.channel == StatSaturation && !withSaturation) continue;
            const LevelSpread s = ChannelSpread(h.Stats, row.channel);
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

int cmdConvert(std::vector<std::string> args, bool withLines) {
    std::string second;
    if (auto e = withLines ? takeSecondOption(args, second) : std::string(); !e.empty()) {
        std::fprintf(stderr, "lumara-cli: %s\n", e.c_str());
        return 2;
    }
    WriteArgs w;
    if (auto e = parseWriteOptions(args, w); !e.empty()) {
        std::fprintf(stderr, "lumara-cli: %s\n", e.c_str());
        return 2;
    }
    if (args.size() < 2 || (!withLines && args.size() != 2)) {
        std::fprintf(stderr, "lumara-cli: %s needs IN and OUT%s\n", withLines ? "apply" : "convert",
                     withLines ? " and batch lines" : "");
        return 2;
    }
    const std::vector<std::string> lines(args.begin() + (withLines ? 2 : args.size()), args.end());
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
    SaveTarget target;
    target.folder = fs::path(args[1]).parent_path();
    target.stem = fs::path(args[0]).stem().string();
    target.type = w.type ? w.type : SaveTypeForExtension(args[1]);
    target.finalName = fs::path(args[1]).filename().string();
    target.input = args[0];
    if (!lines.empty() && !performLines(doc, lines, "command line", nullptr, target)) return 1;
    if (auto e = writeOut(doc, args[1], w, args[0]); !e.empty()) {
        errorLine(e);
        return 1;
    }
    return 0;
}

std::vector<std::string> readScript(const std::string& path, std::string& error) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the script";
        return lines;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

int cmdRun(std::vector<std::string> args) {
    std::string outDir;
    std::string to;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> inputs;
    std::string script;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a == "-o" || a == "--to" || a == "-j") && i + 1 >= args.size()) {
            std::fprintf(stderr, "lumara-cli run: %s needs a value\n", a.c_str());
            return 2;
        }
        if (a == "-o")
            outDir = args[++i];
        else if (a == "--to")
            to = args[++i];
        else if (a == "-j") {
            const int n = std::atoi(args[++i].c_str());
            if (n < 1 || n > 256) {
                std::fprintf(stderr, "lumara-cli run: -j takes a number from 1 to 256\n");
                return 2;
            }
            jobs = unsigned(n);
        } else if (script.empty())
            script = a;
        else
            inputs.push_back(a);
    }
    if (script.empty() || inputs.empty() || outDir.empty()) {
        std::fprintf(stderr, "lumara-cli run: needs SCRIPT.bip, at least one input and -o DIR\n");
        return 2;
    }
    std::string error;
    const std::vector<std::string> lines = readScript(script, error);
    if (!error.empty()) {
        errorLine(error);
        return 1;
    }
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir, ec)) {
        errorLine(outDir + ": cannot create the output folder");
        return 1;
    }
    int type = 0;
    if (!to.empty()) {
        type = SaveAsIndexFor(to);
        if (type == 0) {
            std::fprintf(stderr, "lumara-cli run: unknown type '%s'\n", to.c_str());
            return 2;
        }
    }

    std::atomic<size_t> next{0};
    std::atomic<int> converted{0}, failed{0};
    ReportedLines reported(lines.size());
    const bool tty = CliShowsProgress();
    auto worker = [&] {
        Document doc;
        TLoader loader(doc);
        for (size_t i = next++; i < inputs.size(); i = next++) {
            const std::string& in = inputs[i];
            std::string e = loadInto(doc, loader, in);
            if (e.empty()) {
                SaveTarget target;
                target.folder = outDir;
                target.stem = fs::path(in).stem().string();
                target.type =
                    type ? type : (SaveTypeForExtension(in) ? SaveTypeForExtension(in) : 3);
                target.finalName = target.stem + "." + SaveTypeExtension(target.type);
                target.input = in;
                const bool saved = performLines(doc, lines, script, &reported, target);
                WriteArgs w;
                w.type = target.type;
                e = writeOut(doc, (target.folder / target.finalName).string(), w, in);
                // A failed SAVE was reported with its line; the input counts as failed.
                if (e.empty() && !saved)
                    ++failed;
                else if (e.empty())
                    ++converted;
            }
            if (!e.empty()) {
                ++failed;
                errorLine(e);
            }
            if (tty) {
                std::lock_guard<std::mutex> lock(gOutput);
                std::fprintf(stderr, "\r%d/%zu", converted + failed, inputs.size());
                std::fflush(stderr);
            }
            doc.CloseLibraryImage();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::min<unsigned>(jobs, unsigned(inputs.size())); ++t)
        threads.emplace_back(worker);
    for (auto& t : threads)
        t.join();
    if (tty) std::fprintf(stderr, "\r");
    if (!CliQuiet()) std::printf("%d converted, %d failed\n", converted.load(), failed.load());
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const CliArguments cli = ParseCliArguments(std::vector<std::string>(argv + 1, argv + argc));
    switch (cli.action) {
    case CliAction::Help:
        std::fputs(kUsage, stdout);
        return 0;
    case CliAction::Version:
        std::printf("%s\n", kVersionText);
        return 0;
    case CliAction::UsageError:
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
    ImgInit();
    if (cmd == "list") return cmdList();
    if (cmd == "info") return cmdInfo(args);
    if (cmd == "convert") return cmdConvert(args, false);
    if (cmd == "apply") return cmdConvert(args, true);
    if (cmd == "run") return cmdRun(args);
    if (cmd == "transition") return cmdTransition(args);
    if (cmd == "stats") return cmdStats(args);
    if (cmd == "reduce") return cmdReduce(args);
    std::fprintf(stderr, "lumara-cli: unknown command '%s'\n\n%s", cmd.c_str(), kUsage);
    return 2;
}
