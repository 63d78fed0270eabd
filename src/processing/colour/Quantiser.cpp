/*
 * Reduces a picture of any depth to a palette picture of 1, 4 or 8 bits. ReduceColours chooses the
 * route: gray levels; an exact palette when the picture has few enough colours; or a fixed or
 * median-cut palette mapped through MapColours with no dithering, ordered dithering or error
 * diffusion. The median cut works on a histogram of 5 bits per channel, splits boxes until the
 * count is reached, then refines the entries with a few rounds of nearest-mean moves. Every mapper
 * reads rows through RowReader as blue, green, red bytes and writes indices with PutIndex, which
 * ORs bits into the output rows.
 */
#include "Quantiser.h"

#include "processing/lut/ParallelRows.h"

#include "codecs/model/Exceptions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lumara {

namespace {

// One row of a picture of any depth as blue, green, red bytes.
class RowReader {
  public:
    // The buffer is needed only for pictures that are not 24-bit; a 24-bit row is read in place.
    explicit RowReader(const Bitmap& picture)
        : picture_(picture), row_(picture.Depth() == 24 ? 0 : size_t(picture.Width()) * 3) {}

    // The returned pointer stays valid only until the next call, since other depths reuse one
    // buffer.
    const uint8_t* Row(int y) {
        if (picture_.Depth() == 24) return picture_.ScanLine(y);
        uint8_t* out = row_.data();
        for (int x = 0; x < picture_.Width(); ++x, out += 3) {
            const uint32_t c = picture_.PixelColor(x, y);
            out[0] = uint8_t(BlueOf(c));
            out[1] = uint8_t(GreenOf(c));
            out[2] = uint8_t(RedOf(c));
        }
        return row_.data();
    }

  private:
    const Bitmap& picture_;
    std::vector<uint8_t> row_;
};

// Indices are ORed in, so each pixel's bits must be clear beforehand. At 4 bits an even x takes
// the high nibble. Any depth other than 8 or 4 is treated as 1 bit, most significant bit first,
// where index 0 writes nothing.
void PutIndex(uint8_t* row, int x, int depth, int index) {
    if (depth == 8) {
        row[x] = uint8_t(index);
    } else if (depth == 4) {
        row[x >> 1] = uint8_t(row[x >> 1] | ((x & 1) ? index : index << 4));
    } else if (index) {
        row[x >> 3] = uint8_t(row[x >> 3] | (0x80 >> (x & 7)));
    }
}

// The picture's colours, or empty when it has more than limit of them.
Palette FewColours(const Bitmap& picture, int limit) {
    std::unordered_set<uint32_t> seen;
    Palette colours;
    RowReader reader(picture);
    for (int y = 0; y < picture.Height(); ++y) {
        const uint8_t* p = reader.Row(y);
        // A run of one colour in a row costs one comparison per pixel instead of a set lookup; the
        // run memory restarts every row.
        uint32_t last = 0xFFFFFFFFu;
        for (int x = 0; x < picture.Width(); ++x, p += 3) {
            const uint32_t c = MakeColor(p[2], p[1], p[0]);
            if (c == last) continue;
            last = c;
            if (seen.insert(c).second) {
                // The first colour beyond limit ends the search at once. Otherwise colours come
                // out in order of first appearance. Example: limit 2 and a row of red, red, blue,
                // green returns empty at green.
                if (int(colours.size()) == limit) return {};
                colours.push_back(c);
            }
        }
    }
    return colours;
}

// ---- Median cut over a histogram of 5 bits per channel

constexpr int kBits = 5;
constexpr int kSide = 1 << kBits;
// 32 cells per channel, 32768 in all.
constexpr int kCells = kSide * kSide * kSide;

inline int CellOf(int r, int g, int b) {
    // Red takes the top five bits of the index. Example: r 200, g 100, b 8 fall in cells 25, 12
    // and 1, giving index 25 * 1024 + 12 * 32 + 1 = 25985.
    return ((r >> 3) << (2 * kBits)) | ((g >> 3) << kBits) | (b >> 3);
}

// Counts and sums of the colours of a cell or a box.
struct Moments {
    uint64_t n = 0;
    uint64_t sum[3] = {0, 0, 0}; // red, green, blue
    uint64_t squares = 0;        // sum of r*r + g*g + b*b

