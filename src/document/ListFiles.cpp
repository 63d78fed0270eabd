/*
 * Reads, resolves and writes picture list files. Raw bytes go through DecodeListText, which keeps
 * valid UTF-8 and otherwise maps each byte from Windows-1252, and then through SplitListLines.
 * ReadPictureList and ParsePictureList then send each line that LooksLikeWindowsPath to
 * ResolveListedFile. That function tries exact paths first and case-insensitive directory walks
 * second, and accepts only regular files. BatchListChoices filters lines for the batch dialog, and
 * WritePictureList writes entries back with CRLF endings.
 */
#include "ListFiles.h"

#include "codecs/model/Stream.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace lumara {

namespace fs = std::filesystem;

namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes keep their C1 code points.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Encodes one code point as one to three bytes. Only values below 0x10000 reach it, since
// DecodeListText passes either a single byte's value or a table entry; e.g. 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Walks the string one sequence at a time. The lead byte gives the number of continuation bytes (0
// to 3) and its payload bits, and each continuation byte must be 10xxxxxx and adds six bits. A
// stray continuation byte or a lead byte of 0xF8 or above fails at once.
bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so a sequence cut off by the end of the
        // string is rejected here before it is read.
        if (i + size_t(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        // kMin is indexed by the number of continuation bytes: a two-byte form must carry at least
        // 0x80, so C0 80 fails.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += size_t(extra) + 1;
    }
    return true;
}

// Lowers only A to Z, so bytes of multibyte UTF-8 names are left alone and only ASCII letters
// compare case-insensitively.
std::string FoldAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

// The entry of dir whose name equals name but for ASCII case; empty when none.
std::string CaseInsensitiveEntry(const fs::path& dir, const std::string& name) {
    // An error opening or stepping through dir ends the loop quietly and gives an empty result, as
    // no match does. With several matches, the first in directory order wins.
    std::error_code ec;
    const std::string wanted = FoldAscii(name);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (FoldAscii(entry) == wanted) return entry;
    }
    return {};
}

// path (relative or absolute) followed from start, each name matched
// case-insensitively when the exact one is missing.
std::string FollowCaseInsensitive(const fs::path& start, const fs::path& relative) {
    fs::path at = start;
    std::error_code ec;
    // Each component is first taken exactly, and only a missing one is searched for. A component
    // that cannot be found in any case makes the whole result an empty string.
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        // Skips the root component of an absolute path and the empty name a trailing separator
        // yields, so start supplies the root.
        if (name.empty() || name == "/") continue;
        if (fs::exists(at / part, ec)) {
            at /= part;
            continue;
        }
        const std::string found = CaseInsensitiveEntry(at, name);
        if (found.empty()) return {};
        at /= found;
    }
    return at.string();
}

// Empty candidates stand for alternatives that do not apply and are skipped.
std::string FirstRegular(std::initializer_list<std::string> candidates) {
    for (const std::string& c : candidates)
        if (!c.empty() && IsRegularFile(c)) return c;
    return {};
}

} // namespace

std::string DecodeListText(std::string_view bytes) {
    // The mark is dropped whichever decoding follows.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    // Bytes from 0x80 up grow to two or three UTF-8 bytes; a quarter more leaves room for text
    // that is mostly ASCII.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes 0x80 to 0x9F are looked up in kCp1252High, and all other bytes equal their code
        // point, so 0x41 stays 'A' and 0xE9 becomes U+00E9.
        AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char32_t(c));
    }
    return out;
}

std::vector<std::string> SplitListLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The loop ends when start reaches the size. So "a\r\nb\n" gives "a" and "b" with no empty
    // third line, "a\n\nb" keeps its empty middle line, and empty text gives no lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Only a carriage return directly before the LF, or at the very end of the text, is
        // removed; one elsewhere stays in the line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    // fs::status follows symbolic links, so a link to a regular file counts. A failed status
    // yields false.
    return !path.empty() && fs::is_regular_file(fs::status(path, ec));
}

