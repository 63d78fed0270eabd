/*
 * Shared plumbing for the lumara-cli commands. loadInto reads a file into a Document through
 * TLoader, and writeOut sends the picture through SaveDocumentAs; both return an empty string on
 * success and a message naming the file otherwise. saveName picks each SAVE line's file name and,
 * when a NameClaims is given, claims it there, so that workers sharing one claims set never get
 * the same output or an input. CliHost is the headless BatchHost: Save goes through saveName and
 * writeOut, while Reload and the NEXT/PREVIOUS walk go through loadInto. performLines runs a
 * script through RunBatchScript and prints its failures with errorLine, which takes OutputLock so
 * that lines from parallel threads never interleave.
 */
#include "CliShared.h"

#include "batch/engine/BatchRun.h"
#include "document/FileTypes.h"
#include "document/SaveAs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace lumara {

namespace fs = std::filesystem;

// A single process-wide mutex, built on first use. Every writer to standard error that must not
// interleave with errorLine takes this same lock.
std::mutex& OutputLock() {
    static std::mutex lock;
    return lock;
}

void errorLine(const std::string& text) {
    std::lock_guard<std::mutex> lock(OutputLock());
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Both checks use the error_code overloads, so a path that cannot be examined counts as missing
// instead of throwing.
std::string loadInto(Document& doc, TLoader& loader, const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return path + ": No such file";
    if (fs::is_directory(path, ec)) return path + ": Is a folder";
    // OpenByType takes no path, so the file to open is set in the document's state first;
    // PreviousFile gets the same path.
    doc.state.PreviousFile = doc.state.CurrentFile = path;
    LoadSettings settings;
    settings.AutoReduce = false;
    settings.FastRefresh = false;
    settings.BackColor = 0xFFFFFF;
    const int probe = loader.OpenByType(settings);
    // A negative probe or prMedia means there is no picture to decode. The loader's own message is
    // preferred, with a generic one naming the path when it gives none.
    if (probe < 0 || probe == prMedia) {
        std::string reason = loader.LastError();
        return reason.empty() ? path + ": not an image Lumara reads" : reason;
    }
    if (!loader.Decode(settings)) return loader.LastError();
    // CurrentFile is written again after Decode, so on success the document names path whatever
    // the loading steps left there.
    doc.state.CurrentFile = path;
    return {};
}

std::string writeOut(Document& doc, const std::string& out, const WriteArgs& w,
                     const std::string& source) {
    // An explicit w.type wins; otherwise the type comes from out's extension, and 0 from that
    // lookup means no writer is known.
    int type = w.type ? w.type : SaveTypeForExtension(out);
    if (type == 0) return out + ": unknown output type (use an extension such as .png, or --type)";
    if (SameFile(out, source)) return out + ": refusing to replace the input file";
    SaveRequest request;
    request.path = out;
    request.type = type;
    request.options = w.save;
    const SaveResult r = SaveDocumentAs(doc, request);
    // Byte counts become kilobytes by integer division: 5000 bytes needed shows as 4 Kb.
    if (r.status == SaveStatus::NoSpace)
        return out + ": not enough free space (" + std::to_string(r.needed / 1024) +
               " Kb needed, " + std::to_string(r.free / 1024) + " Kb free)";
    return r.ok() ? std::string() : r.reason;
}

namespace {

// The key a file is claimed by: its absolute path with links and dots resolved.
std::string claimKey(const fs::path& file) {
    // weakly_canonical resolves the part of the path that exists and keeps the rest, so an output
    // not yet written still gets a stable key. If resolving fails, the lexically normalised
    // absolute path is used instead.
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(file), ec);
    return (ec ? fs::absolute(file).lexically_normal() : p).string();
}

// Compares backwards from both ends, byte by byte with case ignored, so "photo.PNG" ends with
// ".png"; a tail longer than text never matches.
bool endsWithNoCase(const std::string& text, const std::string& tail) {
    if (tail.size() > text.size()) return false;
    return std::equal(tail.rbegin(), tail.rend(), text.rbegin(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) ==
               std::toupper(static_cast<unsigned char>(b));
    });
}

} // namespace

// The key is worked out before locking because it touches the file system. A protected path is
// never granted, and a key already claimed returns false to every later caller, so each name goes
// to one caller only.
bool NameClaims::Claim(const fs::path& file) {
    const std::string key = claimKey(file);
    std::lock_guard<std::mutex> lock(lock_);
    if (protected_.count(key)) return false;
    return claimed_.insert(key).second;
}

// Protecting a path does not undo a claim already granted on the same key.
void NameClaims::Protect(const fs::path& file) {
    const std::string key = claimKey(file);
    std::lock_guard<std::mutex> lock(lock_);
    protected_.insert(key);
}