    void Add(const Moments& o) {
        n += o.n;
        for (int k = 0; k < 3; ++k)
            sum[k] += o.sum[k];
        squares += o.squares;
    }
    // Sum of squared distances to the mean.
    double Error() const {
        if (n == 0) return 0;
        double s = 0;
        for (int k = 0; k < 3; ++k)
            s += double(sum[k]) * double(sum[k]);
        // Q minus S_k^2 / n summed over the three channels equals the sum of squared deviations,
        // so the sums alone give the error without revisiting pixels.
        return double(squares) - s / double(n);
    }
    uint32_t Mean() const {
        if (n == 0) return 0;
        // Adding n / 2 before dividing rounds each channel's mean half up.
        return MakeColor(int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n),
                         int((sum[2] + n / 2) / n));
    }
};

struct Histogram {
    std::vector<Moments> cells = std::vector<Moments>(size_t(kCells));
};

Histogram BuildHistogram(const Bitmap& picture) {
    const int height = picture.Height();
    const int width = picture.Width();
    // Row bands split the counting across threads, each band filling its own Counts.
    const int bands = RowBandCount(height, int64_t{width} * height);
    // Counts per band, merged afterwards: the sums are exact, so the result
    // does not depend on the split.
    struct Counts {
        std::vector<uint64_t> n, r, g, b, sq;
    };
    std::vector<Counts> partial(size_t(std::max(1, bands)));
    RunRowBands(std::max(1, bands), height, [&](int band, int y0, int y1) {
        Counts& c = partial[size_t(band)];
        // Vectors are sized inside the band, so a band that never runs leaves them empty, which
        // the merge skips.
        for (auto* v : {&c.n, &c.r, &c.g, &c.b, &c.sq})
            v->assign(size_t(kCells), 0);
        RowReader reader(picture);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* p = reader.Row(y);
            for (int x = 0; x < width; ++x, p += 3) {
                const int b = p[0], g = p[1], r = p[2];
                const size_t cell = size_t(CellOf(r, g, b));
                ++c.n[cell];
                c.r[cell] += uint64_t(r);
                c.g[cell] += uint64_t(g);
                c.b[cell] += uint64_t(b);
                // A pixel adds at most 3 * 255^2 = 195075, so 64-bit sums hold very large
                // pictures.
                c.sq[cell] += uint64_t(r * r + g * g + b * b);
            }
        }
    });
    // Exact sums, merged in band order: the result does not depend on the split.
    Histogram h;
    for (const Counts& c : partial) {
        if (c.n.empty()) continue;
        for (size_t i = 0; i < size_t(kCells); ++i) {
            if (!c.n[i]) continue;
            Moments& m = h.cells[i];
            m.n += c.n[i];
            m.sum[0] += c.r[i];
            m.sum[1] += c.g[i];
            m.sum[2] += c.b[i];
            m.squares += c.sq[i];
        }
    }
    return h;
}

struct Box {
    // lo and hi are inclusive cell coordinates per channel. m sums the pixels inside the box, and
    // cellsUsed counts its occupied cells.
    int lo[3] = {0, 0, 0};
    int hi[3] = {kSide - 1, kSide - 1, kSide - 1}; // inclusive, in cells
    Moments m;
    int cellsUsed = 0;
};

class MedianCut {
  public:
    explicit MedianCut(const Histogram& h) : h_(h) {}

