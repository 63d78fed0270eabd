#include "Compute.h"

#include "document/Document.h"
#include "document/Undo.h"
#include "processing/lut/Hls.h"
#include "processing/lut/ParallelRows.h"
#include "processing/lut/TrueColour.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

namespace lumara {

namespace {

std::string SizeText(const Bitmap& b) {
    return std::to_string(b.Width()) + "x" + std::to_string(b.Height()) + " at " +
           std::to_string(b.Depth()) + " bits";
}

// fn(p, q, bytes) for each row of picture and second, rows split over cores.
template <class Fn> void ForEachRowPair(Bitmap& picture, const Bitmap& second, Fn&& fn) {
    const size_t bytes = size_t(picture.Width()) * 3;
    ParallelRows(picture.Height(), PixelCount(picture), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            fn(y, picture.ScanLine(y), second.ScanLine(y), bytes);
    });
}

inline uint8_t Clamp255(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// The three truncated terms of the mask luma, one table each.
struct LumaTables {
    std::array<uint8_t, 256> r{}, g{}, b{};
    LumaTables() {
        for (int i = 0; i < 256; ++i) {
            r[size_t(i)] = uint8_t(i * 3 / 10);
            g[size_t(i)] = uint8_t(i * 6 / 10);
            b[size_t(i)] = uint8_t(i / 10);
        }
    }
    // p points at blue, green, red.
    int Of(const uint8_t* p) const { return b[p[0]] + g[p[1]] + r[p[2]]; }
};

const LumaTables& Luma() {
    static const LumaTables tables;
    return tables;
}

// The measure of the current pixel mixed with the second's: mix 99 keeps the
// current one, 0 takes the second's.
inline int MixMeasure(int current, int other, int mix) {
    if (mix >= 99) return current;
    if (mix == 0) return other;
    return std::clamp(current * mix / 99 + other * (99 - mix) / 99, 0, 255);
}

// The weight w of the current picture out of top (255 or 127) per measure 0..255.
using WeightTable = std::array<int, 256>;

// c <- w * c div top + d * (top - w) div top for each channel.
template <int Top> inline void BlendPixel(uint8_t* p, const uint8_t* q, int w) {
    for (int ch = 0; ch < 3; ++ch)
        p[ch] = Clamp255(w * p[ch] / Top + q[ch] * (Top - w) / Top);
}

// The tone masks share one pass: a measure per pixel of each picture, mixed,
// then a weight from the table.
template <int Top, class Measure>
void ToneMaskPass(Bitmap& picture, const Bitmap& second, const WeightTable& weight, int mix,
                  Measure&& measure) {
    ForEachRowPair(picture, second, [&](int, uint8_t* p, const uint8_t* q, size_t bytes) {
        for (size_t i = 0; i < bytes; i += 3) {
            const int own = measure(p + i);
            const int e = mix >= 99 ? own : MixMeasure(own, measure(q + i), mix);
            BlendPixel<Top>(p + i, q + i, weight[size_t(e)]);
        }
    });
}

// Midtone weights: GreenMap[127 - |m - 127|]; a measure of 255 would read one
// entry before the table and takes entry 0, as 254 does.
WeightTable MidtoneWeights(const ChannelMaps& maps) {
    WeightTable w{};
    for (int m = 0; m < 256; ++m)
        w[size_t(m)] = maps.GreenMap[size_t(std::max(0, 127 - std::abs(m - 127)))];
    return w;
}

// |L - S| * 255 div 3600 of a pixel (blue, green, red).
inline int ContrastMeasure(const uint8_t* p) {
    const int mx = std::max({p[0], p[1], p[2]});
    const int mn = std::min({p[0], p[1], p[2]});
    const HlsColor ls = hls_detail::LightnessAndSaturation(mx, mn);
    return std::abs(ls.L - ls.S) * 255 / 3600;
}

// Squared HLS distance (up to 3 * 3600^2 for centres within 0..3600, far more
// for packed centres a batch line may carry) scaled to 0..255 in 64 bits.
constexpr int64_t kLargestDistance = 38'880'000;

inline bool Within(int v, int centre, int band) {
    return centre - band < v && v < centre + band;
}

inline bool InsideKey(const HlsColor& c, const ColorKey& key) {
    return Within(c.H, key.hue, key.hueBand) && Within(c.L, key.lum, key.lumBand) &&
           Within(c.S, key.sat, key.satBand);
}

inline int KeyDistance(const HlsColor& c, const ColorKey& key) {
    const int64_t dh = c.H - key.hue, dl = c.L - key.lum, ds = c.S - key.sat;
    const int64_t k = (dh * dh + dl * dl + ds * ds) * 255 / kLargestDistance;
    return static_cast<int>(std::min<int64_t>(k, 255));
}

inline HlsColor HlsOf(const uint8_t* p) {
    return hls_detail::RgbToHlsUnchecked(p[2], p[1], p[0]);
}

} // namespace

bool SecondPictureFits(const Bitmap& picture, const Bitmap& second) {
    return SecondPictureMismatch(picture, second).empty();
}

std::string SecondPictureMismatch(const Bitmap& picture, const Bitmap& second) {
    if (second.Empty()) return "there is no second picture";
    if (picture.Empty()) return "there is no image";
    if (picture.Width() != second.Width() || picture.Height() != second.Height() ||
        picture.Depth() != 24 || second.Depth() != 24)
        return "the second picture is " + SizeText(second) + ", the image " + SizeText(picture) +
               "; both must have the same size and 24 bits";
    return {};
}

void RequireSecondPicture(const Bitmap& picture, const Bitmap& second, const char* caller) {
    const std::string reason = SecondPictureMismatch(picture, second);
    if (!reason.empty()) throw EComputeError(std::string(caller) + ": " + reason);
}

int MaskLuma(int r, int g, int b) {
    return r * 3 / 10 + g * 6 / 10 + b / 10;
}

bool Ok2ComputeFull(Document& doc) {
    const Bitmap& second = doc.DuplicateBitmap;
    if (second.Empty() || doc.surface.Empty() || second.Depth() != 24) return false;
    if (second.Width() != doc.surface.Width() || second.Height() != doc.surface.Height())
        return false;
    if (doc.state.ImageBitsPerPixel != 24) return false;
    doc.Ensure24();
    return true;
}

void DuplicateImage(Document& doc) {
    NormaliseForBackUp(doc);
    doc.DuplicateBitmap.Release();
    try {
        doc.DuplicateBitmap = doc.surface; // a real copy of the pixels
        doc.DuplicateBitmap.handleType = HandleType::DIB;
    } catch (...) {
        doc.DuplicateBitmap.Release();
        throw;
    }
}

void SwapImages(Bitmap& picture, Bitmap& second) {
    RequireSecondPicture(picture, second, "Swap");
    std::swap(picture, second);
}

void MultiplyBitmaps(Bitmap& picture, const Bitmap& second) {
    RequireSecondPicture(picture, second, "Multiply");
    ForEachRowPair(picture, second, [](int, uint8_t* p, const uint8_t* q, size_t bytes) {
        // x div 255 as (x + x div 256 + 1) div 256, exact for every product
        // of two bytes and cheap in 16-bit lanes.
        for (size_t i = 0; i < bytes; ++i) {
            const uint16_t x = uint16_t(p[i] * q[i]);
            p[i] = uint8_t((x + (x >> 8) + 1) >> 8);
        }
    });
}

void MinimumBitmaps(Bitmap& picture, const Bitmap& second) {
    RequireSecondPicture(picture, second, "Minimum");
    ForEachRowPair(picture, second, [](int, uint8_t* p, const uint8_t* q, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            p[i] = std::min(p[i], q[i]);
    });
}

void MaximumBitmaps(Bitmap& picture, const Bitmap& second) {
    RequireSecondPicture(picture, second, "Maximum");
    ForEachRowPair(picture, second, [](int, uint8_t* p, const uint8_t* q, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            p[i] = std::max(p[i], q[i]);
    });
}

namespace {

// Both terms of the average per level; a percentage outside 0..100 makes one
// of them negative, which the clamp of the sum absorbs.
struct AverageTables {
    std::array<int16_t, 256> own{}, other{};
    explicit AverageTables(int percent) {
        for (int c = 0; c < 256; ++c) {
            own[size_t(c)] = int16_t(std::clamp(c * (100 - percent) / 100, -32768, 32767));
            other[size_t(c)] = int16_t(std::clamp(c * percent / 100, -32768, 32767));
        }
    }
};

void AverageRows(Bitmap& picture, const Bitmap& second, int percent, int field, bool everyRow) {
    const auto skipped = [&](int y) { return !everyRow && (field + y) % 2 == 0; };
    if (percent >= 0 && percent <= 100) {
        // Both terms at most 25500 before the division, where x div 100 is
        // (x * 5243) div 2^19 exactly; the sum never passes 255.
        const uint32_t own = uint32_t(100 - percent) * 5243u, other = uint32_t(percent) * 5243u;
        ForEachRowPair(picture, second, [&](int y, uint8_t* p, const uint8_t* q, size_t bytes) {
            if (skipped(y)) return;
            for (size_t i = 0; i < bytes; ++i)
                p[i] = uint8_t(((p[i] * own) >> 19) + ((q[i] * other) >> 19));
        });
        return;
    }
    const AverageTables t(std::clamp(percent, -1000, 1000));
    ForEachRowPair(picture, second, [&](int y, uint8_t* p, const uint8_t* q, size_t bytes) {
        if (skipped(y)) return;
        for (size_t i = 0; i < bytes; ++i)
            p[i] = Clamp255(t.own[p[i]] + t.other[q[i]]);
    });
}

} // namespace

void DoAverageBitmap(Bitmap& picture, const Bitmap& second, int percent) {
    RequireSecondPicture(picture, second, "Average");
    AverageRows(picture, second, percent, 0, true);
}

void DoAverageField(Bitmap& picture, const Bitmap& second, int percent, int field) {
    RequireSecondPicture(picture, second, "Interlace");
    AverageRows(picture, second, percent, field, false);
}

void DoCompositeMask(Bitmap& picture, const Bitmap& second, ChannelMaps& maps, int band, int mix,
                     bool shadows) {
    RequireSecondPicture(picture, second, shadows ? "Mask Shadows" : "Mask Highlights");
    SetGammaLUT(maps, band, ChannelGreen);
    WeightTable w{};
    for (int e = 0; e < 256; ++e)
        w[size_t(e)] = maps.GreenMap[size_t(shadows ? 255 - e : e)];
    const LumaTables& luma = Luma();
    ToneMaskPass<255>(picture, second, w, mix, [&luma](const uint8_t* p) { return luma.Of(p); });
}

void DoCompositeMidTones(Bitmap& picture, const Bitmap& second, ChannelMaps& maps, int band,
                         int mix) {
    RequireSecondPicture(picture, second, "Mask Midtones");
    SetMidToneLUT(maps, band);
    const LumaTables& luma = Luma();
    ToneMaskPass<127>(picture, second, MidtoneWeights(maps), mix,
                      [&luma](const uint8_t* p) { return luma.Of(p); });
}

void DoCompositeContrast(Bitmap& picture, const Bitmap& second, ChannelMaps& maps, int band,
                         int mix) {
    RequireSecondPicture(picture, second, "Mask Contrast");
    SetMidToneLUT(maps, band);
    ToneMaskPass<127>(picture, second, MidtoneWeights(maps), mix, ContrastMeasure);
}

ColorKey UnpackColorKey(int packedHue, int packedLum, int packedSat) {
    const auto low = [](int v) { return int(uint32_t(v) & 0xFFFF); };
    const auto high = [](int v) { return int(uint32_t(v) >> 16); };
    return ColorKey{low(packedHue),  low(packedLum),  low(packedSat),
                    high(packedHue), high(packedLum), high(packedSat)};
}

void DoColorMask(Bitmap& picture, const Bitmap& second, const ColorKey& key, bool background) {
    RequireSecondPicture(picture, second, background ? "Mask Backcolors" : "Mask Forecolors");
    ForEachRowPair(picture, second, [&](int, uint8_t* p, const uint8_t* q, size_t bytes) {
        for (size_t i = 0; i < bytes; i += 3) {
            const HlsColor c = HlsOf(p + i);
            const bool inside = InsideKey(c, key);
            int w = 255;
            if (background && !inside)
                w = KeyDistance(c, key);
            else if (!background && inside)
                w = 255 - KeyDistance(c, key);
            for (int ch = 0; ch < 3; ++ch)
                p[i + ch] = Clamp255(p[i + ch] * (255 - w) / 255 + q[i + ch] * w / 255);
        }
    });
}

void MaskColors(Bitmap& picture, const ColorKey& key, bool background) {
    RequireTrueColour(picture, "Show mask");
    const size_t bytes = size_t(picture.Width()) * 3;
    ParallelRows(picture.Height(), PixelCount(picture), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* p = picture.ScanLine(y);
            for (size_t i = 0; i < bytes; i += 3)
                if (InsideKey(HlsOf(p + i), key) != background) p[i] = p[i + 1] = p[i + 2] = 255;
        }
    });
}

