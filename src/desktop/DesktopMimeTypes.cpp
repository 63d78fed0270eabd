#include "DesktopMimeTypes.h"

#include <algorithm>
#include <string_view>

namespace lumara {

namespace {

struct MimeRow {
    std::string_view typeName;
    std::vector<std::string> mimeTypes;
};

// By the file-type table's names. The first type of a row is the one the
// shared MIME database gives its extensions; the rest are older names that
// some programs still send. Rows the program cannot open yet stay empty, so
// that the desktop does not offer the viewer for files it would refuse.
const std::vector<MimeRow>& mimeRows() {
    static const std::vector<MimeRow> rows = {
        {"VUR", {}}, // album slideshows: not played yet
        {"BMP", {"image/bmp", "image/x-bmp", "image/x-ms-bmp"}},
        {"JPEG", {"image/jpeg", "image/pjpeg"}},
        {"PCD", {}}, // Photo CD: not read yet
        {"PCX", {"image/vnd.zbrush.pcx", "image/x-pcx"}},
        {"DCX", {"image/x-dcx"}},
        {"PNG", {"image/png"}},
        {"PSD", {}}, // not read yet
        {"RTF", {"application/rtf", "text/rtf"}},
        {"Text", {"text/plain"}},
        {"TGA", {"image/x-tga", "image/x-targa"}},
        {"TIFF", {"image/tiff"}},
        {"VideoCD", {}}, // media: not played yet
        {"WMF", {"image/wmf", "image/x-wmf", "application/x-msmetafile"}},
        {"EMF", {}}, // refused with a message, never offered
        {"GIF", {"image/gif"}},
        {"WebP", {"image/webp"}},
        {"HEIF", {"image/heif", "image/heic", "image/heif-sequence", "image/heic-sequence"}},
        {"AVIF", {"image/avif"}},
        {"JPEG XL", {"image/jxl"}},
        {"AVI", {}},
        {"MPEG", {}},
        {"QuickTime", {}},
        {"RealMedia", {}},
        {"WAV", {}},
        {"MPEG audio", {}},
        {"AIFF", {}},
        {"MIDI", {}},
        {"AU", {}},
    };
    return rows;
}

} // namespace

bool MimeTypesOfFileType(const std::string& typeName, std::vector<std::string>* mimeTypes) {
    for (const MimeRow& r : mimeRows())
        if (r.typeName == typeName) {
            if (mimeTypes) *mimeTypes = r.mimeTypes;
            return true;
        }
    return false;
}

std::vector<std::string> DesktopMimeTypes() {
    std::vector<std::string> all;
    for (const FileType& t : FileTypes()) {
        std::vector<std::string> types;
        if (!MimeTypesOfFileType(t.name, &types)) continue;
        for (const std::string& m : types)
            if (std::find(all.begin(), all.end(), m) == all.end()) all.push_back(m);
    }
    return all;
}

std::string DesktopMimeTypeValue() {
    std::string value;
    for (const std::string& m : DesktopMimeTypes())
        value += m + ";";
    return value;
}

std::vector<std::string> OwnMimeTypes() {
    return {"image/x-dcx"};
}

} // namespace lumara
