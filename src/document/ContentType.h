#pragma once
// The kind of a file told by its first bytes, for names without an extension
// the file-type table knows ("scan", "IMG 0042.final").

#include "FileTypes.h"

#include <string>

namespace lumara {

// The row whose signature the file starts with; null when none matches or the
// file cannot be read. TGA and plain text have no signature and never match.
const FileType* FileTypeOfContent(const std::string& path);

} // namespace lumara