namespace {

// Splits the window tops [0, rows) of Mask Edges into bands for the cores.
struct EdgeBands {
    int count = 1;
    int rows = 0;
    int Start(int band) const { return int(int64_t(rows) * band / count); }
};

// The original rows a band of Mask Edges reads but another band may have
// overwritten by then: the first four window rows of every band but the first,
// kept before any band starts.
class EdgeBoundaryRows {
  public:
    EdgeBoundaryRows(const Bitmap& picture, const EdgeBands& bands, size_t bytes)
        : bytes_(bytes), rows_(size_t(bands.count) * 4 * bytes) {
        for (int k = 1; k < bands.count; ++k)
            for (int r = 0; r < 4; ++r)
                std::copy_n(picture.ScanLine(bands.Start(k) + r), bytes, Row(k, r));
    }
    const uint8_t* Row(int band, int r) const { return rows_.data() + Offset(band, r); }

  private:
    uint8_t* Row(int band, int r) { return rows_.data() + Offset(band, r); }
    size_t Offset(int band, int r) const { return (size_t(band) * 4 + size_t(r)) * bytes_; }
    size_t bytes_;
    std::vector<uint8_t> rows_;
};

// Adds row `added` to the column sums and takes row `gone` from them. The
// pointers never alias and the inner loop has a fixed count, which lets the
// compiler use vector lanes at the optimisation level of a release build.
void SlideColumns(uint16_t* __restrict column, const uint8_t* __restrict added,
                  const uint8_t* __restrict gone, size_t bytes) {
    constexpr size_t kLanes = 16;
    size_t k = 0;
    for (; k + kLanes <= bytes; k += kLanes)
        for (size_t j = k; j < k + kLanes; ++j)
            column[j] = uint16_t(column[j] + added[j] - gone[j]);
    for (; k < bytes; ++k)
        column[k] = uint16_t(column[k] + added[k] - gone[k]);
}

void AddToColumns(uint16_t* __restrict column, const uint8_t* __restrict row, size_t bytes) {
    for (size_t k = 0; k < bytes; ++k)
        column[k] = uint16_t(column[k] + row[k]);
}

// What Mask Edges does with one pixel: the tables of the lightness by max +
// min, the mean of 25 values by their sum, and the two terms of the blend.
struct EdgeTables {
    std::array<uint16_t, 511> lightness{};
    std::array<uint8_t, 25 * 255 + 1> mean{};
    std::array<int, 256> own{}, other{};
    explicit EdgeTables(int effect) {
        for (int s = 0; s < 511; ++s)
            lightness[size_t(s)] = uint16_t((s * 3600 + 255) / 510);
        for (int s = 0; s <= 25 * 255; ++s)
            mean[size_t(s)] = uint8_t(s / 25);
        for (int c = 0; c < 256; ++c) {
            own[size_t(c)] = c * (255 - effect) / 255;
            other[size_t(c)] = c * effect / 255;
        }
    }
    int Lightness(int b, int g, int r) const {
        return lightness[size_t(std::max(r, std::max(g, b)) + std::min(r, std::min(g, b)))];
    }
};

// One output row: the 5x5 means slide along the column sums; a pixel whose
// lightness is within threshold of its mean's is blended with the second
// picture. Any other stays, as weight 0 gives c * 255 div 255 + 0.
void MaskEdgeRow(const EdgeTables& t, const uint16_t* col, const uint8_t* centre, uint8_t* p,
                 const uint8_t* q, int width, int threshold) {
    int sb = 0, sg = 0, sr = 0;
    for (int x = 0; x < 4; ++x) {
        sb += col[3 * x];
        sg += col[3 * x + 1];
        sr += col[3 * x + 2];
    }
    for (int x = 2; x <= width - 3; ++x) {
        const size_t in = size_t(x + 2) * 3, out = size_t(x - 2) * 3, o = size_t(x) * 3;
        sb += col[in];
        sg += col[in + 1];
        sr += col[in + 2];
        const int lm = t.Lightness(t.mean[size_t(sb)], t.mean[size_t(sg)], t.mean[size_t(sr)]);
        sb -= col[out];
        sg -= col[out + 1];
        sr -= col[out + 2];
        const int cb = centre[o], cg = centre[o + 1], cr = centre[o + 2];
        if (std::abs(t.Lightness(cb, cg, cr) - lm) >= threshold) continue;
        p[o] = Clamp255(t.own[size_t(cb)] + t.other[q[o]]);
        p[o + 1] = Clamp255(t.own[size_t(cg)] + t.other[q[o + 1]]);
        p[o + 2] = Clamp255(t.own[size_t(cr)] + t.other[q[o + 2]]);
    }
}

} // namespace

