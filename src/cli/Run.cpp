// `lumara-cli run`: a script performed by the run engine on every input.
#include "Run.h"

#include "CliArguments.h"
#include "CliShared.h"
#include "batch/engine/BatchRun.h"
#include "document/FileTypes.h"
#include "document/SaveAs.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

namespace lumara {

namespace fs = std::filesystem;

namespace {

struct RunArgs {
    std::string script;
    std::vector<std::string> inputs;
    std::string outDir;
    int type = 0; // 0: each input's own type (PNG when it has none we write)
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
};

// Empty on success, else the usage message.
std::string parseRunArgs(const std::vector<std::string>& args, RunArgs& r) {
    std::string to;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a == "-o" || a == "--to" || a == "-j") && i + 1 >= args.size())
            return a + " needs a value";
        if (a == "-o") {
            r.outDir = args[++i];
        } else if (a == "--to") {
            to = args[++i];
        } else if (a == "-j") {
            const int n = std::atoi(args[++i].c_str());
            if (n < 1 || n > 256) return "-j takes a number from 1 to 256";
            r.jobs = unsigned(n);
        } else if (r.script.empty()) {
            r.script = a;
        } else {
            r.inputs.push_back(a);
        }
    }
    if (r.script.empty() || r.inputs.empty() || r.outDir.empty())
        return "needs SCRIPT.bip, at least one input and -o DIR";
    if (!to.empty() && (r.type = SaveAsIndexFor(to)) == 0) return "unknown type '" + to + "'";
    return {};
}

int outputType(const RunArgs& r, const std::string& input) {
    if (r.type) return r.type;
    const int own = SaveTypeForExtension(input);
    return own ? own : 3;
}

std::string finalName(const RunArgs& r, const std::string& input) {
    return fs::path(input).stem().string() + "." + SaveTypeExtension(outputType(r, input));
}

// The lines the run will leave out, reported once for the whole command.
void reportIgnoredLines(const std::vector<std::string>& lines, const std::string& where) {
    BatchLineParser parser;
    for (size_t n = 0; n < lines.size(); ++n) {
        const LineOutcome r = CheckBatchLine(lines[n], parser);
        if (r == LineOutcome::Performed || r == LineOutcome::Empty) continue;
        const char* then = r == LineOutcome::OutOfRange ? ", line does nothing" : ", line ignored";
        errorLine(where + ":" + std::to_string(n + 1) + ": " + LineOutcomeText(r) + then + ": " +
                  lines[n]);
    }
}

// Before anything is written: no two inputs may have the same output, and
// no output may be an input. Empty when the run may start.
std::string checkOutputs(const RunArgs& r, NameClaims& claims) {
    std::map<std::string, std::string> byName;
    for (const std::string& in : r.inputs) {
        claims.Protect(in);
        const std::string name = finalName(r, in);
        const auto [it, fresh] = byName.emplace(name, in);
        if (!fresh)
            return it->second + " and " + in + " would both be written as " +
                   (fs::path(r.outDir) / name).string() + "; refusing the run";
    }
    for (const std::string& in : r.inputs) {
        const fs::path out = fs::path(r.outDir) / finalName(r, in);
        if (!claims.Claim(out)) return out.string() + ": refusing to replace the input file";
    }
    return {};
}

struct Tally {
    std::atomic<int> converted{0};
    std::atomic<int> failed{0};
    size_t total = 0;
    bool tty = false;
    void Progress() {
        if (!tty) return;
        std::lock_guard<std::mutex> lock(OutputLock());
        std::fprintf(stderr, "\r%d/%zu", converted + failed, total);
        std::fflush(stderr);
    }
};

SaveTarget targetFor(const RunArgs& r, const std::string& in, NameClaims& claims) {
    SaveTarget t;
    t.folder = r.outDir;
    t.stem = fs::path(in).stem().string();
    t.type = outputType(r, in);
    t.finalName = finalName(r, in);
    t.input = in;
    t.claims = &claims;
    return t;
}

