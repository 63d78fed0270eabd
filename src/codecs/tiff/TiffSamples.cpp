/*
 * Decodes TIFF pages whose samples are wider than a byte into 8-bit grey or 24-bit colour bitmaps.
 * readLayout accepts or refuses the current page. Samples reads every strip or tile through
 * libtiff and uses sampleAt to spread the samples into one interleaved float buffer. rangeOf picks
 * the values that map to 0 and 255, and DecodeDeepPage scales each float into the bitmap. Samples
 * holds the Layout by reference, so that Layout must outlive the reader.
 */
#include "TiffSamples.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace lumara::tiffsamples {

namespace {

struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, format = SAMPLEFORMAT_UINT, samples = 1, planar = PLANARCONFIG_CONTIG;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    int channels = 1; // grey 1, RGB 3
};

// Takes only grey pages (their first sample) or RGB pages with at least three samples, whose
// samples are 9- to 32-bit integers or 32- or 64-bit floats; 8-bit and narrower pages fail here.
// Width, height and photometric must be present, while the other tags fall back to libtiff's
// defaults.
bool readLayout(TIFF* tif, Layout& l) {
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) return false;
    const bool grey =
        l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    if (grey && l.samples >= 1)
        l.channels = 1;
    else if (l.photometric == PHOTOMETRIC_RGB && l.samples >= 3)
        l.channels = 3;
    else
        return false;
    const bool integer = (l.format == SAMPLEFORMAT_UINT || l.format == SAMPLEFORMAT_INT) &&
                         l.bits > 8 && l.bits <= 32;
    const bool real = l.format == SAMPLEFORMAT_IEEEFP && (l.bits == 32 || l.bits == 64);
    return integer || real;
}

// One sample of a decoded row: whole 16, 32 and 64-bit samples come in the
// machine's byte order, other widths packed from the most significant bit.
double sampleAt(const uint8_t* row, uint64_t index, const Layout& l) {
    switch (l.bits) {
    case 16: {
        uint16_t v;
        std::memcpy(&v, row + index * 2, 2);
        return l.format == SAMPLEFORMAT_INT ? double(int16_t(v)) : double(v);
    }
    case 32: {
        if (l.format == SAMPLEFORMAT_IEEEFP) {
            float f;
            std::memcpy(&f, row + index * 4, 4);
            return double(f);
        }
        uint32_t v;
        std::memcpy(&v, row + index * 4, 4);
        return l.format == SAMPLEFORMAT_INT ? double(int32_t(v)) : double(v);
    }
    case 64: {
        double d;
        std::memcpy(&d, row + index * 8, 8);
        return d;
    }
    default: {
        // With 12-bit samples, index 3 starts at bit 36, which is byte 4, bit 4 counted from the
        // most significant; its bits are then gathered one at a time.
        uint64_t bit = index * l.bits;
        uint32_t v = 0;
        for (int i = 0; i < l.bits; ++i, ++bit)
            v = v << 1 | ((row[bit >> 3] >> (7 - (bit & 7))) & 1u);
        // Signed samples of other widths are sign-extended by hand: the 12-bit value 4095 has its
        // top bit set and becomes 4095 - 4096 = -1.
        if (l.format == SAMPLEFORMAT_INT && (v >> (l.bits - 1)) & 1u)
            return double(int64_t(v) - (int64_t(1) << l.bits));
        return double(v);
    }
    }
}

// A piece of the page as libtiff decodes it: a strip or a tile of one plane
// (or of all samples when they are interleaved).
struct Piece {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    int plane = 0;
    uint64_t rowBytes = 0;
};

// Fills values_ with width × height × channels floats, row by row with the channels interleaved;
// the constructor sizes the buffer and ReadAll writes into it in place.
class Samples {
  public:
    Samples(TIFF* tif, const Layout& l) : tif_(tif), l_(l) {
        values_.resize(size_t(l.width) * l.height * size_t(l.channels));
    }

    void ReadAll() {
        const bool separate = l_.planar == PLANARCONFIG_SEPARATE;
        // With separate planes each sample has strips or tiles of its own, so every plane is
        // walked, including extra planes that store then drops.
        const int planes = separate ? l_.samples : 1;
        if (TIFFIsTiled(tif_))
            readTiles(planes);
        else
            readStrips(planes);
    }

    const std::vector<float>& Values() const { return values_; }

