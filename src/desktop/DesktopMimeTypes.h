#pragma once
// The MIME types of the kinds of file the program opens, for the desktop's
// file associations. Each row of the file-type table has an entry here, empty
// while the program cannot open that kind of file yet.

#include "document/FileTypes.h"

#include <string>
#include <vector>

namespace lumara {

// The MIME types of a file-type row by its name; false when the row has no
// entry here at all (a new row that needs one).
bool MimeTypesOfFileType(const std::string& typeName, std::vector<std::string>* mimeTypes);
// Every MIME type the desktop should open with the viewer, in the file-type
// table's order, each once.
std::vector<std::string> DesktopMimeTypes();
// The value of the .desktop file's MimeType key: "image/bmp;image/jpeg;...;".
std::string DesktopMimeTypeValue();
// The types the desktop's MIME database does not know, which the program
// installs itself (share/mime/packages): "image/x-dcx".
std::vector<std::string> OwnMimeTypes();

} // namespace lumara
