/*
 * Reorders pixels for flips and quarter turns without changing any colour value. Flips work on
 * rows in place. A quarter turn builds a same-depth picture through SameKind and fills it either
 * by byte copies, tiled and banded across threads (8 and 24 bits), or by per-pixel index access
 * (packed depths). A half turn is a copy flipped both ways.
 */
#include "Orientation.h"

#include "GeometryLimits.h"
#include "codecs/imglib/ImgParallel.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace lumara {

namespace {

// Square tiles of the transpose: a tile's source rows stay in the first-level
// cache while its destination rows are written one after the other.
constexpr int kTile = 32;

// One-byte pixels are assigned directly; three-byte pixels go through memcpy.
template <int Bytes> inline void CopyPixel(uint8_t* d, const uint8_t* s) {
    if constexpr (Bytes == 1)
        *d = *s;
    else
        std::memcpy(d, s, Bytes);
}

// Destination pixel (x, y) of a quarter turn takes the source pixel at
// clockwise: (y, H-1-x); counter-clockwise: (W-1-y, x).
template <int Bytes>
void TurnWholeBytes(const Bitmap& src, Bitmap& dst, bool clockwise, int threads) {
    const int dw = dst.Width(), dh = dst.Height();
    const int sw = src.Width(), sh = src.Height();
    const int64_t srcStride = src.RowBytes();
    // Bands are counted in tile rows, not pixel rows, so each thread owns whole rows of tiles and
    // no two threads write the same destination row.
    ForEachRowBand((dh + kTile - 1) / kTile, threads, [&](int band0, int band1) {
        for (int ty = band0 * kTile; ty < std::min(dh, band1 * kTile); ty += kTile) {
            const int yEnd = std::min(dh, ty + kTile);
            for (int tx = 0; tx < dw; tx += kTile) {
                const int xEnd = std::min(dw, tx + kTile);
                for (int y = ty; y < yEnd; ++y) {
                    uint8_t* d = dst.ScanLine(y) + size_t(tx) * Bytes;
                    if (clockwise) {
                        // Column y of the source, read upward from row sh-1-tx.
                        const uint8_t* s = src.ScanLine(sh - 1 - tx) + size_t(y) * Bytes;
                        for (int x = tx; x < xEnd; ++x, d += Bytes, s -= srcStride)
                            CopyPixel<Bytes>(d, s);
                    } else {
                        // Each step in x moves one source row down. For the same 4x3 source,
                        // destination (0,0) comes from source (3,0), its top-right pixel.
                        const uint8_t* s = src.ScanLine(tx) + size_t(sw - 1 - y) * Bytes;
                        for (int x = tx; x < xEnd; ++x, d += Bytes, s += srcStride)
                            CopyPixel<Bytes>(d, s);
                    }
                }
            }
        }
    });
}

// 1- and 4-bit pictures: pixel by pixel through the index accessors.
void TurnPacked(const Bitmap& src, Bitmap& dst, bool clockwise) {
    const int dw = dst.Width(), dh = dst.Height();
    const int sw = src.Width(), sh = src.Height();
    // Runs on a single thread; the index accessors handle the bit packing.
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            dst.SetPixelIndex(
                x, y, clockwise ? src.PixelIndex(y, sh - 1 - x) : src.PixelIndex(sw - 1 - y, x));
}

Bitmap SameKind(const Bitmap& src, int width, int height) {
    // The size is checked before allocating. Palette, handle type and resolution are copied so the
    // turned picture is the same kind as its source.
    CheckOutputSize(width, height, src.Depth());
    Bitmap out(width, height, src.Depth());
    out.palette = src.palette;
    out.handleType = src.handleType;
    out.xPelsPerMeter = src.xPelsPerMeter;
    out.yPelsPerMeter = src.yPelsPerMeter;
    return out;
}

void ReverseRow(uint8_t* row, int width, int depth) {
    switch (depth) {
    case 24:
        for (int a = 0, b = width - 1; a < b; ++a, --b)
            std::swap_ranges(row + size_t(a) * 3, row + size_t(a) * 3 + 3, row + size_t(b) * 3);
        break;
    case 8:
        std::reverse(row, row + width);
        break;
    default: {
        // Unpack, reverse, pack: the padding bits of the last byte stay zero.
        const int perByte = 8 / depth, mask = (1 << depth) - 1;
        std::vector<uint8_t> v(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x)
            v[size_t(x)] =
                uint8_t((row[x / perByte] >> ((perByte - 1 - x % perByte) * depth)) & mask);
        std::reverse(v.begin(), v.end());
        // Only the bytes that hold pixels, ceil(width * depth / 8), are cleared before packing
        // back.
        std::memset(row, 0, size_t((int64_t(width) * depth + 7) / 8));
        for (int x = 0; x < width; ++x)
            row[x / perByte] =
                uint8_t(row[x / perByte] | (v[size_t(x)] << ((perByte - 1 - x % perByte) * depth)));
        break;
    }
    }
}

} // namespace

void MirrorVertical(Bitmap& picture) {
    const int h = picture.Height();
    const size_t n = size_t(picture.RowBytes());
    // Whole rows, padding included, are swapped pairwise; the middle row of an odd height stays
    // put.
    for (int a = 0, b = h - 1; a < b; ++a, --b)
        std::swap_ranges(picture.ScanLine(a), picture.ScanLine(a) + n, picture.ScanLine(b));
}

void MirrorHorizontal(Bitmap& picture) {
    const int w = picture.Width(), depth = picture.Depth();
    ForEachRowBand(picture.Height(), GeometryThreads(int64_t(w) * picture.Height()),
                   [&](int y0, int y1) {
                       for (int y = y0; y < y1; ++y)
                           ReverseRow(picture.ScanLine(y), w, depth);
                   });
}

Bitmap RotateQuarterTurns(const Bitmap& picture, int quarterTurns) {
    // Normalised to 0..3 even for negative input: -1 gives 3, a counter-clockwise turn.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (turns == 0) return picture;
    if (turns == 2) {
        Bitmap out = picture;
        MirrorVertical(out);
        MirrorHorizontal(out);
        return out;
    }
    const bool clockwise = turns == 1;
    Bitmap out = SameKind(picture, picture.Height(), picture.Width());
    // Width and height trade places, so the two resolutions trade places too.
    std::swap(out.xPelsPerMeter, out.yPelsPerMeter);
    const int threads = GeometryThreads(int64_t(out.Width()) * out.Height());
    switch (picture.Depth()) {
    case 24:
        TurnWholeBytes<3>(picture, out, clockwise, threads);
        break;
    case 8:
        TurnWholeBytes<1>(picture, out, clockwise, threads);
        break;
    default:
        TurnPacked(picture, out, clockwise);
        break;
    }
    return out;
}

} // namespace lumara