    Palette Choose(int colours) {
        std::vector<Box> boxes(1);
        Tighten(boxes[0]);
        // A histogram with no pixels gives an empty palette.
        if (boxes[0].m.n == 0) return {};
        while (int(boxes.size()) < colours) {
            // The box whose colours lie farthest from its mean, the squared
            // error divided by the root of its count: a little weight moves
            // from busy colours to rare ones, which keeps the worst pixels
            // nearer their colour at hardly any cost to the average.
            int best = -1;
            double bestError = 0;
            for (size_t i = 0; i < boxes.size(); ++i) {
                // A box of one occupied cell cannot be divided further.
                if (boxes[i].cellsUsed < 2) continue;
                const double e = boxes[i].m.Error() / std::sqrt(double(boxes[i].m.n));
                if (best < 0 || e > bestError) {
                    best = int(i);
                    bestError = e;
                }
            }
            // Fewer entries than asked come out when every box is down to one cell or a split
            // fails.
            if (best < 0) break;
            Box second;
            if (!Split(boxes[size_t(best)], second)) break;
            boxes.push_back(second);
        }
        Palette palette;
        for (const Box& b : boxes)
            palette.push_back(b.m.Mean());
        // Refine can merge entries, so the palette returned may be shorter than the number of
        // boxes.
        Refine(palette);
        return palette;
    }

  private:
    const Moments& Cell(int r, int g, int b) const {
        // Same packing as CellOf, but taking cell coordinates rather than levels.
        return h_.cells[size_t((r << (2 * kBits)) | (g << kBits) | b)];
    }

    template <class F> void EachCell(const Box& box, F f) const {
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const Moments& c = Cell(r, g, b);
                    if (c.n) f(r, g, b, c);
                }
    }

    // Shrinks the box to its occupied cells and sums them.
    void Tighten(Box& box) const {
        // The starting bounds lie outside the grid, so the first occupied cell sets both ends.
        int lo[3] = {kSide, kSide, kSide}, hi[3] = {-1, -1, -1};
        Moments m;
        int used = 0;
        EachCell(box, [&](int r, int g, int b, const Moments& c) {
            const int v[3] = {r, g, b};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
            m.Add(c);
            ++used;
        });
        box.m = m;
        box.cellsUsed = used;
        // An empty box keeps its old bounds and a zero sum.
        if (used == 0) return;
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = lo[k];
            box.hi[k] = hi[k];
        }
    }

    // Cuts the box across the axis and at the place that leave the least
    // squared error in the two halves.
    bool Split(Box& box, Box& second) const {
        // slices[a][v] sums every cell whose coordinate on axis a is v, so the lower side of a cut
        // is a running sum.
        std::array<std::array<Moments, kSide>, 3> slices{};
        EachCell(box, [&](int r, int g, int b, const Moments& c) {
            slices[0][size_t(r)].Add(c);
            slices[1][size_t(g)].Add(c);
            slices[2][size_t(b)].Add(c);
        });
        int bestAxis = -1, bestCut = 0;
        double bestGain = -1;
        for (int axis = 0; axis < 3; ++axis) {
            Moments below;
            // A cut lies between v and v + 1, so v stops before hi and each side covers at least
            // one slice.
            for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
                below.Add(slices[size_t(axis)][size_t(v)]);
                if (below.n == 0 || below.n == box.m.n) continue;
                // Only n is reduced here; above.sum still holds the box totals, which is why sa
                // subtracts below.sum.
                Moments above = box.m;
                above.n -= below.n;
                double gain = 0;
                for (int k = 0; k < 3; ++k) {
                    const double sb = double(below.sum[k]);
                    const double sa = double(above.sum[k] - below.sum[k]);
                    // A side's squared error is its sum of squares minus S^2 / n per channel. The
                    // total of squares is fixed by the box, so the largest total of S^2 / n over
                    // both sides leaves the least error.
                    gain += sb * sb / double(below.n) + sa * sa / double(above.n);
                }
                if (gain > bestGain) {
                    bestGain = gain;
                    bestAxis = axis;
                    bestCut = v;
                }
            }
        }
        // No axis offered a cut with pixels on both sides.
        if (bestAxis < 0) return false;
        second = box;
        // The box keeps the lower part up to bestCut and the copy takes the rest; Tighten then
        // shrinks and re-sums both.
        box.hi[bestAxis] = bestCut;
        second.lo[bestAxis] = bestCut + 1;
        Tighten(box);
        Tighten(second);
        return true;
    }

    // A few rounds of moving each entry to the mean of the cells nearest to it.
    void Refine(Palette& palette) const {
        struct Used {
            int r, g, b;
            const Moments* m;
        };
        std::vector<Used> used;
        // Each occupied cell stands for its pixels at its mean colour, weighted by its count.
        for (int i = 0; i < kCells; ++i) {
            const Moments& m = h_.cells[size_t(i)];
            if (!m.n) continue;
            const uint32_t c = m.Mean();
            used.push_back({RedOf(c), GreenOf(c), BlueOf(c), &m});
        }
        const size_t n = palette.size();
        // Each round assigns every cell to its closest entry by squared distance, the lowest index
        // winning a tie. Each entry then moves to the weighted mean of its cells.
        for (int round = 0; round < 3; ++round) {
            std::vector<Moments> sums(n);
            for (const Used& u : used) {
                int best = 0, bestD = 1 << 30;
                for (size_t i = 0; i < n; ++i) {
                    const uint32_t p = palette[i];
                    const int dr = u.r - RedOf(p), dg = u.g - GreenOf(p), db = u.b - BlueOf(p);
                    const int d = dr * dr + dg * dg + db * db;
                    if (d < bestD) {
                        bestD = d;
                        best = int(i);
                    }
                }
                sums[size_t(best)].Add(*u.m);
            }
            for (size_t i = 0; i < n; ++i)
                if (sums[i].n) palette[i] = sums[i].Mean();
        }
        // Two entries may have met; the duplicates go.
        Palette unique;
        // The first occurrence wins, so the remaining entries keep their order.
        for (uint32_t c : palette)
            if (std::find(unique.begin(), unique.end(), c) == unique.end()) unique.push_back(c);
        palette = std::move(unique);
    }

    const Histogram& h_;
};

