// HEIC, HEIF and AVIF files as the imaging library opens them.
#include "ImgPagesCheck.h"
#include "codecs/heif/HeifCodec.h"

using namespace lumara;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Only files the library would hand to this decoder.
    if (heif::LooksLikeHeif(data, size)) CheckImgPages(data, size, 4);
    return 0;
}
