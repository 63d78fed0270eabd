#pragma once
// What the fuzz targets of the library-read types share: the imaging library
// set up once with a pixel limit the fuzzer's memory holds, then whatever
// opens must give its first pages, each turned and not turned by its
// orientation.
#include "codecs/imglib/ImgLib.h"

#include <cstddef>
#include <cstdint>

namespace lumara {

inline void CheckImgPages(const uint8_t* data, size_t size, int maxPages) {
    static const bool ready = [] {
        ImgInit();
        ImgSetMaxImagePixels(uint64_t(1) << 22);
        return true;
    }();
    (void)ready;
    ImgSetTurnByOrientation(size % 2 == 0);
    const HIMG image = ImgOpenMem(data, size, nullptr);
    if (image == 0) return;
    int count = 0;
    ImgPageCount(image, &count);
    BitmapInfoHeader info;
    const int walk = count < maxPages ? count : maxPages;
    for (int page = 0; page < walk; ++page)
        if (ImgSetPage(image, page)) ImgGetInfoStruct(image, &info);
    ImgClose(image);
}

} // namespace lumara