bool NameClaims::Protected(const fs::path& file) {
    const std::string key = claimKey(file);
    std::lock_guard<std::mutex> lock(lock_);
    return protected_.count(key) != 0;
}

std::string saveName(const SaveTarget& target, const std::string& suffix,
                     const std::vector<std::string>& taken, std::string& reason) {
    // A bad suffix returns empty with its reason set; on success reason stays empty.
    reason = SaveSuffixProblem(suffix);
    if (!reason.empty()) return {};
    const std::string ext = std::string(".") + SaveTypeExtension(target.type);
    std::string base = target.stem + suffix;
    // A suffix that already ends in the extension, in any case, loses it so that it is not
    // doubled. For example, with stem "cat", suffix "_small.PNG" and extension "png", base becomes
    // "cat_small" and the name "cat_small.png".
    if (endsWithNoCase(base, ext)) base.resize(base.size() - ext.size());
    // A name is refused when it is the command's own output, one this input's SAVE lines already
    // wrote, or the same file as the input. Only after those checks pass is it claimed, so a
    // refused name never enters the claims set. equivalent with an error code is false when either
    // file is missing.
    const auto take = [&](const std::string& name) {
        std::error_code ec;
        if (name == target.finalName || std::find(taken.begin(), taken.end(), name) != taken.end())
            return false;
        if (fs::equivalent(target.folder / name, target.input, ec)) return false;
        return !target.claims || target.claims->Claim(target.folder / name);
    };
    if (take(base + ext)) return base + ext;
    // Numbered names follow in order: if cat.png is taken, cat-1.png comes next, and so on up to
    // cat-999.png. Past that, the SAVE fails with a reason.
    for (int n = 1; n <= 999; ++n) {
        const std::string name = base + "-" + std::to_string(n) + ext;
        if (take(name)) return name;
    }
    reason = "no free name for " + base + ext;
    return {};
}

bool CliHost::Save(const std::string& suffix) {
    std::string reason;
    const std::string name = saveName(*target, suffix, written, reason);
    // Failure is thrown as a runtime_error prefixed with SAVE, not returned as false.
    if (name.empty()) throw std::runtime_error("SAVE: " + reason);
    WriteArgs w;
    w.type = target->type;
    // The document keeps naming its source, so that later SAVE lines are
    // named after it too.
    const std::string current = doc->state.CurrentFile, ext = doc->state.CurrentExt;
    const std::string e =
        writeOut(*doc, (target->folder / name).string(), w, target->input.string());
    doc->state.CurrentFile = current;
    doc->state.CurrentExt = ext;
    if (!e.empty()) throw std::runtime_error("SAVE: " + e);
    // Only a successful write records the name, so a later SAVE with the same suffix gets the next
    // number.
    written.push_back(name);
    return true;
}

bool CliHost::Reload() {
    // Returns false without error when there is no loader or no file to reload. A read failure is
    // thrown, and ImageModified is cleared only after a successful read.
    if (!loader || doc->state.CurrentFile.empty()) return false;
    const std::string path = doc->state.CurrentFile;
    if (std::string e = loadInto(*doc, *loader, path); !e.empty())
        throw std::runtime_error("RELOAD: " + e);
    doc->state.ImageModified = false;
    return true;
}

bool CliHost::Move(int step) {
    if (!files || !loader) return false;
    // Files that cannot be read are reported and passed over.
    for (long i = long(current) + step; i >= 0 && i < long(files->size()); i += step) {
        const std::string& path = (*files)[size_t(i)];
        if (std::string e = loadInto(*doc, *loader, path); !e.empty()) {
            errorLine(e);
            ++walkFailures;
            continue;
        }
        current = size_t(i);
        moved = true;
        // written is cleared because SAVE names are kept per input; a new file starts its suffix
        // numbering afresh.
        written.clear();
        if (opened) opened(current);
        return true;
    }
    return false;
}

bool performLines(Document& doc, CliHost& host, const std::vector<std::string>& lines,
                  const std::string& where, bool quietIgnored) {
    const BatchRunResult r = RunBatchScript(lines, doc, host);
    const auto at = [&where](const BatchLineReport& l) {
        return where + ":" + std::to_string(l.number) + ": ";
    };
    for (const BatchLineReport& l : r.failed)
        errorLine(at(l) + l.reason);
    if (!quietIgnored)
        for (const BatchLineReport& l : r.ignored)
            errorLine(at(l) + l.reason + ": " + l.line);
    // Only failed lines make the result false; ignored lines never do.
    return r.failed.empty();
}

std::vector<std::string> readScript(const std::string& path, std::string& error) {
    std::vector<std::string> lines;
    // Binary mode leaves CRLF endings intact, so the trailing carriage return is stripped by hand
    // below. A last line without a newline is still read, and an empty file gives no lines and no
    // error.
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

} // namespace lumara
