// The ZSoft PCX handler of the generalised bitmap layer: versions 0-3 and 5,
// run-length coded or stored as they are, 1 bit (one plane), 4 bits (two,
// three or four 1-bit planes, or one 4-bit plane), 8 bits (with the 769-byte
// palette trailer) and 24 bits (three 8-bit planes per row, red, green, blue,
// or four with an alpha plane, or one plane of 24 or 32-bit pixels; alpha is
// not shown).

#include "Gbm.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumara::gbm {

namespace {

// The header is 128 bytes. The trailer is a mark byte followed by 256 RGB triples, so 1 + 768 =
// 769. A run count lives in the low 6 bits of its byte, so a run is at most 63.
constexpr size_t kHeaderSize = 128;
constexpr size_t kTrailerSize = 769;
constexpr uint8_t kTrailerMark = 12;
constexpr int kLongestRun = 63;

// The weights sum to 100 and serve only to compare two colours: white gives 25500 and black 0.
int luminance(const GbmRgb& c) {
    return 30 * c.r + 60 * c.g + 10 * c.b;
}

void readHeader(GbmSource& source, Gbm& gbm, const std::string&) {
    // The whole 128-byte header must be present before any field is read.
    source.At(0, kHeaderSize);
    if (source.U8At(0) != 10) throw GbmFailure("not a PCX file");
    const int version = source.U8At(1);
    if (version == 4 || version > 5) throw GbmFailure("unsupported PCX version");
    const int encoding = source.U8At(2);
    if (encoding > 1) throw GbmFailure("unsupported PCX encoding");
    const int bitsPerPlane = source.U8At(3);
    // The window corners are inclusive: xmin at 4, ymin at 6, xmax at 8, ymax at 10. Corners
    // 0..639 give width 640. When max is below min, the size comes out below 1 and is refused.
    const int width = int(source.U16At(8)) - int(source.U16At(4)) + 1;
    const int height = int(source.U16At(10)) - int(source.U16At(6)) + 1;
    const int planes = source.U8At(65);
    const int bytesPerLine = source.U16At(66);
    if (width < 1 || height < 1) throw GbmFailure("bad picture size");

    int bpp;
    if (bitsPerPlane == 1 && planes == 1)
        bpp = 1;
    else if (bitsPerPlane == 1 && planes >= 2 && planes <= 4)
        bpp = 4; // 4, 8 or 16 colours from the header's palette
    else if (bitsPerPlane == 4 && planes == 1)
        bpp = 4;
    else if (bitsPerPlane == 8 && planes == 1)
        bpp = 8;
    else if (bitsPerPlane == 8 && planes == 3)
        bpp = 24;
    else if (bitsPerPlane == 8 && planes == 4)
        bpp = 24; // red, green, blue and an alpha plane, which is not shown
    else if ((bitsPerPlane == 24 || bitsPerPlane == 32) && planes == 1)
        bpp = 24; // whole pixels, red first
    else
        throw GbmFailure("unsupported planes and bits");
    // One plane line must hold the picture's pixels. For width 641 at 1 bit per plane, that needs
    // (641 + 7) / 8 = 81 bytes.
    if (bytesPerLine < (width * bitsPerPlane + 7) / 8)
        throw GbmFailure("plane lines shorter than the picture");

    // For 8-bit pictures the coded data ends where the palette trailer begins.
    size_t dataEnd = source.Size();
    if (bpp == 8) {
        if (dataEnd < kHeaderSize + kTrailerSize) throw GbmFailure("palette trailer missing");
        dataEnd -= kTrailerSize;
    }
    // A byte pair codes at most 63 bytes, so the data bounds what it can describe.
    const uint64_t decoded = uint64_t(bytesPerLine) * uint64_t(planes) * uint64_t(height);
    const uint64_t coded = dataEnd - kHeaderSize;
    // For example, 1000 coded bytes can describe at most 1000 * 63 / 2 + 63 = 31563 decoded bytes
    // when run-length coded, and exactly 1000 when stored. dataEnd cannot fall below 128, because
    // the header check passed.
    if (encoding == 1 ? decoded > coded * kLongestRun / 2 + kLongestRun : decoded > coded)
        throw GbmFailure("picture too large for its data");

    gbm.w = width;
    gbm.h = height;
    gbm.bpp = bpp;
    // The values follow the field order of GbmPcxPrivate.
    gbm.pcx = GbmPcxPrivate{version, bitsPerPlane, planes, bytesPerLine, dataEnd, encoding == 1};
}

void readPalette(GbmSource& source, Gbm& gbm, GbmPalette& palette) {
    // Every entry is cleared first, so entries a format does not set stay black.
    palette.fill(GbmRgb{});
    switch (gbm.bpp) {
    case 1:
        // A 1-bit picture always reads as index 0 black and index 1 white; the header's colours
        // are not used.
        palette[1] = GbmRgb{255, 255, 255};
        break;
    case 4: {
        // The 16 header colours at offset 16 serve both 4-bit forms: bit planes and one 4-bit
        // plane.
        const uint8_t* p = source.At(16, 48);
        for (size_t i = 0; i < 16; ++i, p += 3)
            palette[i] = GbmRgb{p[0], p[1], p[2]};
        break;
    }
    case 8: {
        // The mark byte 12 must sit exactly at dataEnd, right after the coded data.
        if (source.U8At(gbm.pcx.dataEnd) != kTrailerMark)
            throw GbmFailure("palette trailer missing");
        const uint8_t* p = source.At(gbm.pcx.dataEnd + 1, 768);
        for (size_t i = 0; i < 256; ++i, p += 3)
            palette[i] = GbmRgb{p[0], p[1], p[2]};
        break;
    }
    default:
        break;
    }
}

void readData(GbmSource& source, Gbm& gbm, uint8_t* bits, size_t stride) {
    const GbmPcxPrivate& pcx = gbm.pcx;
    const size_t bpl = size_t(pcx.bytesPerLine);
    const size_t lineBytes = bpl * size_t(pcx.planes);
    // used is the byte count of one output row without its padding.
    const size_t used = (size_t(gbm.w) * size_t(gbm.bpp) + 7) / 8;
    if (used > stride) throw GbmFailure("row size mismatch");
    std::vector<uint8_t> line(lineBytes);
    const uint8_t* p = source.At(kHeaderSize, pcx.dataEnd - kHeaderSize);
    const uint8_t* const end = p + (pcx.dataEnd - kHeaderSize);
    // runLeft and runValue live outside the row loop, so a run that passes the end of one line
    // fills the start of the next.
    int runLeft = 0; // a run may carry on into the next line
    uint8_t runValue = 0;

    for (int y = 0; y < gbm.h; ++y) {
        size_t i = 0;
        // Stored lines are copied whole, and setting i to lineBytes skips the decoding loop.
        if (!pcx.runLength) {
            if (size_t(end - p) < lineBytes) throw GbmFailure("PCX data truncated");
            std::memcpy(line.data(), p, lineBytes);
            p += lineBytes;
            i = lineBytes;
        }
        while (i < lineBytes) {
            if (runLeft > 0) {
                const size_t n = std::min(size_t(runLeft), lineBytes - i);
                std::memset(line.data() + i, runValue, n);
                i += n;
                runLeft -= int(n);
                continue;
            }
            // Bytes below 192 are literals. A byte with its top two bits set starts a pair: a
            // count in its low 6 bits and the value to repeat. The loop also stops at the end of
            // the data.
            while (i < lineBytes && p < end && *p < 192) // literal bytes
                line[i++] = *p++;
            if (i == lineBytes) break;
            if (end - p < 2) throw GbmFailure("PCX data truncated");
            // A count of 0 sets no run, and the loop goes on with the next byte.
            runLeft = p[0] & 63;
            runValue = p[1];
            p += 2;
        }

        // The first decoded line is the top row, so it goes to the last row of the bottom-up
        // buffer. The row is cleared first, which zeroes its padding and lets the bit-plane case
        // OR in nibbles.
        uint8_t* dst = bits + size_t(gbm.h - 1 - y) * stride;
        std::memset(dst, 0, stride);
        const uint8_t* src = line.data();
        // Whole pixels are stored red first and are swapped to blue, green, red. step is 3 or 4
        // bytes, and the fourth byte of a 32-bit pixel is skipped.
        if (pcx.planes == 1 && pcx.bitsPerPlane >= 24) {
            const size_t step = size_t(pcx.bitsPerPlane / 8);
            for (int x = 0; x < gbm.w; ++x, src += step, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        } else if (pcx.planes == 1) {
            // Single-plane 1, 4 and 8-bit lines are already packed as the image model packs them.
            std::memcpy(dst, src, used);
        } else if (gbm.bpp == 4) {
            // Bit planes: plane p gives bit p of each pixel's colour index.
            for (int x = 0; x < gbm.w; ++x) {
                // Within a plane byte, pixel 0 is the most significant bit.
                const size_t at = size_t(x) >> 3;
                const int shift = 7 - (x & 7);
                int v = 0;
                for (int plane = 0; plane < pcx.planes; ++plane)
                    v |= ((src[size_t(plane) * bpl + at] >> shift) & 1) << plane;
                // Even pixels take the high nibble: x = 0 goes to bits 7..4 and x = 1 to bits
                // 3..0.
                dst[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
            }
        } else {
            // With four planes, the alpha plane at 3 * bpl is never read.
            const uint8_t* r = src;
            const uint8_t* g = src + bpl;
            const uint8_t* b = src + 2 * bpl;
            for (int x = 0; x < gbm.w; ++x, dst += 3) {
                dst[0] = b[x];
                dst[1] = g[x];
                dst[2] = r[x];
            }
        }
    }
    // The source is left just after the bytes consumed, which can be short of dataEnd.
    source.Seek(size_t(p - source.Data()));
}

// Runs are cut at 63 bytes. A single byte of 192 or more must be written as a run of one, or a
// reader would take it for a count. So 5, 5, 5, 200 codes as 195, 5, 193, 200. The output is at
// most twice the input.
size_t encodeLine(const uint8_t* s, size_t n, uint8_t* out) {
    uint8_t* o = out;
    size_t i = 0;
    while (i < n) {
        const uint8_t v = s[i];
        size_t run = 1;
        while (i + run < n && run < size_t(kLongestRun) && s[i + run] == v)
            ++run;
        if (run > 1 || v >= 192) *o++ = uint8_t(192 + run);
        *o++ = v;
        i += run;
    }
    return size_t(o - out);
}

void put16(uint8_t* p, int v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void write(TStream& stream, const Gbm& gbm, const GbmPalette& palette, const uint8_t* bits,
           size_t stride, const std::string&) {
    if (gbm.bpp != 1 && gbm.bpp != 4 && gbm.bpp != 8 && gbm.bpp != 24)
        throw GbmFailure("unsupported bit count");
    // The window corners are 16-bit numbers.
    if (gbm.w < 1 || gbm.h < 1 || gbm.w > 65536 || gbm.h > 65536)
        throw GbmFailure("picture too large for PCX");
    // Rows must be exactly as wide as the exchanged layout makes them.
    if (stride != GbmStride(gbm.w, gbm.bpp)) throw GbmFailure("row size mismatch");
    const int bitsPerPlane = gbm.bpp == 24 ? 8 : gbm.bpp;
    const int planes = gbm.bpp == 24 ? 3 : 1;
    size_t bpl = (size_t(bitsPerPlane) * size_t(gbm.w) + 7) / 8;
    // Plane lines are rounded up to an even byte count: width 101 at 8 bits gives 102. bpl never
    // exceeds the 4-byte-padded stride, so the encoder's reads stay inside the row.
    bpl += bpl & 1;
    if (bpl > 65535) throw GbmFailure("picture too large for PCX");

    uint8_t header[kHeaderSize] = {};
    header[0] = 10;
    // Files are always written as version 5 and run-length coded.
    header[1] = 5;
    header[2] = 1;
    header[3] = uint8_t(bitsPerPlane);
    // The window runs from corner 0,0, left zeroed, to w-1,h-1; the 65536 limit keeps w-1 within
    // 16 bits.
    put16(header + 8, gbm.w - 1);
    put16(header + 10, gbm.h - 1);
    // Set bits always mean the lighter colour of a 1-bit picture.
    const bool invert = gbm.bpp == 1 && luminance(palette[1]) < luminance(palette[0]);
    if (gbm.bpp == 4)
        for (size_t i = 0; i < 16; ++i) {
            header[16 + 3 * i] = palette[i].r;
            header[17 + 3 * i] = palette[i].g;
            header[18 + 3 * i] = palette[i].b;
        }
    // A 1-bit picture's two colours go in the header too (darker first):
    // readers that find no colours there guess, and some guess inverted.
    if (gbm.bpp == 1)
        for (size_t i = 0; i < 2; ++i) {
            const auto& c = palette[invert ? 1 - i : i];
            header[16 + 3 * i] = c.r;
            header[17 + 3 * i] = c.g;
            header[18 + 3 * i] = c.b;
        }
    header[65] = uint8_t(planes);
    put16(header + 66, int(bpl));
    put16(header + 68, 1);
    stream.WriteBuffer(header, sizeof header);

    std::vector<uint8_t> line(bpl, 0);
    // The coded buffer is sized for the worst case of two output bytes per input byte, across all
    // planes.
    std::vector<uint8_t> coded(2 * bpl * size_t(planes));
    for (int y = 0; y < gbm.h; ++y) {
        const uint8_t* row = bits + size_t(gbm.h - 1 - y) * stride;
        size_t n = 0;
        if (gbm.bpp == 24) {
            for (int c = 0; c < 3; ++c) {
                // The source pixels are blue, green, red, so offset 2 - c picks red for plane 0.
                const uint8_t* s = row + (2 - c); // red, green, blue planes
                for (int x = 0; x < gbm.w; ++x, s += 3)
                    line[size_t(x)] = *s;
                // The padding bytes of line past width w are zero, because only the first w bytes
                // are ever written.
                n += encodeLine(line.data(), bpl, coded.data() + n);
            }
        } else if (invert) {
            for (size_t i = 0; i < bpl; ++i)
                line[i] = uint8_t(~row[i]);
            n = encodeLine(line.data(), bpl, coded.data());
        } else {
            n = encodeLine(row, bpl, coded.data());
        }
        stream.WriteBuffer(coded.data(), n);
    }

    // Only 8-bit pictures get the trailer, and it always has all 256 entries.
    if (gbm.bpp == 8) {
        uint8_t trailer[kTrailerSize];
        trailer[0] = kTrailerMark;
        for (size_t i = 0; i < 256; ++i) {
            trailer[1 + 3 * i] = palette[i].r;
            trailer[2 + 3 * i] = palette[i].g;
            trailer[3 + 3 * i] = palette[i].b;
        }
        stream.WriteBuffer(trailer, sizeof trailer);
    }
}

} // namespace

// The extension list follows the layer's convention: upper case, each extension followed by a
// blank.
const GbmFormat kGbmPcxFormat = {"ZSoft PC Paintbrush", "PCX PCC ", readHeader,
                                 readPalette,           readData,   write};

} // namespace lumara::gbm