// ---- Mapping

// The nearest palette entry of a colour, worked out once per cell of 2 bits
// per channel (for the cell's centre) and remembered.
class Nearest {
  public:
    explicit Nearest(const Palette& palette)
        : cache_(size_t(1) << 18, int16_t(-1)), count_(int(palette.size())) {
        // At most 256 entries are stored, the size of the component arrays.
        for (size_t i = 0; i < palette.size() && i < 256; ++i) {
            r_[i] = RedOf(palette[i]);
            g_[i] = GreenOf(palette[i]);
            b_[i] = BlueOf(palette[i]);
        }
    }

    int Find(int r, int g, int b) {
        // Example: r 202, g 7, b 255 give key (50 << 12) | (1 << 6) | 63.
        const size_t key = (size_t(r >> 2) << 12) | (size_t(g >> 2) << 6) | size_t(b >> 2);
        int16_t& slot = cache_[key];
        // The cell is searched from one point. 202 lies in the cell 200..203 and is searched as
        // 201, so every colour in the cell shares the answer.
        if (slot < 0) slot = int16_t(Search((r & ~3) | 1, (g & ~3) | 1, (b & ~3) | 1));
        return slot;
    }

  private:
    // Linear search by squared distance; a tie keeps the lower index.
    int Search(int r, int g, int b) const {
        int best = 0, bestD = 1 << 30;
        for (int i = 0; i < count_; ++i) {
            const int dr = r - r_[i], dg = g - g_[i], db = b - b_[i];
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        return best;
    }

    std::vector<int16_t> cache_;
    int count_;
    int r_[256] = {}, g_[256] = {}, b_[256] = {};
};

// The Bayer matrix of 8 by 8, thresholds 0..63.
constexpr std::array<std::array<uint8_t, 8>, 8> kBayer = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

// The distance between neighbouring levels of a channel in a palette of n
// colours spread evenly over the colour cube.
int LevelSpread(size_t n) {
    if (n <= 2) return 255;
    if (n <= 16) return 128;
    // Example: cbrt 256 is about 6.35, so 256 entries give side 6 and a spread of 255 / 5 = 51.
    const int side = std::max(2, int(std::cbrt(double(n))));
    return 255 / (side - 1);
}

void MapNearest(const Bitmap& picture, Bitmap& out, Nearest& nearest, int depth) {
    RowReader reader(picture);
    for (int y = 0; y < picture.Height(); ++y) {
        const uint8_t* p = reader.Row(y);
        uint8_t* dst = out.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x, p += 3)
            PutIndex(dst, x, depth, nearest.Find(p[2], p[1], p[0]));
    }
}

