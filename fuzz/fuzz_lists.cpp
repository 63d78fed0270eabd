// Picture lists and album files as read from disc: decoding, line splitting,
// Windows paths, sections and every slide value.
#include "document/AlbumFile.h"
#include "document/ListFiles.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A folder that does not exist: lookups fail without touching real files.
    const std::string base = "/nonexistent-lumara-fuzz";
    volatile size_t n = lumara::ParsePictureList(bytes, base).size();
    lumara::TAlbum album;
    album.LoadText(bytes, base + "/a.vur");
    const lumara::AlbumHeader header = album.ReadHeader();
    const int last = header.slideCount < 64 ? header.slideCount : 64;
    for (int i = 1; i <= last; ++i) {
        const lumara::SlideValues slide = album.ReadSlide(i, i % 2 == 0);
        n = n + album.SlidePath(slide, header).size();
    }
    (void)n;
    return 0;
}
