#include "TransitionRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

namespace lumara {

namespace {

enum class Family { None, Axis, Blocks, Shape, Blur };

int Low(uint32_t grain) {
    return int(grain & 0xFFFF);
}
int High(uint32_t grain) {
    return int(grain >> 16);
}

// A stretch of an output row (or column) copied from one picture: pixels
// start..start+len-1 come from source offset src..src+len-1, where the
// offset counts from the output row's start in the old picture and the new
// picture lies one whole picture further on.
struct Run {
    int start;
    int len;
    int64_t src;
};

// The blocks of a mosaic or tiles effect and the turn of each.
struct Blocks {
    int bw = 1, bh = 1; // block size
    int across = 0, down = 0;
    std::vector<uint32_t> rank; // turn of each block, 0..count-1
};

// One stretch of a wipe: entry at the low or high end.
struct Segment {
    int start;
    int len;
    bool entryHigh;
};

// Fixed seed: the same effect looks the same every time, and a frame does not
// depend on how many frames came before it.
constexpr uint32_t kSeed = 0x4C554D41u;

} // namespace

struct TransitionRenderer::Impl {
    int w = 0, h = 0;
    int64_t area = 0;
    // Old picture, then new picture, in one block so that one offset can
    // address either.
    std::vector<uint32_t> both;
    Family family = Family::None;

    // Axis effects.
    bool alongX = true; // the moving edge is a vertical line
    int variant = 3;
    std::vector<Segment> segments;
    // Blocks.
    Blocks blocks;
    // Shapes.
    bool explode = true;
    int shape = kVariantRectangle;
    double maxScale = 1;
    // Blur.
    int maxRadius = 1;
    std::vector<uint32_t> sat; // (w+1) x (h+1) x 3 sums of the new picture

    // Scratch of a frame.
    std::vector<Run> runs;
    std::vector<int64_t> offsets;

    const uint32_t* Old() const { return both.data(); }
    const uint32_t* New() const { return both.data() + area; }

    // Writes one output row from runs whose offsets count from row y.
    void CopyRow(uint32_t* dst, int y, const std::vector<Run>& rowRuns, bool gather) const {
        const uint32_t* base = both.data() + int64_t(y) * w;
        if (gather) {
            const int64_t* off = offsets.data();
            for (int x = 0; x < w; ++x)
                dst[x] = base[off[x]];
        } else {
            for (const Run& r : rowRuns)
                std::memcpy(dst + r.start, base + r.src, size_t(r.len) * sizeof(uint32_t));
        }
    }

    // Many short runs are cheaper as one gather through a per-pixel offset.
    bool PrepareGather(const std::vector<Run>& rowRuns) {
        if (rowRuns.size() <= size_t(std::max(8, w / 24))) return false;
        offsets.resize(size_t(w));
        for (const Run& r : rowRuns)
            for (int i = 0; i < r.len; ++i)
                offsets[size_t(r.start + i)] = r.src + i;
        return true;
    }

    // ---- Wipes, curtains, blinds

    void SetupAxis(int direction, int variantCode, int strip) {
        family = Family::Axis;
        alongX = direction < 2;
        variant = std::clamp(variantCode, 0, 3);
        const int length = alongX ? w : h;
        const bool entryHigh = direction == 0 || direction == 2; // from Right, from Bottom
        strip = std::clamp(strip, 1, std::max(length, 1));
        for (int s = 0; s < length; s += strip)
            segments.push_back({s, std::min(strip, length - s), entryHigh});
    }

    void SetupCurtains(int form, int variantCode) {
        family = Family::Axis;
        alongX = form < 2; // "Vert": the edges are vertical lines
        variant = std::clamp(variantCode, 0, 3);
        const bool out = form % 2 == 0;
        const int length = alongX ? w : h;
        const int half = length / 2;
        // "out": both halves enter at the centre line; "in": at the outer edges.
        segments.push_back({0, half, out});
        segments.push_back({half, length - half, !out});
    }

