#include "ContentType.h"

#include <cstring>
#include <fstream>

namespace lumara {

namespace {

struct Signature {
    const char* typeName;
    size_t offset;
    const char* bytes;
    size_t size;
};

// Checked in order; the PCX test below needs more than a fixed string.
constexpr Signature kSignatures[] = {
    {"JPEG", 0, "\xFF\xD8\xFF", 3},
    {"PNG", 0, "\x89PNG\r\n\x1A\n", 8},
    {"GIF", 0, "GIF87a", 6},
    {"GIF", 0, "GIF89a", 6},
    {"WebP", 8, "WEBP", 4},
    {"TIFF", 0, "II*\0", 4},
    {"TIFF", 0, "MM\0*", 4},
    {"TIFF", 0, "II+\0", 4},
    {"TIFF", 0, "MM\0+", 4},
    {"DCX", 0, "\xB1\x68\xDE\x3A", 4},
    {"PSD", 0, "8BPS", 4},
    {"RTF", 0, "{\\rtf", 5},
    {"WMF", 0, "\xD7\xCD\xC6\x9A", 4}, // placeable metafile
    {"BMP", 0, "BM", 2},
};

} // namespace

const FileType* FileTypeOfContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    char head[128] = {};
    in.read(head, sizeof head);
    const size_t got = size_t(in.gcount());
    for (const Signature& s : kSignatures) {
        if (got < s.offset + s.size || std::memcmp(head + s.offset, s.bytes, s.size) != 0) continue;
        if (std::strcmp(s.typeName, "WebP") == 0 && std::memcmp(head, "RIFF", 4) != 0) continue;
        return FindFileTypeByName(s.typeName);
    }
    // ZSoft PCX: manufacturer 10, a known version, run-length encoding and a
    // whole 128-byte header.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(head[i]); };
    if (got == sizeof head && byte(0) == 10 && byte(1) <= 5 && byte(1) != 1 && byte(2) == 1)
        return FindFileTypeByName("PCX");
    return nullptr;
}

} // namespace lumara
