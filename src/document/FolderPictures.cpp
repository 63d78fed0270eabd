/*
 * Lists a folder's picture files: it keeps each directory entry whose extension maps to a picture
 * reader and which is a regular file, then sorts the result with BrowsingOrderLess.
 */
#include "FolderPictures.h"

#include "BrowsingList.h"
#include "FileTypes.h"

#include <algorithm>
#include <filesystem>

namespace lumara {

namespace fs = std::filesystem;

bool IsPictureName(const std::string& path) {
    const FileType* type = FileTypeOfPath(path);
    if (!type) return false;
    // Album, text, metafile and media rows fall to the default and count as no picture.
    switch (type->reader) {
    case FileReader::OwnCodec:
    case FileReader::Jpeg:
    case FileReader::ImagingLibrary:
    case FileReader::PhotoCd:
        return true;
    default:
        return false;
    }
}

std::vector<std::string> FolderPictures(const std::string& folder,
                                        const std::atomic<bool>* cancel) {
    std::vector<std::string> found;
    std::error_code ec;
    // A bare file name's folder is the working one; its entries stay bare.
    const fs::path where = folder.empty() ? fs::path(".") : fs::path(folder);
    // An error opening or advancing the iterator ends the loop with what was found so far.
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        if (cancel && cancel->load(std::memory_order_relaxed)) break;
        const std::string path = folder.empty()
                                     ? it->path().filename().string()
                                     : (fs::path(folder) / it->path().filename()).string();
        if (!IsPictureName(path)) continue;
        // Follows links; a pipe or device named like a picture is left out.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        found.push_back(path);
    }
    // stable_sort keeps directory order among names the comparison calls equal.
    std::stable_sort(found.begin(), found.end(), BrowsingOrderLess);
    return found;
}

} // namespace lumara
