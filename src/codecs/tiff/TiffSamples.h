#pragma once
// TIFF pages whose samples are wider than a byte: 9- to 32-bit integers
// scaled to 8 bits over their whole range, 32- and 64-bit floating point
// mapped from 0..1 when every value lies there, else from their own minimum
// to maximum. Grey pages become 8-bit grey, RGB pages 24-bit; extra samples
// (alpha) are left out. Both TIFF readers share this.

#include "codecs/model/Bitmap.h"

#include <cstdint>
#include <stdexcept>
#include <string>

typedef struct tiff TIFF;

namespace lumara::tiffsamples {

class DeepSampleError : public std::runtime_error {
  public:
    explicit DeepSampleError(const std::string& text) : std::runtime_error(text) {}
};

// True when the current page holds grey or RGB samples this reader takes
// and the byte-wide readers do not.
bool IsDeepPage(TIFF* tif);
// 8 for grey pages, 24 for RGB.
int DeepPageDepth(TIFF* tif);
// Decodes the current page; sizes above maxPixels are refused before any
// memory is taken. Raises DeepSampleError with the reason.
Bitmap DecodeDeepPage(TIFF* tif, uint64_t maxPixels);

} // namespace lumara::tiffsamples
