// The shaped median. The window's values at 64 neighbouring bytes are taken
// together and put through a selection network (a sorting network pruned to
// the comparisons the median depends on), so the same min/max steps serve
// every byte of a block.

#include "NeighbourhoodFilters.h"
#include "WindowPass.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace lumara {

namespace {

// Half-widths of the window's rows, dy = -3 .. 3 (-1: the row is not in the
// window). Every shape is symmetric and each of its rows one run of cells.
constexpr int kHalfWidths[10][7] = {
    {-1, -1, -1, -1, -1, -1, -1}, // unused
    {-1, -1, 0, 1, 0, -1, -1},    // 1: plus
    {-1, -1, 1, 1, 1, -1, -1},    // 2: 3x3
    {-1, 0, 0, 2, 0, 0, -1},      // 3: cross of reach 2
    {-1, 0, 1, 2, 1, 0, -1},      // 4: diamond of reach 2
    {0, 0, 1, 3, 1, 0, 0},        // 5: cross of reach 3
    {-1, 2, 2, 2, 2, 2, -1},      // 6: 5x5
    {0, 1, 2, 3, 2, 1, 0},        // 7: diamond of reach 3
    {1, 2, 3, 3, 3, 2, 1},        // 8: 7x7 without three cells at each corner
    {3, 3, 3, 3, 3, 3, 3},        // 9: 7x7
};

constexpr int kBlock = 64;

struct Comparator {
    uint8_t low;
    uint8_t high;
};

// Batcher's odd-even merge sort for the next power of two, with the wires
// past n left out (they would hold +infinity and never move), then pruned
// backwards to the comparators that can change wire k.
std::vector<Comparator> SelectionNetwork(int n, int k) {
    int size = 1;
    while (size < n)
        size *= 2;
    std::vector<std::pair<int, int>> all;
    for (int p = 1; p < size; p *= 2)
        for (int step = p; step >= 1; step /= 2)
            for (int j = step % p; j + step < size; j += 2 * step)
                for (int i = 0; i < std::min(step, size - j - step); ++i)
                    if ((i + j) / (2 * p) == (i + j + step) / (2 * p)) {
                        const int a = i + j, b = i + j + step;
                        if (b < n) all.emplace_back(a, b);
                    }
    std::vector<bool> needed(size_t(n), false);
    needed[size_t(k)] = true;
    std::vector<Comparator> kept;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!needed[size_t(it->first)] && !needed[size_t(it->second)]) continue;
        needed[size_t(it->first)] = needed[size_t(it->second)] = true;
        kept.push_back({uint8_t(it->first), uint8_t(it->second)});
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

struct Shape {
    int reach = 1;
    int cells = 0;
    // Per cell: window row index (0 .. 2 x reach) and byte offset from the
    // centre.
    std::vector<std::pair<int, int>> offsets;
    std::vector<Comparator> network;
};

const Shape& ShapeOf(int level) {
    static std::array<Shape, 10> shapes;
    static std::once_flag once;
    std::call_once(once, [] {
        for (int l = 1; l <= 9; ++l) {
            Shape& s = shapes[size_t(l)];
            int reach = 0;
            for (int i = 0; i < 7; ++i)
                if (kHalfWidths[l][i] >= 0)
                    reach = std::max({reach, std::abs(i - 3), kHalfWidths[l][i]});
            s.reach = reach;
            for (int i = 0; i < 7; ++i) {
                const int half = kHalfWidths[l][i];
                for (int dx = -half; dx <= half; ++dx)
                    s.offsets.emplace_back(i - 3 + reach, 3 * dx);
            }
            s.cells = int(s.offsets.size());
            s.network = SelectionNetwork(s.cells, (s.cells - 1) / 2);
        }
    });
    return shapes[size_t(std::clamp(level, 1, 9))];
}

LUMARA_VECTOR_CLONES
void RunNetwork(uint8_t* values, const Comparator* net, int count) {
    for (int c = 0; c < count; ++c) {
        // Two different rows of the block: never the same bytes.
        uint8_t* __restrict lo = values + net[c].low * kBlock;
        uint8_t* __restrict hi = values + net[c].high * kBlock;
        for (int b = 0; b < kBlock; ++b) {
            const uint8_t x = lo[b], y = hi[b];
            lo[b] = x < y ? x : y;
            hi[b] = x < y ? y : x;
        }
    }
}

// The byte becomes the median only where the spot rule allows.
LUMARA_VECTOR_CLONES
void ApplySpot(const uint8_t* current, const uint8_t* median, uint8_t* out, int count, int spot) {
    const int limit = 4 * (spot < 0 ? -spot : spot);
    for (int b = 0; b < count; ++b) {
        const int c = current[b], m = median[b];
        const bool take = spot == 0 || (c > limit && (spot < 0 ? c < m : c > m));
        out[b] = static_cast<uint8_t>(take ? m : c);
    }
}

// The full 3x3 square: each column of three sorted once (neighbouring bytes
// share it), then the median of nine is the median of the largest low, the
// median middle and the smallest high.
LUMARA_VECTOR_CLONES
void SortColumns(const uint8_t* __restrict r0, const uint8_t* __restrict r1,
                 const uint8_t* __restrict r2, uint8_t* __restrict lo, uint8_t* __restrict mid,
                 uint8_t* __restrict hi, int bytes) {
    for (int q = 0; q < bytes; ++q) {
        const uint8_t a = r0[q], b = r1[q], c = r2[q];
        const uint8_t ab = a < b ? a : b, ba = a < b ? b : a;
        const uint8_t low = ab < c ? ab : c, up = ab < c ? c : ab;
        lo[q] = low;
        mid[q] = up < ba ? up : ba;
        hi[q] = up < ba ? ba : up;
    }
}

[[gnu::always_inline]] inline uint8_t Median3(uint8_t a, uint8_t b, uint8_t c) {
    const uint8_t low = a < b ? a : b, high = a < b ? b : a;
    const uint8_t upper = high < c ? high : c;
    return low < upper ? upper : low;
}

LUMARA_VECTOR_CLONES
void Median3x3Row(const uint8_t* __restrict lo, const uint8_t* __restrict mid,
                  const uint8_t* __restrict hi, uint8_t* __restrict out, int bytes) {
    for (int p = 0; p < bytes; ++p) {
        const int q = p + 3;
        const uint8_t l0 = lo[q - 3], l1 = lo[q], l2 = lo[q + 3];
        const uint8_t h0 = hi[q - 3], h1 = hi[q], h2 = hi[q + 3];
        const uint8_t maxLow = std::max(std::max(l0, l1), l2);
        const uint8_t minHigh = std::min(std::min(h0, h1), h2);
        out[p] = Median3(maxLow, Median3(mid[q - 3], mid[q], mid[q + 3]), minHigh);
    }
}

} // namespace

