/*
 * Splits the album text into lines once, then answers each question by scanning those lines for
 * "[name]" section headers and key=value lines, with names and keys compared case-insensitively.
 * Load and LoadText fill lines_ and path_, which every later call reads. ReadHeader and ReadSlide
 * turn the raw strings into capped numbers through AlbumDecimal and AlbumHex. ResolveSlideFile
 * then looks for a slide's file using the header's directory table and the mount points
 * RemovableMountPoints finds. ReadSlide with remove edits lines_, so section positions found
 * before that call no longer hold.
 */
#include "AlbumFile.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumara {

namespace fs = std::filesystem;

namespace {

// Only A-Z are folded to a-z, byte by byte, so the result never depends on the locale; texts of
// different lengths never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
               return fold(x) == fold(y);
           });
}

// Only spaces and tabs are stripped; any other whitespace stays part of the text and makes a
// number fail to parse.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// "a,b" -> a and b as decimals; without a comma both keep their defaults.
void ReadPair(std::string_view text, int& first, int& second, int low, int high) {
    // Only the first comma splits: "5,6,7" sets first to 5, but "6,7" is not a whole number, so
    // second keeps its default.
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return;
    first = AlbumDecimal(text.substr(0, comma), first, low, high);
    second = AlbumDecimal(text.substr(comma + 1), second, low, high);
}

// Ranges wide enough for any sensible album and small enough that nothing
// derived from a value (milliseconds, pixels, loops) overflows or runs away.
constexpr int kMaxCoordinate = 100000;
// Capped in seconds before ReadSlide multiplies by 1000: 86400 * 1000 still fits in an int.
constexpr int kMaxWaitSeconds = 24 * 3600;
constexpr int kMaxPercent = 10000;
constexpr int kMaxPlayCount = 1000;

} // namespace

// from_chars rejects a leading '+', so it is dropped here first. The whole trimmed text must be
// decimal; a number inside long long is clamped ("99999999999" with high 100 gives 100), while one
// beyond long long fails and gives fallback.
int AlbumDecimal(std::string_view text, int fallback, int low, int high) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return fallback;
    return int(std::clamp<long long>(v, low, high));
}

// Fallback is returned only for empty text. from_chars in base 16 takes no "0x" prefix, so "0x1F"
// stops at the x and reads as 0.
int AlbumHex(std::string_view text, int fallback) {
    text = Trim(text);
    if (text.empty()) return fallback;
    unsigned long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    // Not hexadecimal reads as 0; more than 32 bits keeps the low ones.
    if (end != text.data() + text.size()) return 0;
    // A value beyond 64 bits gives the largest positive int rather than any of its bits.
    if (ec == std::errc::result_out_of_range) return int(0x7FFFFFFF);
    // Bit 31 is masked off too, so the result is never negative: "FFFFFFFF" and "1FFFFFFFF" both
    // give 7FFFFFFF.
    return int(uint32_t(v) & 0x7FFFFFFF);
}

// Replaces any album loaded earlier; all later queries read the new lines.
int TAlbum::Load(const std::string& path) {
    lines_ = ReadListFileLines(path);
    path_ = path;
    return Version();
}

int TAlbum::LoadText(std::string_view bytes, const std::string& path) {
    lines_ = SplitListLines(DecodeListText(bytes));
    path_ = path;
    return Version();
}

int TAlbum::Version() const {
    // Ver is read from the lines on each call and clamped to 0..2^30, so a negative Ver gives 0.
    return AlbumDecimal(Value(FindSection("Header"), "Ver"), 1, 0, 1 << 30);
}

// A header line must be exactly "[name]", with no spaces around it; the first match wins when a
// name repeats. The body ends at the next line holding a '[' anywhere, not only at a header line.
std::optional<TAlbum::Section> TAlbum::FindSection(std::string_view name) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        if (line.size() != name.size() + 2 || line.front() != '[' || line.back() != ']') continue;
        if (!EqualsNoCase(std::string_view(line).substr(1, name.size()), name)) continue;
        size_t end = i + 1;
        while (end < lines_.size() && lines_[end].find('[') == std::string::npos)
            ++end;
        return Section{i, end};
    }
    return std::nullopt;
}

