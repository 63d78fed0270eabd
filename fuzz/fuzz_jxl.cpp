// JPEG XL files as the imaging library opens them.
#include "ImgPagesCheck.h"
#include "codecs/jxl/JxlCodec.h"

using namespace lumara;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Only files the library would hand to this decoder.
    if (jxl::LooksLikeJxl(data, size)) CheckImgPages(data, size, 4);
    return 0;
}
