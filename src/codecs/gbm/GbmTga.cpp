// The Truevision TGA handler of the generalised bitmap layer: colour-mapped
// (types 1 and 9, 8-bit indices read as 8 bits, 16-bit indices as 24, with
// map entries of 15, 16, 24 or 32 bits), true colour (types 2 and 10, 15, 16,
// 24 or 32 bits, read as 24; the attribute bit and alpha are not shown) and
// gray (types 3 and 11, 8 bits), raw or run-length coded, from any of the four
// corners; writes raw 8- and 24-bit files.

#include "Gbm.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumara::gbm {

namespace {

constexpr size_t kHeaderSize = 18;

// readHeader accepts only types 1, 2, 3, 9, 10 and 11, so 9 and above are exactly the run-length
// ones.
bool isRunLength(int type) {
    return type >= 9;
}

bool isMapped(int type) {
    return type == 1 || type == 9;
}

// Rounds bits up to whole bytes: 15 gives 2, 24 gives 3, 32 gives 4.
size_t bytesOf(int bits) {
    return size_t((bits + 7) / 8);
}

// Repeats the top bits to fill the low ones, so 0 stays 0, 31 becomes 255 and 16 becomes 132.
uint8_t expand5(int v) {
    return uint8_t((v << 3) | (v >> 2));
}

// A colour of 15 or 16 bits (x, red, green, blue: 1, 5, 5, 5) or of 24 or 32
// (blue, green, red[, alpha]).
GbmRgb colourAt(const uint8_t* p, int bits) {
    if (bits <= 16) {
        // The two bytes are little-endian, and the top bit is never read, so 15 and 16 bits decode
        // alike.
        const int v = p[0] | (p[1] << 8);
        return GbmRgb{expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31)};
    }
    // The bytes are stored blue, green, red; any fourth byte is alpha and is dropped.
    return GbmRgb{p[2], p[1], p[0]};
}

std::vector<GbmRgb> readMap(GbmSource& source, const GbmTgaPrivate& tga) {
    const size_t entry = bytesOf(tga.mapEntrySize);
    // Entries lie back to back from mapOffset, each one a whole number of bytes wide.
    const uint8_t* p = source.At(tga.mapOffset, size_t(tga.mapLength) * entry);
    std::vector<GbmRgb> map(size_t(tga.mapLength));
    for (size_t i = 0; i < map.size(); ++i, p += entry)
        map[i] = colourAt(p, tga.mapEntrySize);
    return map;
}

void readHeader(GbmSource& source, Gbm& gbm, const std::string&) {
    // Asks for all 18 header bytes before any single field is read.
    source.At(0, kHeaderSize);
    const int idLength = source.U8At(0);
    const int mapType = source.U8At(1);
    const int type = source.U8At(2);
    const int mapFirst = source.U16At(3);
    const int mapLength = source.U16At(5);
    const int mapEntrySize = source.U8At(7);
    const int width = source.U16At(12);
    const int height = source.U16At(14);
    const int depth = source.U8At(16);
    const int descriptor = source.U8At(17);
    if (width < 1 || height < 1) throw GbmFailure("bad picture size");
    if (mapType > 1) throw GbmFailure("unknown colour map type");

    int bpp;
    switch (type) {
    case 1:
    case 9:
        if ((depth != 8 && depth != 16) || mapType != 1 ||
            (mapEntrySize != 15 && mapEntrySize != 16 && mapEntrySize != 24 && mapEntrySize != 32))
            throw GbmFailure("unsupported colour-mapped picture");
        // With 8-bit indices the map has to fit the 256-entry palette that readPalette fills from
        // mapFirst.
        if (mapLength < 1 || (depth == 8 && mapFirst + mapLength > 256))
            throw GbmFailure("bad colour map");
        // 16-bit indices cannot fit a palette, so those pictures are expanded to 24 bits through
        // the map in convertRow.
        bpp = depth == 8 ? 8 : 24;
        break;
    case 2:
    case 10:
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32)
            throw GbmFailure("unsupported true-colour depth");
        bpp = 24;
        break;
    case 3:
    case 11:
        if (depth != 8) throw GbmFailure("unsupported gray depth");
        bpp = 8;
        break;
    default:
        throw GbmFailure("unsupported image type");
    }

    const size_t mapOffset = kHeaderSize + size_t(idLength);
    // A map is skipped over even in true-colour or gray files when the map-type byte says one is
    // present.
    const size_t mapBytes = mapType ? size_t(mapLength) * size_t((mapEntrySize + 7) / 8) : 0;
    const size_t dataOffset = mapOffset + mapBytes;
    source.At(mapOffset, mapBytes);

    const uint64_t bytesPerPixel = bytesOf(depth);
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    const uint64_t available = source.Size() - dataOffset;
    if (isRunLength(type)) {
        // A run packet of 1 + pixel bytes codes at most 128 pixels.
        if (pixels > (available / (1 + bytesPerPixel) + 1) * 128)
            throw GbmFailure("picture too large for its data");
    } else if (pixels * bytesPerPixel > available) {
        throw GbmFailure("pixel data truncated");
    }

    gbm.w = width;
    gbm.h = height;
    gbm.bpp = bpp;
    // Descriptor bit 0x20 and bit 0x10 give the row order and pixel order that readData follows.
    gbm.tga = GbmTgaPrivate{type,       depth,        (descriptor & 0x20) != 0,
                            mapFirst,   mapLength,    mapOffset,
                            dataOffset, mapEntrySize, (descriptor & 0x10) != 0};
}