// The first matching key wins. The key is compared untrimmed, so "N =5" does not match N, and the
// value comes back untrimmed for the number readers to trim.
std::string TAlbum::Value(const std::optional<Section>& section, std::string_view key) const {
    if (!section) return {};
    for (size_t i = section->header + 1; i < section->end; ++i) {
        const std::string_view line = lines_[i];
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos && EqualsNoCase(line.substr(0, eq), key))
            return std::string(line.substr(eq + 1));
    }
    return {};
}

AlbumHeader TAlbum::ReadHeader() const {
    const auto header = FindSection("Header");
    AlbumHeader h;
    // N counts one more than the slides: N=5 gives 4. A missing N gives -1, which the next line
    // raises to 0, and a huge N is first capped so that at most kMaxAlbumSlides remain.
    h.slideCount = AlbumDecimal(Value(header, "N"), 0, 0, kMaxAlbumSlides + 1) - 1;
    h.slideCount = std::max(h.slideCount, 0);
    // With N=5 (4 slides), RUN=3 stays 3 and RUN=5 becomes 1.
    h.firstSlide = AlbumDecimal(Value(header, "RUN"), 1, 0, kMaxAlbumSlides + 1);
    if (h.firstSlide < 1 || h.firstSlide > h.slideCount) h.firstSlide = 1;
    if (const auto dir = FindSection("Directory"))
        for (size_t i = dir->header + 1; i < dir->end; ++i) {
            const std::string_view line = lines_[i];
            const size_t eq = line.find('=');
            if (eq == std::string_view::npos) continue;
            // Keys that are not non-negative whole numbers read as -1 and are skipped. A repeated
            // index keeps its first entry, because emplace does not overwrite.
            const int index = AlbumDecimal(line.substr(0, eq), -1, -1, 1 << 30);
            if (index >= 0) h.directory.emplace(index, std::string(line.substr(eq + 1)));
        }
    return h;
}

SlideValues TAlbum::ReadSlide(int n, bool remove) {
    // Sections are named by the plain decimal of n, so "[3]" is found but "[03]" is not.
    const auto section = FindSection(std::to_string(n));
    SlideValues v;
    const auto value = [&](const char* key) { return Value(section, key); };
    const std::string f = value("F");
    // Only an F with a comma names a file: "PIC1,2" is PIC1 in folder 2, "PIC1," is folder 0, and
    // "PIC1" alone means no file.
    if (const size_t comma = f.find(','); comma != std::string::npos) {
        v.hasFile = true;
        v.fileName = f.substr(0, comma);
        v.folderIndex = AlbumDecimal(f.substr(comma + 1), 0, 0, 1 << 30);
    }
    v.caption = value("S");
    // A B that is present but not hexadecimal reads as 0, not as -1, since AlbumHex gives its
    // fallback only for empty text.
    v.background = AlbumHex(value("B"), -1);
    v.gamma = AlbumHex(value("G"), 100);
    v.zoom = AlbumDecimal(value("Z"), 100, 1, kMaxPercent);
    ReadPair(value("P"), v.left, v.top, -kMaxCoordinate, kMaxCoordinate);
    ReadPair(value("U"), v.boxWidth, v.boxHeight, 0, kMaxCoordinate);
    v.waitMs = AlbumDecimal(value("W"), 0, 0, kMaxWaitSeconds) * 1000;
    v.oldTransition = AlbumDecimal(value("X"), 0, 0, 1 << 30);
    v.rotation = AlbumDecimal(value("Y"), 0, -3600, 3600);
    v.playCount = AlbumDecimal(value("C"), 1, 0, kMaxPlayCount);
    v.loudness = AlbumDecimal(value("L"), -1, -1, 1000);
    v.effect = AlbumHex(value("E"), 0);
    // A section is removed only when another follows it, so the last one stays. Erasing shifts
    // every later line.
    if (remove && section && section->end < lines_.size())
        lines_.erase(lines_.begin() + std::ptrdiff_t(section->header),
                     lines_.begin() + std::ptrdiff_t(section->end));
    return v;
}