void MapOrdered(const Bitmap& picture, Bitmap& out, Nearest& nearest, int depth, int spread) {
    // Offsets of each threshold, centred on 0: (2t + 1 - 64) * spread / 128.
    std::array<int, 64> offset{};
    for (int t = 0; t < 64; ++t)
        offset[size_t(t)] = (2 * t + 1 - 64) * spread / 128;
    RowReader reader(picture);
    for (int y = 0; y < picture.Height(); ++y) {
        const uint8_t* p = reader.Row(y);
        uint8_t* dst = out.ScanLine(y);
        const auto& bayer = kBayer[size_t(y & 7)];
        for (int x = 0; x < picture.Width(); ++x, p += 3) {
            // The same offset goes on all three channels, clamped to 0..255, before the nearest
            // entry is looked up.
            const int o = offset[bayer[size_t(x & 7)]];
            PutIndex(dst, x, depth,
                     nearest.Find(std::clamp(p[2] + o, 0, 255), std::clamp(p[1] + o, 0, 255),
                                  std::clamp(p[0] + o, 0, 255)));
        }
    }
}

void MapDiffused(const Bitmap& picture, Bitmap& out, const Palette& palette, Nearest& nearest,
                 int depth) {
    const int w = picture.Width();
    // Errors in sixteenths, red, green, blue per pixel: exactly the row, no
    // margin, so a term that would fall outside the row is dropped.
    std::vector<int> thisRow(size_t(w) * 3, 0), nextRow(size_t(w) * 3, 0);
    RowReader reader(picture);
    for (int y = 0; y < picture.Height(); ++y) {
        const uint8_t* src = reader.Row(y);
        uint8_t* dst = out.ScanLine(y);
        // After the swap below, nextRow holds the row just finished, so it must be cleared before
        // collecting this row's spill.
        std::fill(nextRow.begin(), nextRow.end(), 0);
        // Rows are scanned in serpentine order: odd rows run right to left, and ahead and behind
        // follow the direction.
        const bool leftward = (y & 1) != 0;
        const int step = leftward ? -1 : 1;
        for (int i = 0; i < w; ++i) {
            const int x = leftward ? w - 1 - i : i;
            const uint8_t* p = src + size_t(x) * 3;
            int* e = &thisRow[size_t(x) * 3];
            // (e + 8) >> 4 turns sixteenths into whole levels, rounded to nearest. Example: e 126
            // gives 134 >> 4 = 8.
            const int v[3] = {std::clamp(p[2] + ((e[0] + 8) >> 4), 0, 255),
                              std::clamp(p[1] + ((e[1] + 8) >> 4), 0, 255),
                              std::clamp(p[0] + ((e[2] + 8) >> 4), 0, 255)};
            const int index = nearest.Find(v[0], v[1], v[2]);
            PutIndex(dst, x, depth, index);
            const uint32_t c = palette[size_t(index)];
            // 15/16 of the error goes on: full strength lets errors pile up
            // into noise far from the colour where the palette is sparse.
            const int err[3] = {(v[0] - RedOf(c)) * 15 / 16, (v[1] - GreenOf(c)) * 15 / 16,
                                (v[2] - BlueOf(c)) * 15 / 16};
            // The weights are 7 ahead, 1 ahead below, 3 behind below and 5 below, which add to 16.
            // Example: a red of 100 mapped to an entry of 80 gives err 20 * 15 / 16 = 18, so the
            // next pixel receives 126 sixteenths.
            const int ahead = x + step, behind = x - step;
            const bool hasAhead = ahead >= 0 && ahead < w;
            const bool hasBehind = behind >= 0 && behind < w;
            for (size_t k = 0; k < 3; ++k) {
                if (hasAhead) {
                    thisRow[size_t(ahead) * 3 + k] += err[k] * 7;
                    nextRow[size_t(ahead) * 3 + k] += err[k];
                }
                if (hasBehind) nextRow[size_t(behind) * 3 + k] += err[k] * 3;
                nextRow[size_t(x) * 3 + k] += err[k] * 5;
            }
        }
        // The next-row terms become the errors of the row to come.
        thisRow.swap(nextRow);
    }
}