void readPalette(GbmSource& source, Gbm& gbm, GbmPalette& palette) {
    palette.fill(GbmRgb{});
    const GbmTgaPrivate& tga = gbm.tga;
    // Gray files get a ramp in which index i maps to (i, i, i). True-colour files and 16-bit-index
    // files keep the cleared palette.
    if (tga.imageType == 3 || tga.imageType == 11) {
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = GbmRgb{uint8_t(i), uint8_t(i), uint8_t(i)};
    } else if (isMapped(tga.imageType) && tga.depth == 8) {
        const std::vector<GbmRgb> map = readMap(source, tga);
        for (size_t i = 0; i < map.size(); ++i)
            palette[size_t(tga.mapFirst) + i] = map[i];
    }
}

void checkIndex(const GbmTgaPrivate& tga, int index) {
    // Indices outside the map are refused. For 16-bit indices nothing else bounds the map lookup
    // in convertRow.
    if (index < tga.mapFirst || index >= tga.mapFirst + tga.mapLength)
        throw GbmFailure("pixel index beyond the colour map");
}

// One row of file pixels into one row of the picture; map holds the colour
// map of 16-bit indices.
void convertRow(const Gbm& gbm, const uint8_t* src, uint8_t* dst, const std::vector<GbmRgb>& map) {
    const GbmTgaPrivate& tga = gbm.tga;
    const int w = gbm.w;
    if (isMapped(tga.imageType) && tga.depth == 16) {
        for (int x = 0; x < w; ++x, src += 2, dst += 3) {
            // The index is little-endian: bytes 0x2C 0x01 give 300.
            const int index = src[0] | (src[1] << 8);
            checkIndex(tga, index);
            const GbmRgb& c = map[size_t(index - tga.mapFirst)];
            dst[0] = c.b;
            dst[1] = c.g;
            dst[2] = c.r;
        }
        return;
    }
    switch (tga.depth) {
    case 8:
        if (isMapped(tga.imageType))
            for (int x = 0; x < w; ++x)
                checkIndex(tga, src[x]);
        // Gray values and 8-bit indices are copied as they stand; the palette gives their colour.
        std::memcpy(dst, src, size_t(w));
        break;
    case 15:
    case 16:
        for (int x = 0; x < w; ++x, src += 2, dst += 3) {
            const GbmRgb c = colourAt(src, 16);
            dst[0] = c.b;
            dst[1] = c.g;
            dst[2] = c.r;
        }
        break;
    case 24:
        // The file's 24-bit order, blue then green then red, is already the picture's order.
        std::memcpy(dst, src, size_t(w) * 3);
        break;
    case 32:
        for (int x = 0; x < w; ++x, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
        break;
    default:
        throw GbmFailure("unsupported depth");
    }
}

void readData(GbmSource& source, Gbm& gbm, uint8_t* bits, size_t stride) {
    const GbmTgaPrivate& tga = gbm.tga;
    const size_t bytesPerPixel = bytesOf(tga.depth);
    const size_t lineBytes = size_t(gbm.w) * bytesPerPixel;
    // Each output row must hold w * bpp / 8 bytes; readData writes no more than that before the
    // stride padding.
    if (size_t(gbm.w) * size_t(gbm.bpp / 8) > stride) throw GbmFailure("row size mismatch");
    const std::vector<GbmRgb> map =
        isMapped(tga.imageType) && tga.depth == 16 ? readMap(source, tga) : std::vector<GbmRgb>();
    std::vector<uint8_t> mirrored(tga.rightFirst ? lineBytes : 0);
    // A row as stored, turned to run from the left edge.
    auto fromLeft = [&](const uint8_t* row) {
        if (!tga.rightFirst) return row;
        // Reverses the pixel order of the row: with w = 3, output pixels 0, 1 and 2 come from
        // stored pixels 2, 1 and 0.
        for (size_t x = 0; x < size_t(gbm.w); ++x)
            std::memcpy(mirrored.data() + x * bytesPerPixel,
                        row + (size_t(gbm.w) - 1 - x) * bytesPerPixel, bytesPerPixel);
        return static_cast<const uint8_t*>(mirrored.data());
    };
    auto rowOf = [&](int r) {
        // Without the top-first bit the first stored row lands in picture row 0; with it, that row
        // goes to row h - 1. The row is cleared first, so stride padding ends up zero.
        uint8_t* dst = bits + size_t(tga.topFirst ? gbm.h - 1 - r : r) * stride;
        std::memset(dst, 0, stride);
        return dst;
    };

    if (!isRunLength(tga.imageType)) {
        // readHeader has already checked that this many bytes remain after dataOffset.
        const uint8_t* data = source.At(tga.dataOffset, lineBytes * size_t(gbm.h));
        for (int r = 0; r < gbm.h; ++r)
            convertRow(gbm, fromLeft(data + size_t(r) * lineBytes), rowOf(r), map);
        // Leaves the source positioned just past the pixel data.
        source.Seek(tga.dataOffset + lineBytes * size_t(gbm.h));
        return;
    }

    std::vector<uint8_t> line(lineBytes);
    source.Seek(tga.dataOffset);
    const uint8_t* p = source.Data() + tga.dataOffset;
    const uint8_t* const end = source.Data() + source.Size();
    int left = 0; // pixels left in the current packet; packets may span rows
    bool run = false;
    const uint8_t* value = nullptr;
    for (int r = 0; r < gbm.h; ++r) {
        size_t x = 0;
        while (x < size_t(gbm.w)) {
            if (left == 0) {
                if (p >= end) throw GbmFailure("TGA data truncated");
                const uint8_t packet = *p++;
                // The low seven bits hold the count minus one, and the top bit marks a run: 0x83
                // is a run of 4 copies, 0x05 is 6 literal pixels.
                left = (packet & 127) + 1;
                run = (packet & 128) != 0;
                if (run) {
                    if (size_t(end - p) < bytesPerPixel) throw GbmFailure("TGA data truncated");
                    value = p;
                    p += bytesPerPixel;
                }
            }
            // A packet can cross a row end. With w = 10, x = 8 and left = 5, two pixels finish
            // this row and left keeps 3 for the next.
            const size_t n = std::min(size_t(left), size_t(gbm.w) - x);
            uint8_t* out = line.data() + x * bytesPerPixel;
            if (run) {
                for (size_t i = 0; i < n; ++i, out += bytesPerPixel)
                    std::memcpy(out, value, bytesPerPixel);
            } else {
                // A literal stretch must be fully present before it is copied; a run needed only
                // its one pixel, checked above.
                if (size_t(end - p) < n * bytesPerPixel) throw GbmFailure("TGA data truncated");
                std::memcpy(out, p, n * bytesPerPixel);
                p += n * bytesPerPixel;
            }
            x += n;
            left -= int(n);
        }
        // The row is converted only once it is complete; line is then reused for the next row.
        convertRow(gbm, fromLeft(line.data()), rowOf(r), map);
    }
    // The source ends up positioned just after the last packet byte that was used.
    source.Seek(size_t(p - source.Data()));
}

void put16(uint8_t* p, int v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void write(TStream& stream, const Gbm& gbm, const GbmPalette& palette, const uint8_t* bits,
           size_t stride, const std::string&) {
    // Only 8-bit pictures, written as mapped, and 24-bit pictures, written as true colour, can be
    // saved.
    if (gbm.bpp != 8 && gbm.bpp != 24) throw GbmFailure("unsupported bit count");
    // Width and height go into 16-bit header fields.
    if (gbm.w < 1 || gbm.h < 1 || gbm.w > 65535 || gbm.h > 65535)
        throw GbmFailure("picture too large for TGA");
    if (stride != GbmStride(gbm.w, gbm.bpp)) throw GbmFailure("row size mismatch");
    const bool mapped = gbm.bpp == 8;
    uint8_t header[kHeaderSize] = {};
    // A mapped file carries a full 256-entry map of 24-bit entries starting at index 0. The
    // descriptor byte stays 0, meaning bottom row first and left pixel first, which matches how
    // readData places rows.
    header[1] = mapped ? 1 : 0;
    header[2] = mapped ? 1 : 2;
    put16(header + 5, mapped ? 256 : 0);
    header[7] = mapped ? 24 : 0;
    put16(header + 12, gbm.w);
    put16(header + 14, gbm.h);
    header[16] = uint8_t(gbm.bpp);
    stream.WriteBuffer(header, sizeof header);
    if (mapped) {
        // All 256 palette entries are written in the file's order of blue, green, red.
        uint8_t map[256 * 3];
        for (size_t i = 0; i < 256; ++i) {
            map[3 * i] = palette[i].b;
            map[3 * i + 1] = palette[i].g;
            map[3 * i + 2] = palette[i].r;
        }
        stream.WriteBuffer(map, sizeof map);
    }
    // Only the pixel bytes of each row are written; stride padding is left out.
    const size_t lineBytes = size_t(gbm.w) * size_t(gbm.bpp / 8);
    for (int r = 0; r < gbm.h; ++r)
        stream.WriteBuffer(bits + size_t(r) * stride, lineBytes);
}

} // namespace

// Ties the four functions to the bitmap layer under this name and its extension list.
const GbmFormat kGbmTgaFormat = {"Truevision Targa", "TGA VST AFI ", readHeader,
                                 readPalette,        readData,       write};

} // namespace lumara::gbm