// Only the folder part of the directory entry is used: "D:\Trip\Day1" contributes "D:\Trip\". A
// missing index, or an entry without a separator, gives no folder.
std::string TAlbum::SlidePath(const SlideValues& slide, const AlbumHeader& header) const {
    if (!slide.hasFile) return {};
    std::string folder;
    if (const auto it = header.directory.find(slide.folderIndex); it != header.directory.end()) {
        // The folder part of the stored path: up to its last separator.
        const size_t cut = it->second.find_last_of("\\/");
        if (cut != std::string::npos) folder = it->second.substr(0, cut + 1);
    }
    std::string name = slide.fileName;
    const size_t sep = name.find_last_of("\\/");
    // The extension test looks only after the last separator, so "Dir.2\PIC1" still becomes
    // "Dir.2\PIC1.JPG".
    if (name.find('.', sep == std::string::npos ? 0 : sep + 1) == std::string::npos) name += ".JPG";
    return folder + name;
}

std::string TAlbum::ResolveSlideFile(const SlideValues& slide, const AlbumHeader& header,
                                     const std::vector<std::string>& removableMounts) const {
    const std::string stored = SlidePath(slide, header);
    if (stored.empty()) return {};
    const std::string converted = FromWindowsPath(stored);
    if (IsRegularFile(converted)) return converted;
    // The converted path without its root is tried under each mount: "/Pics/a.JPG" on mount
    // "/media/usb" becomes "/media/usb/Pics/a.JPG".
    const fs::path relative = fs::path(converted).relative_path();
    for (const std::string& mount : removableMounts) {
        const std::string onMedium = (fs::path(mount) / relative).string();
        if (IsRegularFile(onMedium)) return onMedium;
    }
    return ResolveListedFile(converted, fs::path(path_).parent_path().string());
}

std::vector<std::string>
RemovableMountPointsFrom(std::string_view mountsText,
                         const std::function<bool(const std::string&)>& isRemovable) {
    std::vector<std::string> mounts;
    for (const std::string& line : SplitListLines(mountsText)) {
        std::istringstream fields(line);
        std::string device, point, type;
        // A line needs at least three fields; the type is read only so that a shorter line is
        // skipped.
        if (!(fields >> device >> point >> type)) continue;
        // Only local block devices: a network share is never searched.
        if (device.rfind("/dev/", 0) != 0) continue;
        // The table writes a space in a mount point as \040.
        for (size_t at; (at = point.find("\\040")) != std::string::npos;)
            point.replace(at, 4, " ");
        if (isRemovable(device)) mounts.push_back(point);
    }
    return mounts;
}

// An unreadable mount table gives empty text and so no mount points.
std::vector<std::string> RemovableMountPoints() {
    std::ifstream in("/proc/self/mounts");
    std::stringstream text;
    text << in.rdbuf();
    return RemovableMountPointsFrom(text.str(), [](const std::string& device) {
        std::error_code ec;
        // Resolving links turns a name under /dev/disk/by-label into the real device, whose file
        // name is its folder under /sys/class/block.
        const fs::path dev = fs::canonical(device, ec);
        if (ec) return false;
        // A partition's own folder has no "removable"; its disc's has.
        const fs::path block = fs::canonical("/sys/class/block" / dev.filename(), ec);
        if (ec) return false;
        // The partition's folder is tried first, then its disc's. The first readable flag decides,
        // and only '1' counts as removable.
        for (const fs::path& at : {block, block.parent_path()}) {
            std::ifstream flag(at / "removable");
            char c = 0;
            if (flag >> c) return c == '1';
        }
        return false;
    });
}

} // namespace lumara
