#pragma once
// Album files (.vur): slide scripts in [sections] of key=value lines, written
// by other slideshow programs, often on Windows. Read only; every value that
// is missing, empty, not a number or out of range takes its default or is
// capped, so a damaged album plays what it can instead of failing.

#include "ListFiles.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumara {

// Albums older than this are refused.
inline constexpr int kMinAlbumVersion = 7;
// More slides than this in a header are read as this many.
inline constexpr int kMaxAlbumSlides = 100000;

struct AlbumHeader {
    int slideCount = 0;                   // N - 1, at least 0
    int firstSlide = 1;                   // RUN, 1 when outside 1..slideCount
    std::map<int, std::string> directory; // folder table: index -> stored path
};

// One slide's values, with the defaults of a missing key.
struct SlideValues {
    bool hasFile = false;            // F had a comma
    std::string fileName;            // F before the comma
    int folderIndex = 0;             // F after the comma (empty: 0)
    std::string caption;             // S
    int background = -1;             // B, 0x00RRGGBB; -1: none
    int gamma = 100;                 // G
    int zoom = 100;                  // Z, percent
    int left = -1, top = -1;         // P; -1, -1: centred
    int boxWidth = 0, boxHeight = 0; // U; 0, 0: none
    int waitMs = 0;                  // W, read in seconds
    int oldTransition = 0;           // X (a CD track for a slide without a file)
    int rotation = 0;                // Y, degrees
    int playCount = 1;               // C
    int loudness = -1;               // L; below 0 the volume setting
    int effect = 0;                  // E
    bool operator==(const SlideValues&) const = default;
};

class TAlbum {
  public:
    // Reads the whole file and returns its version (Ver of the header, 1
    // when missing or not a number). Raises EListFileError naming the file.
    int Load(const std::string& path);
    // The same for text already in memory; path only names the album.
    int LoadText(std::string_view bytes, const std::string& path);
    int Version() const;
    const std::string& Path() const { return path_; }
    const std::vector<std::string>& Lines() const { return lines_; }

    AlbumHeader ReadHeader() const;
    // Slide n's values; remove drops its section from the loaded text when
    // another section follows it.
    SlideValues ReadSlide(int n, bool remove = false);

    // The slide's file: the folder of its directory entry and its name
    // (".JPG" added to a name without extension), converted from Windows,
    // tried as given, on each removable medium, then in the album's folder,
    // then matched case-insensitively. Empty when it has no file or none
    // exists.
    std::string ResolveSlideFile(const SlideValues& slide, const AlbumHeader& header,
                                 const std::vector<std::string>& removableMounts) const;
    // The path the slide names before any search (the window caption's).
    std::string SlidePath(const SlideValues& slide, const AlbumHeader& header) const;

  private:
    struct Section {
        size_t header = 0; // the line "[name]"
        size_t end = 0;    // one past its last body line
    };
    std::optional<Section> FindSection(std::string_view name) const;
    // The value of key in section (empty when it or the key is missing).
    std::string Value(const std::optional<Section>& section, std::string_view key) const;

    std::string path_;
    std::vector<std::string> lines_;
};

// Mount points of removable media now mounted (USB sticks, card readers,
// optical discs), never network mounts: what albums moved to another disc
// are looked for on.
std::vector<std::string> RemovableMountPoints();
// The same from a mount table's text (/proc/self/mounts) and a test of
// whether a device (by its /dev path) is removable.
std::vector<std::string>
RemovableMountPointsFrom(std::string_view mountsText,
                         const std::function<bool(const std::string&)>& isRemovable);

// Numeric forms of album values; a value that is not one gives fallback.
int AlbumDecimal(std::string_view text, int fallback, int low, int high);
int AlbumHex(std::string_view text, int fallback);

} // namespace lumara
