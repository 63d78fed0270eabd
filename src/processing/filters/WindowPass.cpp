#include "WindowPass.h"

#include "processing/lut/ParallelRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumara {

namespace {

// Copies row src of width pixels into dst with reach pixels of padding on each
// side repeating the first and last pixel.
void PadRow(const uint8_t* src, int width, int reach, uint8_t* dst) {
    std::memcpy(dst + size_t(reach) * 3, src, size_t(width) * 3);
    uint8_t* right = dst + size_t(reach + width) * 3;
    const uint8_t* last = src + size_t(width - 1) * 3;
    for (int i = 0; i < reach; ++i) {
        std::memcpy(dst + size_t(i) * 3, src, 3);
        std::memcpy(right + size_t(i) * 3, last, 3);
    }
}

// Originals of the rows around each boundary between bands, taken before any
// band writes: rows [boundary - reach, boundary + reach).
struct BoundaryRows {
    int first = 0;
    int count = 0;
    std::vector<uint8_t> bytes;
};

} // namespace

void WindowPass(Bitmap& picture, int reach, int firstRow, int endRow,
                const std::function<WindowRow()>& makeRow) {
    const int width = picture.Width();
    const int height = picture.Height();
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, height);
    if (picture.Empty() || picture.Depth() != 24 || width <= 0 || firstRow >= endRow) return;

    const int count = endRow - firstRow;
    const int bands = RowBandCount(count, int64_t(width) * count);
    std::vector<int> starts(size_t(bands) + 1);
    for (int b = 0; b <= bands; ++b)
        starts[size_t(b)] = firstRow + int(int64_t(count) * b / bands);

    const size_t rowBytes = size_t(width) * 3;
    std::vector<BoundaryRows> boundaries;
    for (int b = 1; b < bands; ++b) {
        BoundaryRows saved;
        saved.first = std::max(0, starts[size_t(b)] - reach);
        saved.count = std::min(height, starts[size_t(b)] + reach) - saved.first;
        saved.bytes.resize(size_t(saved.count) * rowBytes);
        for (int i = 0; i < saved.count; ++i)
            std::memcpy(saved.bytes.data() + size_t(i) * rowBytes,
                        picture.ScanLine(saved.first + i), rowBytes);
        boundaries.push_back(std::move(saved));
    }

    const size_t padded = size_t(width + 2 * reach) * 3 + 1;
    const int window = 2 * reach + 1;

    auto runBand = [&](int band) {
        const int y0 = starts[size_t(band)];
        const int y1 = starts[size_t(band) + 1];
        // The original of row yy: rows of this band not yet written are in
        // the picture; rows of other bands in the boundary copies.
        auto original = [&](int yy) -> const uint8_t* {
            if ((yy < y0 && yy >= firstRow) || (yy >= y1 && yy < endRow)) {
                for (const BoundaryRows& saved : boundaries)
                    if (yy >= saved.first && yy < saved.first + saved.count)
                        return saved.bytes.data() + size_t(yy - saved.first) * rowBytes;
            }
            return picture.ScanLine(yy);
        };
        const WindowRow row = makeRow();
        std::vector<uint8_t> ring(padded * size_t(window));
        // ring slot of window row y + d is (y + d) mod window, so moving down
        // one row replaces exactly one slot.
        auto slotOf = [&](int yy) {
            return ring.data() + padded * size_t(((yy % window) + window) % window);
        };
        auto load = [&](int yy) {
            PadRow(original(std::clamp(yy, 0, height - 1)), width, reach, slotOf(yy));
        };
        for (int d = -reach; d < reach; ++d)
            load(y0 + d);
        std::vector<const uint8_t*> rows(static_cast<size_t>(window));
        for (int y = y0; y < y1; ++y) {
            load(y + reach);
            for (int i = 0; i < window; ++i)
                rows[size_t(i)] = slotOf(y - reach + i);
            row(rows.data(), picture.ScanLine(y), y);
        }
    };

    if (bands == 1) {
        runBand(0);
        return;
    }
    // One index per band, so the bands are exactly those computed above.
    RunRowBands(bands, bands, [&](int band, int, int) { runBand(band); });
}

} // namespace lumara