int MedianCells(int level) {
    return ShapeOf(level).cells;
}

int MedianReach(int level) {
    return ShapeOf(level).reach;
}

void Median(Bitmap& picture, int level, int spot) {
    const Shape& shape = ShapeOf(level);
    // Bytes above 255 never pass the spot test: nothing to do.
    if (4 * std::abs(spot) > 254) return;
    const int width = picture.Width();
    const int bytes = width * 3;
    const int reach = shape.reach;
    const int k = (shape.cells - 1) / 2;
    if (std::clamp(level, 1, 9) == 2) {
        const int padded = bytes + 6;
        WindowPass(picture, 1, 0, picture.Height(), [&]() -> WindowRow {
            auto scratch = std::make_shared<std::vector<uint8_t>>(size_t(padded) * 4);
            return [&, scratch](const uint8_t* const* rows, uint8_t* out, int) {
                uint8_t* lo = scratch->data();
                uint8_t* mid = lo + padded;
                uint8_t* hi = mid + padded;
                uint8_t* median = hi + padded;
                SortColumns(rows[0], rows[1], rows[2], lo, mid, hi, padded);
                Median3x3Row(lo, mid, hi, median, bytes);
                ApplySpot(rows[1] + 3, median, out, bytes, spot);
            };
        });
        return;
    }
    WindowPass(picture, reach, 0, picture.Height(), [&]() -> WindowRow {
        auto values = std::make_shared<std::vector<uint8_t>>(size_t(shape.cells) * kBlock);
        return [&, values](const uint8_t* const* rows, uint8_t* out, int) {
            uint8_t* v = values->data();
            for (int p = 0; p < bytes; p += kBlock) {
                const int count = std::min(kBlock, bytes - p);
                const int q = p + 3 * reach;
                for (int c = 0; c < shape.cells; ++c)
                    std::memcpy(v + c * kBlock,
                                rows[shape.offsets[size_t(c)].first] + q +
                                    shape.offsets[size_t(c)].second,
                                size_t(count));
                RunNetwork(v, shape.network.data(), int(shape.network.size()));
                ApplySpot(rows[reach] + q, v + k * kBlock, out + p, count, spot);
            }
        };
    });
}

} // namespace lumara
