#pragma once
// The benchmarks' stand-in for a photograph: smooth gradients in each
// channel with a little noise, so that tables, histograms and HLS passes see
// varied levels as they do on real pictures.

#include "codecs/model/Bitmap.h"

#include <algorithm>
#include <cstdint>

namespace lumara::bench {

inline void FillSyntheticPhoto(Bitmap& bitmap, int width, int height) {
    bitmap.Create(width, height, 24);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* p = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 28) - 8;
            auto level = [noise](int v) {
                return static_cast<uint8_t>(std::clamp(v + noise, 0, 255));
            };
            p[0] = level(x * 255 / width);
            p[1] = level(y * 255 / height);
            p[2] = level((x + y) * 255 / (width + height));
        }
    }
}

} // namespace lumara::bench
