#pragma once
// Text files that name pictures: picture lists (.lmr, one path a line) and
// the shared rules of reading them and album files. Lists often come from
// Windows: they are read as UTF-8 or else Windows-1252, LF and CRLF both end
// a line, and Windows paths are turned into ours and looked up.

#include "codecs/model/Exceptions.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumara {

// A list or album file that cannot be read or written; the message names
// the file and the reason.
class EListFileError : public Exception {
  public:
    using Exception::Exception;
};

// Larger list files are refused rather than read into memory.
inline constexpr size_t kMaxListFileBytes = 32u << 20;

// Text as UTF-8: unchanged when it is valid UTF-8 (a leading byte-order mark
// dropped), otherwise read as Windows-1252.
std::string DecodeListText(std::string_view bytes);
// Lines ended by LF or CRLF; a final line end adds no empty line.
std::vector<std::string> SplitListLines(std::string_view text);
// The lines of a list file; raises EListFileError (not a regular file,
// unreadable, too large, binary).
std::vector<std::string> ReadListFileLines(const std::string& path);

// True for a path that exists and is a regular file (after symbolic links):
// only such files are opened from lists, since a pipe or device would hang.
bool IsRegularFile(const std::string& path);

// A path written on Windows in our form: "\" becomes "/", a drive letter is
// dropped ("C:\a\b.jpg" -> "/a/b.jpg"). Other paths are unchanged.
std::string FromWindowsPath(std::string_view path);
// True when path carries a drive letter or a backslash.
bool LooksLikeWindowsPath(std::string_view path);

// Where a listed file is: path (converted) as given, then relative to
// baseDir (the path itself without its leading "/", then its file name
// alone), then the same with every name matched case-insensitively. Only
// regular files count. Empty when none exists.
std::string ResolveListedFile(std::string_view path, const std::string& baseDir);

// A picture list: its lines in order. Lines written on Windows are looked
// up as ResolveListedFile does (kept converted when nothing is found).
std::vector<std::string> ReadPictureList(const std::string& path);
// Parsing only, for a list already in memory (fuzzing, tests).
std::vector<std::string> ParsePictureList(std::string_view bytes, const std::string& baseDir);
// Writes the entries, one a line ended by CRLF, through a temporary file
// renamed over the target, so a failure leaves the old file whole. An entry
// holding a line break cannot be stored and is refused before anything is
// written.
void WritePictureList(const std::string& path, const std::vector<std::string>& items);

// The list dialog's lines for a batch conversion or rename of the bookmarks,
// checked from the last to the first: a line that is no regular file is
// dropped; a picture type a conversion reads (whole extension, any case) is
// chosen; any other line is chosen for a rename and dropped otherwise.
struct ListChoice {
    std::string line;
    bool selected = false;
};
std::vector<ListChoice> BatchListChoices(const std::vector<std::string>& lines, bool rename);
// The extensions a batch conversion takes.
bool IsBatchConvertible(const std::string& path);

} // namespace lumara