// Each input on its own: read it, perform the script, write the result.
void runEach(const RunArgs& r, const std::vector<std::string>& lines, NameClaims& claims,
             Tally& tally) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
        Document doc;
        TLoader loader(doc);
        for (size_t i = next++; i < r.inputs.size(); i = next++) {
            const std::string& in = r.inputs[i];
            std::string e = loadInto(doc, loader, in);
            if (e.empty()) {
                const SaveTarget target = targetFor(r, in, claims);
                CliHost host;
                host.doc = &doc;
                host.loader = &loader;
                host.target = &target;
                const bool performed = performLines(doc, host, lines, r.script, true);
                WriteArgs w;
                w.type = target.type;
                e = writeOut(doc, (target.folder / target.finalName).string(), w, in);
                // A failed line was reported with its number; the input counts as failed.
                if (e.empty()) ++(performed ? tally.converted : tally.failed);
            }
            if (!e.empty()) {
                ++tally.failed;
                errorLine(e);
            }
            tally.Progress();
            doc.CloseLibraryImage();
        }
    };
    const unsigned workers =
        ScriptCarriesState(lines) ? 1u : std::min<unsigned>(r.jobs, unsigned(r.inputs.size()));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < workers; ++t)
        threads.emplace_back(worker);
    for (auto& t : threads)
        t.join();
}

// A script that moves with NEXT or PREVIOUS walks the inputs as the viewer
// walks its browsing list: it starts on the first input, and is performed
// again (as F9 would) while its passes move on; the walk ends when a pass
// cannot move, at either end of the list. Only SAVE lines write.
void runWalk(const RunArgs& r, const std::vector<std::string>& lines, NameClaims& claims,
             Tally& tally) {
    Document doc;
    TLoader loader(doc);
    CliHost host;
    host.doc = &doc;
    host.loader = &loader;
    host.files = &r.inputs;
    SaveTarget target;
    std::vector<bool> seen(r.inputs.size(), false);
    host.opened = [&](size_t i) {
        target = targetFor(r, r.inputs[i], claims);
        target.finalName.clear(); // a walk writes only what SAVE lines say
        host.target = &target;
        if (!seen[i]) ++tally.converted;
        seen[i] = true;
        tally.Progress();
    };
    // The first readable input is where the walk starts.
    host.current = size_t(-1);
    if (!host.Next()) {
        tally.failed += host.walkFailures;
        return;
    }
    // A pass that ends where an earlier one ended would go round forever.
    std::vector<bool> endedAt(r.inputs.size(), false);
    for (;;) {
        host.moved = false;
        if (!performLines(doc, host, lines, r.script, true)) ++tally.failed;
        if (!host.moved || endedAt[host.current]) break;
        endedAt[host.current] = true;
    }
    tally.failed += host.walkFailures;
}

} // namespace

int cmdRun(std::vector<std::string> args) {
    RunArgs r;
    if (std::string e = parseRunArgs(args, r); !e.empty()) {
        std::fprintf(stderr, "lumara-cli run: %s\n", e.c_str());
        return 2;
    }
    std::string error;
    const std::vector<std::string> lines = readScript(r.script, error);
    if (!error.empty()) {
        errorLine(error);
        return 1;
    }
    std::error_code ec;
    fs::create_directories(r.outDir, ec);
    if (!fs::is_directory(r.outDir, ec)) {
        errorLine(r.outDir + ": cannot create the output folder");
        return 1;
    }
    NameClaims claims;
    const bool walk = ScriptWalks(lines);
    if (!walk) {
        if (std::string e = checkOutputs(r, claims); !e.empty()) {
            errorLine(e);
            return 1;
        }
    } else {
        for (const std::string& in : r.inputs)
            claims.Protect(in);
    }
    reportIgnoredLines(lines, r.script);
    Tally tally;
    tally.total = r.inputs.size();
    tally.tty = CliShowsProgress();
    if (walk)
        runWalk(r, lines, claims, tally);
    else
        runEach(r, lines, claims, tally);
    if (tally.tty) std::fprintf(stderr, "\r");
    if (!CliQuiet())
        std::printf("%d converted, %d failed\n", tally.converted.load(), tally.failed.load());
    return tally.failed ? 1 : 0;
}

} // namespace lumara