std::vector<std::string> ReadListFileLines(const std::string& path) {
    const auto fail = [&](const std::string& why) {
        return EListFileError("\"" + path + "\": " + why);
    };
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    // The checks run before anything is read: existence, then kind, then size, so a special or
    // oversized file is refused without being opened.
    if (ec || !fs::exists(st)) throw fail("the file does not exist.");
    if (!fs::is_regular_file(st)) throw fail("not a regular file.");
    const auto size = fs::file_size(path, ec);
    if (ec) throw fail("cannot read the file (" + ec.message() + ").");
    if (size > kMaxListFileBytes) throw fail("the file is too large for a list.");
    std::vector<uint8_t> data;
    try {
        data = ReadWholeFile(path);
    } catch (const Exception& e) {
        // Read errors keep their reason but are raised as EListFileError carrying the file name.
        throw fail(e.Message());
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // A NUL byte marks binary data. This also refuses UTF-16 text, whose ASCII characters each
    // carry a zero byte.
    if (bytes.find('\0') != std::string_view::npos) throw fail("not a text file.");
    return SplitListLines(DecodeListText(bytes));
}

bool LooksLikeWindowsPath(std::string_view path) {
    // A drive needs a letter and then a colon, so "C:" counts but "1:" does not; any backslash
    // anywhere also counts.
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive || path.find('\\') != std::string_view::npos;
}

std::string FromWindowsPath(std::string_view path) {
    if (!LooksLikeWindowsPath(path)) return std::string(path);
    std::string out(path);
    // Only the two characters of the drive are removed: "C:\a\b.jpg" gives "/a/b.jpg", while
    // "C:a.jpg" gives the relative "a.jpg".
    if (out.size() >= 2 && out[1] == ':') {
        const char d = out[0];
        if ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')) out.erase(0, 2);
    }
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string ResolveListedFile(std::string_view path, const std::string& baseDir) {
    const std::string converted = FromWindowsPath(path);
    if (converted.empty()) return {};
    const fs::path p(converted);
    // relative_path drops the root, turning "/Pics/a.jpg" into "Pics/a.jpg" so that it can be
    // tried below base.
    const fs::path relative = p.relative_path();
    // An empty baseDir, as for a list named without a directory, means the current directory.
    const fs::path base = baseDir.empty() ? fs::path(".") : fs::path(baseDir);
    // For "C:\Pics\a.JPG" with baseDir "/home/u", this tries "/Pics/a.JPG", then
    // "/home/u/Pics/a.JPG", then "/home/u/a.JPG"; the first regular file wins.
    std::string found =
        FirstRegular({converted, (base / relative).string(), (base / p.filename()).string()});
    if (!found.empty()) return found;
    // The slower directory scans run only when no exact candidate exists, and the walk from the
    // root applies only to an absolute path.
    return FirstRegular({p.is_absolute() ? FollowCaseInsensitive("/", relative) : std::string(),
                         FollowCaseInsensitive(base, relative),
                         FollowCaseInsensitive(base, p.filename())});
}

namespace {

// Lines written on Windows are looked up; kept converted when nothing is found.
std::vector<std::string> ResolveWindowsLines(std::vector<std::string> lines,
                                             const std::string& baseDir) {
    for (std::string& line : lines) {
        // Lines without a drive or backslash are passed through untouched and unchecked.
        if (!LooksLikeWindowsPath(line)) continue;
        std::string found = ResolveListedFile(line, baseDir);
        line = found.empty() ? FromWindowsPath(line) : std::move(found);
    }
    return lines;
}

} // namespace

std::vector<std::string> ParsePictureList(std::string_view bytes, const std::string& baseDir) {
    // Unlike ReadPictureList, this applies no size or NUL check; the bytes are decoded as they
    // are.
    return ResolveWindowsLines(SplitListLines(DecodeListText(bytes)), baseDir);
}

std::vector<std::string> ReadPictureList(const std::string& path) {
    // The list's own directory is the base for Windows lines. A bare list file name gives an empty
    // parent and so the current directory.
    return ResolveWindowsLines(ReadListFileLines(path), fs::path(path).parent_path().string());
}

bool IsBatchConvertible(const std::string& path) {
    static const char* const kTypes[] = {".JPG", ".JPEG", ".PNG", ".DCX", ".PCX", ".BMP",
                                         ".DIB", ".TIF",  ".TGA", ".PCD", ".PSD"};
    std::string ext = fs::path(path).extension().string();
    // An empty extension or a lone "." cannot match. The whole extension is compared upper-cased,
    // so ".jpg" matches ".JPG" while ".tiff" matches nothing.
    if (ext.size() < 2) return false; // no extension matches nothing
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return std::find(std::begin(kTypes), std::end(kTypes), ext) != std::end(kTypes);
}

std::vector<ListChoice> BatchListChoices(const std::vector<std::string>& lines, bool rename) {
    std::vector<ListChoice> kept;
    // Walking backwards and reversing at the end leaves the kept lines in their original order,
    // and every kept line is marked selected.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // Missing or non-regular files are dropped even for a rename.
        if (!IsRegularFile(*it)) continue;
        const bool convertible = IsBatchConvertible(*it);
        if (convertible || rename) kept.push_back({*it, true});
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

void WritePictureList(const std::string& path, const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        // The check runs while the text is built, before WriteWholeFile, so a refused entry leaves
        // the target as it was.
        if (item.find_first_of("\r\n") != std::string::npos)
            throw EListFileError("\"" + path + "\": the entry \"" + item +
                                 "\" holds a line break and cannot be stored in a list.");
        text += item;
        text += "\r\n";
    }
    try {
        WriteWholeFile(path, text.data(), text.size());
    } catch (const Exception& e) {
        // The write's message is passed on unchanged, without the path prefix used above.
        throw EListFileError(e.Message());
    }
}

} // namespace lumara
