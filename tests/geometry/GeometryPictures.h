#pragma once
// Small pictures for the geometry tests: every pixel a different-looking
// value, at any depth, with a palette whose entries are all distinct.

#include "codecs/model/Bitmap.h"

#include <cstdint>

namespace lumara::test {

inline Bitmap PatternPicture(int width, int height, int depth, uint32_t seed = 1) {
    Bitmap b(width, height, depth);
    uint32_t state = seed * 2654435761u + 17;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    if (depth != 24) {
        const int entries = 1 << depth;
        b.palette.resize(size_t(entries));
        for (int i = 0; i < entries; ++i)
            b.palette[size_t(i)] = MakeColor(i * 7 % 256, (i * 53) % 256, 255 - i);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (depth == 24) {
                uint8_t* p = b.ScanLine(y) + size_t(x) * 3;
                const uint32_t v = next();
                p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
            } else {
                b.SetPixelIndex(x, y, int(next() % uint32_t(1 << depth)));
            }
        }
    return b;
}

inline Bitmap Filled(int width, int height, uint32_t colour) {
    Bitmap b(width, height, 24);
    b.Fill(colour);
    return b;
}

} // namespace lumara::test
