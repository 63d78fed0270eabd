// JPEG XL files (libjxl) as the imaging library opens them: whatever opens must give
// every page, each turned and not turned by its orientation.
#include "codecs/imglib/ImgLib.h"
#include "codecs/jxl/JxlCodec.h"

#include <cstddef>
#include <cstdint>

using namespace lumara;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        ImgInit();
        // Small enough that no input makes the fuzzer run out of memory.
        ImgSetMaxImagePixels(uint64_t(1) << 22);
        return true;
    }();
    (void)ready;
    // Only files the library would hand to this decoder.
    if (!jxl::LooksLikeJxl(data, size)) return 0;
    ImgSetTurnByOrientation(size % 2 == 0);
    const HIMG image = ImgOpenMem(data, size, nullptr);
    if (image == 0) return 0;
    int count = 0;
    ImgPageCount(image, &count);
    BitmapInfoHeader info;
    const int walk = count < 4 ? count : 4;
    for (int page = 0; page < walk; ++page)
        if (ImgSetPage(image, page)) ImgGetInfoStruct(image, &info);
    ImgClose(image);
    return 0;
}