  private:
    void readStrips(int planes) {
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // A missing or oversized rows-per-strip value means that one strip covers the whole page.
        if (rowsPerStrip == 0 || rowsPerStrip > l_.height) rowsPerStrip = l_.height;
        const uint64_t rowBytes = uint64_t(TIFFScanlineSize64(tif_));
        if (rowBytes == 0) throw DeepSampleError("bad row size");
        std::vector<uint8_t> buffer(size_t(rowBytes) * rowsPerStrip);
        for (int plane = 0; plane < planes; ++plane)
            for (uint32_t y = 0; y < l_.height; y += rowsPerStrip) {
                // The last strip may be short: with height 100 and 32 rows per strip, the strip at
                // row 96 holds 4 rows, and only 4 × rowBytes are requested.
                const uint32_t rows = std::min(rowsPerStrip, l_.height - y);
                const tstrile_t strip = TIFFComputeStrip(tif_, y, uint16_t(plane));
                const tmsize_t want = tmsize_t(rowBytes * rows);
                // A strip that decodes fewer bytes than its rows need aborts the page.
                if (TIFFReadEncodedStrip(tif_, strip, buffer.data(), want) < want)
                    throw DeepSampleError("cannot read the strip at row " + std::to_string(y));
                store(buffer.data(), Piece{0, y, l_.width, rows, plane, rowBytes});
            }
    }

    void readTiles(int planes) {
        uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileHeight);
        const uint64_t rowBytes = uint64_t(TIFFTileRowSize64(tif_));
        const uint64_t tileBytes = uint64_t(TIFFTileSize64(tif_));
        // The buffer must hold tileHeight rows of rowBytes each, because store steps through rows
        // by rowBytes.
        if (tileWidth == 0 || tileHeight == 0 || rowBytes == 0 || tileBytes < rowBytes * tileHeight)
            throw DeepSampleError("bad tile size");
        std::vector<uint8_t> buffer(static_cast<size_t>(tileBytes));
        for (int plane = 0; plane < planes; ++plane)
            for (uint32_t y = 0; y < l_.height; y += tileHeight)
                for (uint32_t x = 0; x < l_.width; x += tileWidth) {
                    const ttile_t tile = TIFFComputeTile(tif_, x, y, 0, uint16_t(plane));
                    if (TIFFReadEncodedTile(tif_, tile, buffer.data(), tmsize_t(tileBytes)) < 0)
                        throw DeepSampleError("cannot read the tile at " + std::to_string(x) +
                                              ", " + std::to_string(y));
                    // Tiles at the right and bottom edges reach past the page, so only the part
                    // inside it is stored; rows still advance by the full tile row size.
                    store(buffer.data(),
                          Piece{x, y, std::min(tileWidth, l_.width - x),
                                std::min(tileHeight, l_.height - y), plane, rowBytes});
                }
    }

    void store(const uint8_t* data, const Piece& piece) {
        const bool separate = l_.planar == PLANARCONFIG_SEPARATE;
        if (separate && piece.plane >= l_.channels) return; // alpha and other extras
        // An interleaved row holds every sample of a pixel, but only the first channels are taken:
        // with RGBA, the red, green and blue of pixel c sit at samples 4c, 4c+1 and 4c+2. A row of
        // a separate plane holds one sample per pixel, which goes to that plane's channel.
        const int perPixel = separate ? 1 : l_.samples;
        const int taken = separate ? 1 : l_.channels;
        for (uint32_t r = 0; r < piece.height; ++r) {
            const uint8_t* row = data + size_t(r) * size_t(piece.rowBytes);
            float* out =
                values_.data() + (size_t(piece.y + r) * l_.width + piece.x) * size_t(l_.channels);
            for (uint32_t c = 0; c < piece.width; ++c)
                for (int k = 0; k < taken; ++k) {
                    const int channel = separate ? piece.plane : k;
                    out[size_t(c) * size_t(l_.channels) + size_t(channel)] =
                        float(sampleAt(row, uint64_t(c) * perPixel + uint64_t(k), l_));
                }
        }
    }

    TIFF* tif_;
    const Layout& l_;
    std::vector<float> values_;
};

