/*
 * Pixelates a 24-bit picture in strips n rows high. For each strip it averages, per channel, n
 * consecutive pixels of the strip's second row, writes each average across those n columns of the
 * strip's first row, then copies that row over the rest of the strip.
 */
#include "Mosaic.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumara {

void Tile(Bitmap& picture, int n) {
    n = std::clamp(n, 2, 16);
    if (picture.Depth() != 24) picture.SetDepth(24);
    const int width = picture.Width(), height = picture.Height();
    const int64_t rowLength = int64_t(width) * 3;
    std::vector<uint8_t> sample(static_cast<size_t>(rowLength));
    std::vector<uint8_t> result(static_cast<size_t>(rowLength));
    // A strip is only made while a row follows y, so a one-row picture is unchanged. For example,
    // height 5 with n 2 leaves row 4 as it was.
    for (int y = 0; y < height - 1; y += n) {
        // The block's second row, read before the block is written.
        std::memcpy(sample.data(), picture.ScanLine(std::min(y + 1, height - 1)),
                    size_t(rowLength));
        std::memcpy(result.data(), picture.ScanLine(y), size_t(rowLength));
        // Blocks start every n pixels while the start byte is below rowLength - 7, so pictures 2
        // pixels wide or narrower get none. A last partial block is still averaged: width 11 with
        // n 4 starts a block at pixel 8, whose missing pixel 11 is read mirrored as pixel 5.
        for (int64_t c = 0; c < rowLength - 7; c += 3 * int64_t(n)) {
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int k = 0; k < n; ++k) {
                    int64_t pos = c + ch + 3 * k;
                    // Past the row's end the block mirrors back into it; a
                    // row narrower than the block stays inside it too.
                    if (pos >= rowLength) pos = c + ch - 3 * k;
                    pos = std::clamp<int64_t>(pos, ch, rowLength - 3 + ch);
                    sum += sample[size_t(pos)];
                }
                const uint8_t value = uint8_t(std::min(255, sum / n));
                for (int k = 0; k < n; ++k) {
                    const int64_t pos = c + ch + 3 * k;
                    if (pos < rowLength) result[size_t(pos)] = value;
                }
            }
        }
        std::memcpy(picture.ScanLine(y), result.data(), size_t(rowLength));
        // The rest of the strip takes the whole result row, so columns no block reached repeat row
        // y's original pixels.
        for (int r = y + 1; r < std::min(y + n, height); ++r)
            std::memcpy(picture.ScanLine(r), result.data(), size_t(rowLength));
    }
}

} // namespace lumara