    // Runs along the axis for frame k of n, offsets in axis coordinates
    // plus area for the new picture.
    void AxisRuns(int k, int n) {
        runs.clear();
        const bool newMoves = variant == kVariantScrollPush || variant == kVariantScrollOver;
        const bool oldMoves = variant == kVariantScrollPush || variant == kVariantRevealPull;
        for (const Segment& s : segments) {
            const int e = int(int64_t(k) * s.len / n); // pixels of this stretch showing new
            const int shiftNew = newMoves ? s.len - e : 0;
            const int shiftOld = oldMoves ? e : 0;
            if (!s.entryHigh) {
                if (e > 0) runs.push_back({s.start, e, area + s.start + shiftNew});
                if (e < s.len) runs.push_back({s.start + e, s.len - e, s.start + e - shiftOld});
            } else {
                if (e < s.len) runs.push_back({s.start, s.len - e, s.start + shiftOld});
                if (e > 0) {
                    const int c = s.start + s.len - e;
                    runs.push_back({c, e, area + c - shiftNew});
                }
            }
        }
    }

    void RenderAxis(int k, int n, FramePixels& out) {
        AxisRuns(k, n);
        if (alongX) {
            const bool gather = PrepareGather(runs);
            for (int y = 0; y < h; ++y)
                CopyRow(out.Row(y), y, runs, gather);
            return;
        }
        // Rows move whole: each run names the source rows of output rows.
        for (const Run& r : runs) {
            for (int i = 0; i < r.len; ++i) {
                const int64_t src = r.src + i; // a row number, area added for new
                const uint32_t* from = src >= area ? New() + (src - area) * w : Old() + src * w;
                std::memcpy(out.Row(r.start + i), from, size_t(w) * sizeof(uint32_t));
            }
        }
    }

    // ---- Mosaic, tiles, lines

