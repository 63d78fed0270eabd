#pragma once
// What the commands of lumara-cli share: reading a picture, writing one
// through Save As, the names SAVE lines write, and the headless host the run
// engine performs scripts with.

#include "batch/language/BatchKeywords.h"
#include "document/Document.h"
#include "document/ImageWriter.h"
#include "document/Loader.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace lumara {

// One line on standard error; lines of parallel workers do not mix.
void errorLine(const std::string& text);
std::mutex& OutputLock();

// Reads path through the program's loading route into doc; empty on success,
// else the reason (naming the file).
std::string loadInto(Document& doc, TLoader& loader, const std::string& path);

struct WriteArgs {
    int type = 0;
    SaveOptions save;
};

// Writes doc's picture to out through Save As's writer; never over source.
// Empty on success, else the message.
std::string writeOut(Document& doc, const std::string& out, const WriteArgs& w,
                     const std::string& source);

// The file names a command's outputs have taken, shared by its workers, so
// that no two outputs (and no output and an input) share a file.
class NameClaims {
  public:
    // Claims file; false when another output or an input has it.
    bool Claim(const std::filesystem::path& file);
    // An input: never written.
    void Protect(const std::filesystem::path& file);
    bool Protected(const std::filesystem::path& file);

  private:
    std::mutex lock_;
    std::set<std::string> claimed_;
    std::set<std::string> protected_;
};

// Where SAVE lines write: beside the command's own output, in its type,
// named after the input's base name and the line's suffix.
struct SaveTarget {
    std::filesystem::path folder;
    std::string stem;      // the input's name without folder and extension
    int type = 0;          // the output type
    std::string finalName; // the command's own output, never overwritten by a SAVE
    std::filesystem::path input;
    NameClaims* claims = nullptr; // names other outputs took (may be null)
};

// SAVE's file name: base name + suffix, with the type's extension unless the
// suffix already ends in it; a name already taken gets "-1", "-2", ...
// before the extension. Empty with reason set when the suffix cannot be used.
std::string saveName(const SaveTarget& target, const std::string& suffix,
                     const std::vector<std::string>& taken, std::string& reason);

// The headless host: SAVE writes into the output folder, questions are not
// asked (a run goes on), NEXT and PREVIOUS move through a file list.
struct CliHost : BatchHost {
    Document* doc = nullptr;
    TLoader* loader = nullptr;
    const SaveTarget* target = nullptr;
    std::vector<std::string> written; // names SAVE lines wrote for this input

    // The walk over the file list (NEXT, PREVIOUS); empty: no walk.
    const std::vector<std::string>* files = nullptr;
    size_t current = 0;
    int walkFailures = 0;               // files of the list that could not be read
    bool moved = false;                 // NEXT or PREVIOUS opened another file
    std::function<void(size_t)> opened; // a file of the list became the picture

    bool Save(const std::string& suffix) override;
    bool Next() override { return Move(+1); }
    bool Previous() override { return Move(-1); }
    bool Reload() override;

  private:
    bool Move(int step);
};

// Performs lines on doc through the run engine; reports lines whose work
// failed (with where:line:) and, unless quietIgnored, the lines left out.
// False when a line failed.
bool performLines(Document& doc, CliHost& host, const std::vector<std::string>& lines,
                  const std::string& where, bool quietIgnored);

// The script's lines, without line ends; error set when it cannot be read.
std::vector<std::string> readScript(const std::string& path, std::string& error);

} // namespace lumara