// Gray levels: each pixel's gray value as Gray shades computes it, to the
// nearest of count levels.
Bitmap MapGray(const Bitmap& picture, int count, int depth) {
    Bitmap out(picture.Width(), picture.Height(), depth);
    out.palette = GrayPalette(count);
    // Example: 16 levels give step 17, and gray 200 gives index (200 + 8) / 17 = 12. The min keeps
    // the index within count - 1.
    const int step = 255 / (count - 1);
    RowReader reader(picture);
    for (int y = 0; y < picture.Height(); ++y) {
        const uint8_t* p = reader.Row(y);
        uint8_t* dst = out.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x, p += 3) {
            // Uses the same truncated terms as DoGray, so the gray value is at most 254.
            const int g = p[2] * 3 / 10 + p[1] * 6 / 10 + p[0] / 10;
            PutIndex(dst, x, depth, std::min(count - 1, (g + step / 2) / step));
        }
    }
    return out;
}

Bitmap MapExact(const Bitmap& picture, const Palette& palette, int depth) {
    Bitmap out(picture.Width(), picture.Height(), depth);
    out.palette = palette;
    std::unordered_map<uint32_t, int> index;
    for (size_t i = 0; i < palette.size(); ++i)
        index.emplace(palette[i], int(i));
    RowReader reader(picture);
    // The run memory spans the whole picture, not just a row.
    uint32_t last = 0xFFFFFFFFu;
    int lastIndex = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        const uint8_t* p = reader.Row(y);
        uint8_t* dst = out.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x, p += 3) {
            const uint32_t c = MakeColor(p[2], p[1], p[0]);
            if (c != last) {
                last = c;
                // at throws std::out_of_range for a colour missing from the palette. The only
                // caller passes FewColours of the same picture, which holds every colour it has.
                lastIndex = index.at(c);
            }
            PutIndex(dst, x, depth, lastIndex);
        }
    }
    return out;
}

} // namespace

ReductionMethod ReductionMethodFromFlags(int flags) {
    ReductionMethod m;
    // Any of the four fixed or ordered flags picks the fixed palette, taking precedence over
    // kReduceGray.
    const bool fixed =
        (flags & (kReduceFixedNearest | kReduceFixedOrdered | kReduceFixed | kReduceOrdered)) != 0;
    m.palette = fixed                        ? PaletteChoice::Fixed
                : (flags & kReduceGray) != 0 ? PaletteChoice::Gray
                                             : PaletteChoice::MedianCut;
    // Example: flags 0 give a median-cut palette with Floyd-Steinberg diffusion.
    // kReduceFixedNearest alone gives the fixed palette with no dithering.
    if ((flags & (kReduceFixedOrdered | kReduceOrdered)) != 0)
        m.dither = DitherKind::Ordered;
    else if ((flags & kReduceDiffuse) != 0 || flags == 0)
        m.dither = DitherKind::FloydSteinberg;
    else
        m.dither = DitherKind::None;
    return m;
}

int DepthForColours(int colours) {
    // 3 to 16 colours take 4 bits, and 17 to 256 take 8.
    return colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
}

