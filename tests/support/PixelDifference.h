#pragma once
// How far two pictures of the same size are apart: the mean absolute
// difference over the three colour channels, in levels.
#include "codecs/model/Bitmap.h"

#include <cstdint>
#include <cstdlib>

namespace lumara {

inline double meanDifference(const Bitmap& a, const Bitmap& b) {
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const uint32_t p = a.PixelColor(x, y), q = b.PixelColor(x, y);
            for (int shift = 0; shift < 24; shift += 8)
                sum += std::abs(int(p >> shift & 255) - int(q >> shift & 255));
        }
    return sum / (3.0 * a.Width() * a.Height());
}

} // namespace lumara