    void SetupBlocks(int bw, int bh, int sweepFrom) {
        family = Family::Blocks;
        blocks.bw = std::clamp(bw, 1, w);
        blocks.bh = std::clamp(bh, 1, h);
        blocks.across = (w + blocks.bw - 1) / blocks.bw;
        blocks.down = (h + blocks.bh - 1) / blocks.bh;
        const size_t count = size_t(blocks.across) * size_t(blocks.down);
        std::vector<uint32_t> order(count);
        std::iota(order.begin(), order.end(), 0u);
        std::mt19937 engine(kSeed);
        if (sweepFrom < 0) {
            std::shuffle(order.begin(), order.end(), engine);
        } else {
            const bool x = sweepFrom < 2;
            const int depth = x ? blocks.across : blocks.down;
            const double lag = std::max(2.0, depth / 4.0);
            std::uniform_real_distribution<double> uniform(0.0, 1.0);
            std::vector<double> key(count);
            for (size_t b = 0; b < count; ++b) {
                const int i = int(b % size_t(blocks.across)), j = int(b / size_t(blocks.across));
                int d = sweepFrom == 0   ? blocks.across - 1 - i
                        : sweepFrom == 1 ? i
                        : sweepFrom == 2 ? blocks.down - 1 - j
                                         : j;
                key[b] = d + lag * uniform(engine);
            }
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t a, uint32_t b) { return key[a] < key[b]; });
        }
        blocks.rank.assign(count, 0);
        for (size_t r = 0; r < count; ++r)
            blocks.rank[order[r]] = uint32_t(r);
    }

    void RenderBlocks(int k, int n, FramePixels& out) {
        const uint64_t count = uint64_t(blocks.rank.size()) * uint64_t(k) / uint64_t(n);
        for (int j = 0; j < blocks.down; ++j) {
            const uint32_t* rank = blocks.rank.data() + size_t(j) * size_t(blocks.across);
            runs.clear();
            for (int i = 0; i < blocks.across; ++i) {
                const int x = i * blocks.bw;
                const int len = std::min(blocks.bw, w - x);
                const int64_t src = (rank[i] < count ? area : 0) + x;
                if (!runs.empty() && runs.back().src + runs.back().len == src)
                    runs.back().len += len;
                else
                    runs.push_back({x, len, src});
            }
            const bool gather = PrepareGather(runs);
            const int y1 = std::min(h, (j + 1) * blocks.bh);
            for (int y = j * blocks.bh; y < y1; ++y)
                CopyRow(out.Row(y), y, runs, gather);
        }
    }

    // ---- Implode, explode

    // Half the width of the shape at scale s on the row dy from the centre.
    double HalfWidth(double s, double dy) const {
        const double a = s * w / 2.0, b = s * h / 2.0;
        dy = std::abs(dy);
        if (a <= 0 || b <= 0 || dy >= b) return 0;
        if (shape == kVariantEllipse) return a * std::sqrt(1.0 - (dy / b) * (dy / b));
        if (shape == kVariantRoundRect) {
            const double r = 0.3 * std::min(a, b);
            const double inner = b - r;
            if (dy <= inner) return a;
            const double t = dy - inner;
            return a - r + std::sqrt(std::max(0.0, r * r - t * t));
        }
        return a;
    }

    // Columns x0..x1-1 of row y lie inside the shape at scale s.
    std::pair<int, int> Span(double s, int y) const {
        const double hw = HalfWidth(s, y + 0.5 - h / 2.0);
        if (hw <= 0) return {0, 0};
        const double cx = w / 2.0;
        const int x0 = std::clamp(int(std::floor(cx - hw - 0.5)) + 1, 0, w);
        const int x1 = std::clamp(int(std::ceil(cx + hw - 0.5)), 0, w);
        return x0 < x1 ? std::pair{x0, x1} : std::pair{0, 0};
    }

    void SetupShape(bool grows, int variantCode) {
        family = Family::Shape;
        explode = grows;
        shape = variantCode;
        // The smallest scale at which the shape covers every pixel: the outer
        // rows are the narrowest, so covering them covers all.
        auto covers = [&](double s) {
            const auto [x0, x1] = Span(s, 0);
            return x0 == 0 && x1 == w;
        };
        double lo = 0, hi = 1;
        while (!covers(hi))
            hi *= 2;
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            (covers(mid) ? hi : lo) = mid;
        }
        maxScale = hi;
    }

    void RenderShape(int k, int n, FramePixels& out) {
        const double t = explode ? double(k) / n : double(n - k) / n;
        const double s = maxScale * t;
        const int64_t inside = explode ? area : 0, outside = explode ? 0 : area;
        for (int y = 0; y < h; ++y) {
            const auto [x0, x1] = Span(s, y);
            runs.clear();
            if (x0 > 0) runs.push_back({0, x0, outside});
            if (x1 > x0) runs.push_back({x0, x1 - x0, inside + x0});
            if (x1 < w) runs.push_back({std::max(x1, 0), w - std::max(x1, 0), outside + x1});
            CopyRow(out.Row(y), y, runs, false);
        }
    }

    // ---- Blur intro

    void SetupBlur() {
        family = Family::Blur;
        maxRadius = std::max(2, std::min(w, h) / 24);
        const size_t stride = size_t(w + 1) * 3;
        sat.assign(stride * size_t(h + 1), 0);
        // Sums wrap modulo 2^32 on huge pictures; a box's sum is still exact.
        for (int y = 0; y < h; ++y) {
            const uint32_t* src = New() + int64_t(y) * w;
            const uint32_t* above = sat.data() + size_t(y) * stride;
            uint32_t* row = sat.data() + size_t(y + 1) * stride;
            uint32_t r = 0, g = 0, b = 0;
            for (int x = 0; x < w; ++x) {
                const uint32_t p = src[x];
                r += (p >> 16) & 0xFF;
                g += (p >> 8) & 0xFF;
                b += p & 0xFF;
                row[3 * (x + 1)] = above[3 * (x + 1)] + r;
                row[3 * (x + 1) + 1] = above[3 * (x + 1) + 1] + g;
                row[3 * (x + 1) + 2] = above[3 * (x + 1) + 2] + b;
            }
        }
    }

    void RenderBlur(int k, int n, FramePixels& out) {
        const int fadeEnd = n * 2 / 5; // frames 0..fadeEnd fade in the blurred picture
        int radius = maxRadius;
        int alpha = 256;
        if (k <= fadeEnd)
            alpha = fadeEnd > 0 ? k * 256 / fadeEnd : 256;
        else
            radius = int((int64_t(maxRadius) * (n - k) + (n - fadeEnd) - 1) / (n - fadeEnd));
        if (alpha == 0) {
            std::memcpy(out.pixels.data(), Old(), size_t(area) * sizeof(uint32_t));
            return;
        }
        const size_t stride = size_t(w + 1) * 3;
        // Box edges of each column, clamped to the picture, and the
        // reciprocals of the box areas for the rows' height.
        std::vector<int> left(size_t(w), 0), right(size_t(w), 0);
        for (int x = 0; x < w; ++x) {
            left[size_t(x)] = std::max(0, x - radius);
            right[size_t(x)] = std::min(w, x + radius + 1);
        }
        std::vector<uint32_t> reciprocal(size_t(w), 0);
        int lastHeight = -1;
        for (int y = 0; y < h; ++y) {
            const int y0 = std::max(0, y - radius), y1 = std::min(h, y + radius + 1);
            if (y1 - y0 != lastHeight) {
                lastHeight = y1 - y0;
                for (int x = 0; x < w; ++x) {
                    const uint32_t boxArea =
                        uint32_t(lastHeight * (right[size_t(x)] - left[size_t(x)]));
                    reciprocal[size_t(x)] =
                        uint32_t(((uint64_t(1) << 32) + boxArea - 1) / boxArea - 1);
                }
            }
            const uint32_t* top = sat.data() + size_t(y0) * stride;
            const uint32_t* bottom = sat.data() + size_t(y1) * stride;
            const uint32_t* old = Old() + int64_t(y) * w;
            uint32_t* dst = out.Row(y);
            for (int x = 0; x < w; ++x) {
                const size_t l = size_t(left[size_t(x)]) * 3, r = size_t(right[size_t(x)]) * 3;
                const uint64_t inv = uint64_t(reciprocal[size_t(x)]) + 1;
                int c[3];
                for (int ch = 0; ch < 3; ++ch) {
                    const uint32_t sum =
                        bottom[r + ch] - top[r + ch] - bottom[l + ch] + top[l + ch];
                    c[ch] = int((uint64_t(sum) * inv) >> 32);
                }
                if (alpha < 256) {
                    const uint32_t o = old[x];
                    const int o3[3] = {int((o >> 16) & 0xFF), int((o >> 8) & 0xFF), int(o & 0xFF)};
                    for (int ch = 0; ch < 3; ++ch)
                        c[ch] = o3[ch] + (((c[ch] - o3[ch]) * alpha) >> 8);
                }
                dst[x] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
            }
        }
    }
};