void DoMaskEdges(Bitmap& picture, const Bitmap& second, int threshold, int effect,
                 const std::function<void(int)>& progress) {
    RequireSecondPicture(picture, second, "Mask Edges");
    const int width = picture.Width();
    const int rows = picture.Height() - 5; // window tops 0 .. height - 6
    if (rows <= 0 || width < 5) return;
    // Effect is 0..255 from a line or the dialog; the clamp of the blend keeps
    // any other value inside a byte.
    const EdgeTables tables(effect);
    const size_t bytes = size_t(width) * 3;
    // The means come from the unchanged picture while the target is written in
    // place: a band keeps the originals of the rows it has written that its
    // window still needs (four at most), and the rows at band joins are kept
    // before the bands start, instead of a copy of the whole picture.
    const EdgeBands bands{RowBandCount(rows, int64_t{rows} * width), rows};
    const EdgeBoundaryRows joins(picture, bands, bytes);
    RunRowBands(bands.count, bands.count, [&](int band, int, int) {
        const int i0 = bands.Start(band), i1 = bands.Start(band + 1);
        std::vector<uint8_t> ring(4 * bytes);
        const auto original = [&](int r) -> const uint8_t* {
            if (band > 0 && r < i0 + 2) return joins.Row(band, r - i0);
            if (band + 1 < bands.count && r >= i1 + 2) return joins.Row(band + 1, r - i1);
            if (r >= i0 + 2 && r < i1 + 2) return ring.data() + size_t(r & 3) * bytes;
            return picture.ScanLine(r);
        };
        // Per column and channel, the sum over the five window rows (at most 1275).
        std::vector<uint16_t> column(bytes, 0);
        for (int r = i0; r < i0 + 5; ++r)
            AddToColumns(column.data(),
                         r < i0 + 2 || r >= i1 + 2 ? original(r) : picture.ScanLine(r), bytes);
        for (int i = i0; i < i1; ++i) {
            if (i > i0) {
                const int a = i + 4;
                SlideColumns(column.data(), a < i1 + 2 ? picture.ScanLine(a) : original(a),
                             original(i - 1), bytes);
            }
            if (progress && band == 0) progress(i * 100 / rows);
            const int y = i + 2;
            uint8_t* p = picture.ScanLine(y);
            uint8_t* centre = ring.data() + size_t(y & 3) * bytes;
            std::copy_n(p, bytes, centre);
            MaskEdgeRow(tables, column.data(), centre, p, second.ScanLine(y), width, threshold);
        }
    });
}

void DoCompositeGray(Bitmap& picture, const Bitmap& second) {
    RequireSecondPicture(picture, second, "Mask Grayscale");
    ForEachRowPair(picture, second, [&](int, uint8_t* p, const uint8_t* q, size_t bytes) {
        for (size_t i = 0; i < bytes; i += 3) {
            const HlsColor own = HlsOf(p + i);
            const HlsColor other = HlsOf(q + i);
            const RgbColor c = hls_detail::HlsToRgbInRange(other.H, own.L, other.S);
            p[i] = Clamp255(c.b);
            p[i + 1] = Clamp255(c.g);
            p[i + 2] = Clamp255(c.r);
        }
    });
}

} // namespace lumara
