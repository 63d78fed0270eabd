#pragma once
// The pictures of a folder, for filling the browsing list when a picture is
// opened by itself: regular files whose whole extension (any case) is a
// picture type's, in the list's sort order. Scanning a folder of thousands
// of files takes long enough to be done off the window's thread; the scan
// touches no shared state.

#include <atomic>
#include <string>
#include <vector>

namespace lumara {

// True when path's extension names a type read as a picture (not media,
// text, metafiles or albums). A name without an extension is no picture.
bool IsPictureName(const std::string& path);

// The folder's pictures, full paths, sorted case-insensitively. Stops early
// (returning what it has) when cancel becomes true. An unreadable folder
// gives an empty list.
std::vector<std::string> FolderPictures(const std::string& folder,
                                        const std::atomic<bool>* cancel = nullptr);

} // namespace lumara