// The values that become 0 and 255.
void rangeOf(const std::vector<float>& values, const Layout& l, double* low, double* high) {
    // Integers map over their whole range: unsigned 12-bit samples give 0..4095, signed 16-bit
    // samples give -32768..32767.
    if (l.format != SAMPLEFORMAT_IEEEFP) {
        const double span = std::ldexp(1.0, l.bits) - 1.0;
        *low = l.format == SAMPLEFORMAT_INT ? -std::ldexp(1.0, l.bits - 1) : 0.0;
        *high = *low + span;
        return;
    }
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (float v : values)
        if (std::isfinite(v)) {
            lo = std::min(lo, double(v));
            hi = std::max(hi, double(v));
        }
    // Floats map from 0..1 when every finite value lies inside it or when no value is finite.
    // Otherwise they map from their own minimum to maximum; when all values are equal, the top is
    // raised by one so the scale stays finite. Values from -2 to 6 give low -2 and high 6.
    if (!(lo <= hi) || (lo >= 0.0 && hi <= 1.0)) {
        *low = 0.0;
        *high = 1.0;
    } else {
        *low = lo;
        *high = hi > lo ? hi : lo + 1.0;
    }
}

} // namespace

bool IsDeepPage(TIFF* tif) {
    Layout l;
    return readLayout(tif, l);
}

int DeepPageDepth(TIFF* tif) {
    Layout l;
    return readLayout(tif, l) && l.channels == 1 ? 8 : 24;
}

Bitmap DecodeDeepPage(TIFF* tif, uint64_t maxPixels) {
    Layout l;
    if (!readLayout(tif, l)) throw DeepSampleError("not a page of wide samples");
    if (l.width == 0 || l.height == 0) throw DeepSampleError("invalid image size");
    // Besides the maxPixels limit, the height must fit in int and the width times 32 must stay
    // within INT32_MAX, because both are turned into int below.
    if (uint64_t(l.width) * l.height > maxPixels || l.width > uint32_t(INT32_MAX / 32) ||
        l.height > uint32_t(INT32_MAX))
        throw DeepSampleError("Image too large: " + std::to_string(l.width) + " x " +
                              std::to_string(l.height));
    // The samples are held as floats until their range is known.
    if (uint64_t(l.width) * l.height * uint64_t(l.channels) * sizeof(float) > (uint64_t(4) << 30))
        throw DeepSampleError("Image too large: " + std::to_string(l.width) + " x " +
                              std::to_string(l.height));
    Samples samples(tif, l);
    // A strip or tile that cannot be read raises DeepSampleError here, before the bitmap is made.
    samples.ReadAll();
    const std::vector<float>& values = samples.Values();
    double low = 0, high = 1;
    rangeOf(values, l, &low, &high);
    // Example: 12-bit unsigned samples give a scale of 255/4095, so 2048 becomes 127.5, which
    // lround turns into 128.
    const double scale = 255.0 / (high - low);
    const bool invert = l.photometric == PHOTOMETRIC_MINISWHITE;
    auto to8 = [&](float v) {
        // Positive infinity becomes 255; negative infinity and NaN become 0, since NaN > 0 is
        // false.
        if (!std::isfinite(v)) return uint8_t(v > 0 ? 255 : 0);
        const double s = std::clamp((double(v) - low) * scale, 0.0, 255.0);
        const auto b = uint8_t(std::lround(s));
        // Min-is-white pages are flipped after scaling, so low sample values come out white.
        return invert ? uint8_t(255 - b) : b;
    };

    const int w = int(l.width), h = int(l.height);
    Bitmap out(w, h, l.channels == 1 ? 8 : 24);
    if (l.channels == 1) {
        // Grey pages get a linear 256-entry palette, where entry i repeats i in each of its three
        // low bytes.
        out.palette.resize(256);
        for (int i = 0; i < 256; ++i)
            out.palette[size_t(i)] = uint32_t(i) << 16 | uint32_t(i) << 8 | uint32_t(i);
    }
    const float* v = values.data();
    for (int y = 0; y < h; ++y) {
        uint8_t* d = out.ScanLine(y);
        if (l.channels == 1) {
            for (int x = 0; x < w; ++x)
                d[x] = to8(*v++);
        } else {
            for (int x = 0; x < w; ++x, v += 3, d += 3) {
                // Colour pixels are written blue first, then green, then red.
                d[0] = to8(v[2]);
                d[1] = to8(v[1]);
                d[2] = to8(v[0]);
            }
        }
    }
    return out;
}

} // namespace lumara::tiffsamples