Palette FixedColours(int colours) {
    if (colours <= 2) return {0x000000, 0xFFFFFF};
    if (colours <= 16) {
        const auto& p16 = DefaultPalette16();
        return Palette(p16.begin(), p16.begin() + colours);
    }
    // The cube side is the largest s, at least 2, with s^3 within colours. Example: 256 colours
    // give 6 levels per channel (216 entries) and 40 grays to fill.
    int side = 2;
    while ((side + 1) * (side + 1) * (side + 1) <= colours)
        ++side;
    Palette p;
    for (int r = 0; r < side; ++r)
        for (int g = 0; g < side; ++g)
            for (int b = 0; b < side; ++b)
                p.push_back(
                    MakeColor(r * 255 / (side - 1), g * 255 / (side - 1), b * 255 / (side - 1)));
    // Gray levels between the cube's own grays fill the rest.
    const int grays = colours - int(p.size());
    for (int i = 1; i <= grays; ++i) {
        // Grays are spaced at i * 255 / (grays + 1) inside 0..255. One the cube already holds is
        // skipped, so the palette can come out shorter than colours.
        const int v = i * 255 / (grays + 1);
        const uint32_t c = MakeColor(v, v, v);
        if (std::find(p.begin(), p.end(), c) == p.end()) p.push_back(c);
    }
    return p;
}

Palette MedianCutColours(const Bitmap& picture, int colours) {
    if (picture.Empty()) return {};
    // The count is clamped to 1..256 before the cut.
    return MedianCut(BuildHistogram(picture)).Choose(std::clamp(colours, 1, 256));
}

Bitmap MapColours(const Bitmap& picture, const Palette& palette, int depth, DitherKind dither) {
    // The palette must fit the depth: at most 2, 16 or 256 entries for 1, 4 or 8 bits.
    if (palette.empty() || palette.size() > (size_t(1) << depth))
        throw EInvalidGraphic("MapColours: a palette of " + std::to_string(palette.size()) +
                              " entries for " + std::to_string(depth) + " bits per pixel");
    Bitmap out(picture.Width(), picture.Height(), depth);
    out.palette = palette;
    out.xPelsPerMeter = picture.xPelsPerMeter;
    out.yPelsPerMeter = picture.yPelsPerMeter;
    // An empty picture gives an empty bitmap that already carries the palette and the resolution.
    if (picture.Empty()) return out;
    Nearest nearest(palette);
    switch (dither) {
    case DitherKind::None:
        MapNearest(picture, out, nearest, depth);
        break;
    case DitherKind::Ordered:
        MapOrdered(picture, out, nearest, depth, LevelSpread(palette.size()));
        break;
    case DitherKind::FloydSteinberg:
        MapDiffused(picture, out, palette, nearest, depth);
        break;
    }
    return out;
}

Bitmap ReduceColours(const Bitmap& picture, int colours, ReductionMethod method) {
    if (colours < 2 || colours > 256)
        throw EInvalidGraphic("ReduceColours: " + std::to_string(colours) +
                              " colours; a palette holds 2 to 256");
    const int depth = DepthForColours(colours);
    Bitmap out;
    if (method.palette == PaletteChoice::Gray) {
        // The gray route uses every level the depth holds, not colours. Example: 100 colours give
        // depth 8 and 256 grays.
        out = MapGray(picture, depth == 8 ? 256 : depth == 4 ? 16 : 2, depth);
    } else if (Palette exact = FewColours(picture, colours); !exact.empty()) {
        out = MapExact(picture, exact, depth);
    } else {
        const Palette palette = method.palette == PaletteChoice::Fixed
                                    ? FixedColours(colours)
                                    : MedianCutColours(picture, colours);
        out = MapColours(picture, palette, depth, method.dither);
    }
    // MapGray and MapExact do not copy the resolution, so it is set here for every route.
    out.xPelsPerMeter = picture.xPelsPerMeter;
    out.yPelsPerMeter = picture.yPelsPerMeter;
    return out;
}

} // namespace lumara