int TransitionDurationMs(const TransitionRecord& e) {
    double base = 0;
    int advance = 1;
    const int kind = e.Kind;
    if (kind >= 1 && kind <= 4) {
        base = 640;
        advance = Low(e.Grain);
    } else if (kind >= 5 && kind <= 8) {
        base = 1200;
        advance = Low(e.Grain);
    } else if (kind >= 9 && kind <= 13) {
        base = 600;
    } else if (kind == kTransBlurIntro) {
        base = 900;
    } else if (kind == kTransImplode || kind == kTransExplode) {
        base = 1200;
        advance = Low(e.Grain);
    } else if (kind >= 18 && kind <= 21) {
        base = 800;
        advance = Low(e.Grain) / 2;
    } else if (kind == kTransRandomHLines || kind == kTransRandomVLines) {
        base = 600;
    } else {
        return 0;
    }
    const double pause = e.StepDelay == 255 ? 0.0 : double(e.Pace) / (e.StepDelay + 1);
    const double ms = base / std::max(advance, 1) * (1.0 + pause / 20.0);
    return int(std::clamp(ms, 100.0, 4000.0));
}

TransitionRenderer::TransitionRenderer(const TransitionRecord& effect,
                                       const FramePixels& oldPicture, const FramePixels& newPicture)
    : effect_(effect), width_(oldPicture.width), height_(oldPicture.height),
      impl_(std::make_unique<Impl>()) {
    if (oldPicture.width != newPicture.width || oldPicture.height != newPicture.height ||
        oldPicture.pixels.size() != size_t(oldPicture.width) * size_t(oldPicture.height) ||
        newPicture.pixels.size() != oldPicture.pixels.size())
        throw std::invalid_argument("the old and the new picture differ in size");
    Impl& m = *impl_;
    m.w = width_;
    m.h = height_;
    m.area = int64_t(width_) * height_;
    m.both.resize(size_t(m.area) * 2);
    std::copy(oldPicture.pixels.begin(), oldPicture.pixels.end(), m.both.begin());
    std::copy(newPicture.pixels.begin(), newPicture.pixels.end(), m.both.begin() + m.area);
    if (m.area == 0) return;

    const int kind = effect.Kind;
    const uint32_t grain = effect.Grain;
    if (kind >= 1 && kind <= 4) {
        m.SetupAxis(kind - 1, effect.Variant, std::max(width_, height_));
    } else if (kind >= 5 && kind <= 8) {
        m.SetupCurtains(kind - 5, effect.Variant);
    } else if (kind >= 18 && kind <= 21) {
        // Adapted records carry the strip in the high half; catalogue records
        // carry it whole.
        m.SetupAxis(kind - 18, effect.Variant, grain >= 65536 ? High(grain) : int(grain));
    } else if (kind == kTransMosaic) {
        if (effect.Variant == 3)
            m.SetupBlocks(std::max(Low(grain), 1), std::max(High(grain), 1), -1);
        else
            m.SetupBlocks(std::max(Low(grain), 1), std::max(Low(grain), 1), -1);
    } else if (kind >= 10 && kind <= 13) {
        m.SetupBlocks(std::max(Low(grain), 1), std::max(Low(grain), 1), kind - 10);
    } else if (kind == kTransRandomHLines) {
        m.SetupBlocks(width_, 1, -1);
    } else if (kind == kTransRandomVLines) {
        m.SetupBlocks(1, height_, -1);
    } else if (kind == kTransImplode || kind == kTransExplode) {
        m.SetupShape(kind == kTransExplode, effect.Variant);
    } else if (kind == kTransBlurIntro) {
        m.SetupBlur();
    }
}

TransitionRenderer::~TransitionRenderer() = default;

int TransitionRenderer::Steps() const {
    if (impl_->family == Family::None) return 1;
    return std::max(2, DurationMs() * 60 / 1000);
}

void TransitionRenderer::RenderFrame(int k, int n, FramePixels& out) {
    Impl& m = *impl_;
    n = std::max(n, 1);
    k = std::clamp(k, 0, n);
    if (out.width != width_ || out.height != height_ || out.pixels.size() != size_t(m.area)) {
        out.width = width_;
        out.height = height_;
        out.pixels.resize(size_t(m.area));
    }
    if (m.area == 0) return;
    switch (m.family) {
    case Family::Axis:
        m.RenderAxis(k, n, out);
        break;
    case Family::Blocks:
        m.RenderBlocks(k, n, out);
        break;
    case Family::Shape:
        m.RenderShape(k, n, out);
        break;
    case Family::Blur:
        m.RenderBlur(k, n, out);
        break;
    case Family::None:
        std::memcpy(out.pixels.data(), k == 0 ? m.Old() : m.New(),
                    size_t(m.area) * sizeof(uint32_t));
        break;
    }
}

} // namespace lumara
