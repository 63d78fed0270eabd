/*
 * Reads and writes PNG pictures for TPngGraphic through libpng, with libpng's input and output
 * routed to a TStream. Reading checks the signature, reads the header in readInfoStage, picks an
 * image format from bit depth and colour type, sets up the transforms in transformStage, checks
 * the size against limits, and then reads rows straight into the picture's scan lines; 2-bit
 * pictures are instead unpacked through a temporary buffer. Writing fills a WriteSetup from the
 * object's or a bitmap's format, palette, resolution, gamma and compression level, and writePng
 * passes it to writeStage. A pixel limit and a CRC-ignore flag, both set through static members,
 * apply to every read.
 */
#include "TPngGraphic.h"

#include "codecs/model/Exceptions.h"
#include "codecs/model/Palettes.h"
#include "codecs/model/Stream.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// libpng reports errors by longjmp. Every function below that calls into
// libpng after setjmp keeps only trivially destructible locals, and the C++
// exception is thrown by its caller once libpng's frames are gone.

namespace lumara {

namespace {

// Pixel cap of 2^30 pixels, used whenever SetMaxImagePixels is given zero.
constexpr uint64_t kDefaultMaxPixels = uint64_t(1) << 30;
// Cap of 4 GiB on the 24-bit, 4-byte-aligned size the picture would take as true colour.
constexpr uint64_t kMaxPixelBytes = uint64_t(4) << 30;
// Largest width and height handed to png_set_user_limits (16,777,216).
constexpr png_uint_32 kMaxDimension = 1u << 24;
// Largest single chunk allocation libpng may make while reading (16 MiB).
constexpr png_alloc_size_t kChunkMallocMax = png_alloc_size_t(16) << 20;
// Shared by all objects: written by the static setters and read by every Read.
uint64_t gMaxPixels = kDefaultMaxPixels;
bool gIgnoreCrc = false;

// Compared against the first eight bytes of the stream; because Read consumes them itself,
// readInfoStage tells libpng through png_set_sig_bytes that they are already gone.
const png_byte kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Owns one libpng read or write struct and its info struct, and also serves as libpng's error and
// I/O pointer, so it must outlive every libpng call made through it.
struct PngContext {
    explicit PngContext(bool writing) : writing(writing) {}
    ~PngContext() {
        if (!png) return;
        if (writing)
            png_destroy_write_struct(&png, &info);
        else
            png_destroy_read_struct(&png, &info, nullptr);
    }
    // Copying is forbidden because two copies would destroy the same libpng structs.
    PngContext(const PngContext&) = delete;
    PngContext& operator=(const PngContext&) = delete;

    bool writing;
    png_structp png = nullptr;
    png_infop info = nullptr;
    TStream* stream = nullptr;
    // Last libpng error text, empty until pngErrorFn runs; fail falls back to a generic message
    // when it is still empty.
    char message[256] = {};
};

// Records the message, cut to 255 characters, and longjmps back to the setjmp of whichever stage
// is running, so it never returns to libpng.
void pngErrorFn(png_structp png, png_const_charp msg) {
    auto* c = static_cast<PngContext*>(png_get_error_ptr(png));
    if (c) std::snprintf(c->message, sizeof c->message, "%s", msg ? msg : "PNG error");
    png_longjmp(png, 1);
}

// Warnings are dropped.
void pngWarningFn(png_structp, png_const_charp) {}

// A short read or any exception from the stream is turned into png_error, so no C++ exception ever
// unwinds through libpng's frames; the error then lands in the running stage's setjmp.
void pngReadFn(png_structp png, png_bytep data, size_t length) {
    auto* c = static_cast<PngContext*>(png_get_io_ptr(png));
    bool ok = false;
    try {
        ok = c->stream->Read(data, length) == length;
    } catch (...) {
        ok = false;
    }
    if (!ok) png_error(png, "Unexpected end of PNG data");
}

// Same scheme as pngReadFn: a short write or a stream exception becomes a libpng error.
void pngWriteFn(png_structp png, png_bytep data, size_t length) {
    auto* c = static_cast<PngContext*>(png_get_io_ptr(png));
    bool ok = false;
    try {
        ok = c->stream->Write(data, length) == length;
    } catch (...) {
        ok = false;
    }
    if (!ok) png_error(png, "Write error");
}

// Bytes go straight to the stream, so there is nothing to flush.
void pngFlushFn(png_structp) {}

// Called only after a stage has returned false, once libpng's frames are gone, so throwing here is
// allowed.
[[noreturn]] void fail(const PngContext& c) {
    throw EPNGError(c.message[0] ? std::string(c.message) : std::string("PNG error"));
}

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    int compression = 0;
    int filter = 0;
};

// Returns false when libpng raised an error; the longjmp lands back at setjmp with a nonzero
// value.
bool readInfoStage(PngContext& c, PngHeader& h) {
    if (setjmp(png_jmpbuf(c.png))) return false;
    png_set_read_fn(c.png, &c, pngReadFn);
    png_set_sig_bytes(c.png, 8);
    png_set_user_limits(c.png, kMaxDimension, kMaxDimension);
    // Keeps at most 1000 ancillary chunks, so a file stuffed with chunks cannot grow memory
    // without bound.
    png_set_chunk_cache_max(c.png, 1000);
    png_set_chunk_malloc_max(c.png, kChunkMallocMax);
    // For tests only: CRC errors on both critical and ancillary chunks are ignored and the data is
    // used anyway.
    if (gIgnoreCrc) png_set_crc_action(c.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_read_info(c.png, c.info);
    png_get_IHDR(c.png, c.info, &h.width, &h.height, &h.bitDepth, &h.colorType, &h.interlace,
                 &h.compression, &h.filter);
    return true;
}

// Handed by Read into transformStage: the inputs choose transforms, and the outputs copy out what
// Read needs, including the palette, so nothing has to be read from libpng outside a
// setjmp-protected stage.
struct ReadSetup {
    // in
    bool trueColor = false;
    bool stripTo8 = false;
    bool gammaAllowed = false;
    bool useOwnBackground = false;
    png_color_16 background{};
    // out
    double fileGamma = 0.0;
    bool metrePhys = false;
    png_uint_32 xPelsPerMetre = 0;
    png_uint_32 yPelsPerMetre = 0;
    int passes = 1;
    bool paletteOk = false;
    int paletteCount = 0;
    png_color palette[256] = {};
    size_t rowBytes = 0;
};

// The transforms set here act on every row that readRowsStage reads later.
bool transformStage(PngContext& c, const PngHeader& h, ReadSetup& s) {
    if (setjmp(png_jmpbuf(c.png))) return false;
    if (s.stripTo8) png_set_strip_16(c.png);
    // True-colour rows arrive in BGR order, as the scan lines store them.
    if (s.trueColor) png_set_bgr(c.png);

    int intent = 0;
    double gamma = 0.0;
    // An sRGB chunk takes precedence over gAMA; fileGamma then stays 0.
    if (png_get_sRGB(c.png, c.info, &intent)) {
        png_set_sRGB(c.png, c.info, intent);
    } else if (png_get_gAMA(c.png, c.info, &gamma) && gamma > 0.0) {
        s.fileGamma = gamma;
        // Only a file that states its gamma is corrected to the screen's;
        // one without gAMA is shown as stored.
        if (s.gammaAllowed) png_set_gamma(c.png, 2.2, gamma);
    }

    png_color_16p fileBackground = nullptr;
    // The object's own colour is used when the file has no bKGD or UseBackground asks for it,
    // given in screen gamma and not expanded; the file's colour is in the file's gamma and sample
    // format, so expansion is requested for it.
    if (!png_get_bKGD(c.png, c.info, &fileBackground) || s.useOwnBackground)
        png_set_background(c.png, &s.background, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    else
        png_set_background(c.png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);

    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    // Only metre units are kept; a pHYs given in unknown units leaves metrePhys false.
    if (png_get_pHYs(c.png, c.info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
        s.metrePhys = true;
        s.xPelsPerMetre = rx;
        s.yPelsPerMetre = ry;
    }

    // For Adam7 libpng reports how many passes the rows must be read in; otherwise one pass is
    // enough.
    if (h.interlace == PNG_INTERLACE_ADAM7) s.passes = png_set_interlace_handling(c.png);
    // Updating the info makes png_get_rowbytes report the row size after the transforms, for
    // example half the bytes once 16-bit samples are stripped.
    png_read_update_info(c.png, c.info);
    s.rowBytes = png_get_rowbytes(c.png, c.info);

    if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp pal = nullptr;
        int count = 0;
        if (png_get_PLTE(c.png, c.info, &pal, &count) && pal && count > 0) {
            s.paletteOk = true;
            // Clamped so the copy never overruns the 256-entry array.
            s.paletteCount = std::min(count, 256);
            for (int i = 0; i < s.paletteCount; ++i)
                s.palette[i] = pal[i];
        }
    }
    return true;
}

// Every pass reads every row into the same buffers, and for interlaced files libpng merges each
// pass into what is already there, so the buffers must stay in place across passes.
bool readRowsStage(PngContext& c, int passes, png_bytep* rows, png_uint_32 height) {
    if (setjmp(png_jmpbuf(c.png))) return false;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(c.png, rows[y], nullptr);
    return true;
}

struct WriteSetup {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_GRAY;
    bool interlaced = false;
    int paletteCount = 0;
    png_color palette[256] = {};
    png_uint_32 xPelsPerMetre = 0;
    png_uint_32 yPelsPerMetre = 0;
    bool writeGamma = false;
    double gamma = 0.0;
    // -1 leaves libpng's default compression level in place.
    int zlibLevel = -1;
};

// Same setjmp scheme as the read stages; any libpng error returns false.
bool writeStage(PngContext& c, const WriteSetup& w, png_bytep* rows) {
    if (setjmp(png_jmpbuf(c.png))) return false;
    png_set_write_fn(c.png, &c, pngWriteFn, pngFlushFn);
    png_set_IHDR(c.png, c.info, w.width, w.height, w.bitDepth, w.colorType,
                 w.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (w.colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(c.png, c.info, w.palette, w.paletteCount);
    // pHYs is always written in metres, even when both values are zero.
    png_set_pHYs(c.png, c.info, w.xPelsPerMetre, w.yPelsPerMetre, PNG_RESOLUTION_METER);
    if (w.writeGamma) png_set_gAMA(c.png, c.info, w.gamma);
    if (w.zlibLevel >= 0) png_set_compression_level(c.png, w.zlibLevel);
    // libpng tries all five filters on every row of an 8-bit picture and keeps
    // the best guess, which costs more than the compression it buys (a few
    // percent on photos): the "up" filter alone is the cheapest that still
    // helps deflate. Palette and low-depth pictures keep libpng's no filter.
    if (w.bitDepth == 8 && w.colorType != PNG_COLOR_TYPE_PALETTE)
        png_set_filter(c.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(c.png, c.info);
    // Rows are supplied in BGR order, as the scan lines hold them, and libpng swaps them to RGB as
    // it writes.
    if (w.colorType == PNG_COLOR_TYPE_RGB) png_set_bgr(c.png);
    // With interlacing libpng needs every row once per pass, so the loop below hands over all rows
    // on each pass.
    const int passes = w.interlaced ? png_set_interlace_handling(c.png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < w.height; ++y)
            png_write_row(c.png, rows[y]);
    png_write_end(c.png, c.info);
    return true;
}

// Example: 3780 pels per metre times 0.0254 is 96.012, rounded to 96; results above 65535 give 0,
// meaning no resolution.
uint16_t dpiFromPelsPerMetre(png_uint_32 ppm) {
    const double dpi = std::nearbyint(double(ppm) * 0.0254);
    return dpi > 65535 ? 0 : uint16_t(dpi);
}

// True only for a palette with exactly 2^bits entries rising evenly from black to white; for bits
// 2 that is 0, 85, 170, 255.
bool isGrayRamp(const TPaletteRecord& pal, int bits) {
    const int count = 1 << bits;
    if (pal.count != count) return false;
    for (int i = 0; i < count; ++i) {
        const int level = i * 255 / (count - 1);
        if (pal.entries[size_t(i)] != MakeColor(level, level, level)) return false;
    }
    return true;
}

// Gray level of a colour, for composing gray pictures over it.
int luminance(int r, int g, int b) {
    // Weights of 0.299, 0.587 and 0.114 in thousandths, with +500 rounding to nearest; white
    // (255,255,255) gives 255.
    return (r * 299 + g * 587 + b * 114 + 500) / 1000;
}

} // namespace

TPngGraphic::TPngGraphic() = default;
TPngGraphic::~TPngGraphic() = default;

void TPngGraphic::SetMaxImagePixels(uint64_t pixels) {
    // Zero restores the default cap instead of setting no limit.
    gMaxPixels = pixels ? pixels : kDefaultMaxPixels;
}
uint64_t TPngGraphic::MaxImagePixels() {
    return gMaxPixels;
}
void TPngGraphic::SetIgnoreCrcForTesting(bool ignore) {
    gIgnoreCrc = ignore;
}

// Reads the whole picture; the header fields are left as they were.
void TPngGraphic::ReadImage(TStream& stream, int /*index*/) {
    Read(stream, false, false);
}

// The file is loaded whole into probeStream_, and the Emptied guard clears that stream on both
// return and throw, so its bytes are not kept afterwards.
void TPngGraphic::ReadFileHeader(const std::string& fileName, bool headerOnly) {
    probeStream_.LoadFromFile(fileName);
    struct Emptied {
        TMemoryStream& s;
        ~Emptied() { s.Clear(); }
    } emptied{probeStream_};
    probeStream_.SetPosition(0);
    Read(probeStream_, headerOnly, true);
}

void TPngGraphic::Read(TStream& stream, bool headerOnly, bool storeHeader) {
    png_byte signature[8] = {};
    // The signature is checked before any libpng struct exists, so non-PNG data fails cheaply.
    if (stream.Read(signature, 8) != 8 || std::memcmp(signature, kSignature, 8) != 0)
        throw EPNGError("Invalid PNG file");

    // Declared before any stage so that every throw below, including those from fail, destroys the
    // libpng structs.
    PngContext c(false);
    c.stream = &stream;
    c.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c, pngErrorFn, pngWarningFn);
    if (!c.png) throw EPNGError("png_create_read_struct failed");
    c.info = png_create_info_struct(c.png);
    if (!c.info) throw EPNGError("png_create_info_struct failed");

    PngHeader h;
    if (!readInfoStage(c, h)) fail(c);

    if (storeHeader) {
        HeaderWidth = int(h.width);
        HeaderHeight = int(h.height);
        // RGB types count depth times three and ignore alpha; every other type counts just the
        // depth, so 8-bit gray with alpha gives 8.
        HeaderBitsPerPixel =
            h.colorType == PNG_COLOR_TYPE_RGB || h.colorType == PNG_COLOR_TYPE_RGB_ALPHA
                ? h.bitDepth * 3
                : h.bitDepth;
        HeaderColorType = h.colorType;
        HeaderInterlace = h.interlace;
        HeaderFilterMethod = h.filter;
        HeaderCompressionMethod = h.compression;
    }

    TImageFormat format = ifTrueColor;
    const int ct = h.colorType;
    // Illegal depth and colour-type pairs are rejected here; 2-bit gray and 2-bit palette pictures
    // become 4-bit formats and are widened after reading.
    switch (h.bitDepth) {
    case 1:
        if (ct == PNG_COLOR_TYPE_GRAY || ct == PNG_COLOR_TYPE_PALETTE)
            format = ifBlackWhite;
        else
            throw EPNGError("Invalid color type for bit depth");
        break;
    case 2:
    case 4:
        if (ct == PNG_COLOR_TYPE_GRAY)
            format = ifGray16;
        else if (ct == PNG_COLOR_TYPE_PALETTE)
            format = ifColor16;
        else
            throw EPNGError("Invalid color type for bit depth");
        break;
    case 8:
    case 16:
        if (ct == PNG_COLOR_TYPE_GRAY || ct == PNG_COLOR_TYPE_GRAY_ALPHA)
            format = ifGray256;
        else if (ct == PNG_COLOR_TYPE_PALETTE)
            format = ifColor256;
        else if (ct == PNG_COLOR_TYPE_RGB || ct == PNG_COLOR_TYPE_RGB_ALPHA)
            format = ifTrueColor;
        else
            throw EPNGError("Invalid color type for bit depth");
        break;
    default:
        throw EPNGError("Invalid bit depth");
    }
    if (h.interlace != PNG_INTERLACE_NONE && h.interlace != PNG_INTERLACE_ADAM7)
        throw EPNGError("Interlace type not valid");

    ReadSetup s;
    s.trueColor = format == ifTrueColor;
    s.stripTo8 = h.bitDepth == 16;
    // Gamma correction is applied only to samples deeper than 2 bits.
    s.gammaAllowed = h.bitDepth > 2;
    s.useOwnBackground = UseBackground;
    {
        // BackgroundColor holds red in its lowest byte, then green, then blue.
        const int r = int(BackgroundColor & 0xFF), g = int((BackgroundColor >> 8) & 0xFF),
                  b = int((BackgroundColor >> 16) & 0xFF);
        s.background.red = png_uint_16(r);
        s.background.green = png_uint_16(g);
        s.background.blue = png_uint_16(b);
        // Gray pictures are composed over the background's gray level, in
        // the sample depth the composition runs at.
        int gray = luminance(r, g, b);
        // Example: a gray level of 128 at depth 4 has maxLevel 15 and becomes (128*15+127)/255 =
        // 8.
        if (ct == PNG_COLOR_TYPE_GRAY && h.bitDepth < 8) {
            const int maxLevel = (1 << h.bitDepth) - 1;
            gray = (gray * maxLevel + 127) / 255;
        }
        s.background.gray = png_uint_16(gray);
    }
    if (!transformStage(c, h, s)) fail(c);
    // FileGamma stays 0 when the file had sRGB or no gAMA.
    FileGamma = s.fileGamma;
    // What is held now is what the screen shows: gamma 1/2.2 (or the file's
    // own, unchanged, when it stated none).
    Gamma = 1.0 / 2.2;

    // A header-only read stops here, before any size check or allocation.
    if (headerOnly) return;

    TPaletteRecord palette;
    const TPaletteRecord* paletteArg = nullptr;
    if (ct == PNG_COLOR_TYPE_PALETTE) {
        // A palette picture without a usable PLTE cannot be shown.
        if (!s.paletteOk) throw EPNGError("png_get_PLTE failed");
        palette.count = uint16_t(s.paletteCount);
        for (int i = 0; i < s.paletteCount; ++i)
            palette.entries[size_t(i)] =
                MakeColor(s.palette[i].red, s.palette[i].green, s.palette[i].blue);
        paletteArg = &palette;
    }

    // Refuse absurd sizes before allocating: over the pixel limit, or more
    // pixel data than the rest of the file could inflate to (deflate shrinks
    // by 1032:1 at the very most).
    const uint64_t pixels = uint64_t(h.width) * h.height;
    // Size of 24-bit rows padded to four bytes; a width of 1000 gives (24000+31)/32*4 = 3000 bytes
    // per row.
    const uint64_t trueColorBytes = (uint64_t(h.width) * 24 + 31) / 32 * 4 * h.height;
    if (pixels > gMaxPixels || trueColorBytes > kMaxPixelBytes)
        throw EPNGError("Image too large: " + std::to_string(h.width) + " x " +
                        std::to_string(h.height));
    {
        const int channels = ct == PNG_COLOR_TYPE_RGB          ? 3
                             : ct == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                             : ct == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                               : 1;
        // Bytes the inflated data must hold before transforms: packed samples plus one filter byte
        // per row; 100 by 10 at 8-bit RGB gives (2400+7)/8+1 = 301, times 10 = 3010.
        const uint64_t raw =
            ((uint64_t(h.width) * uint64_t(channels) * uint64_t(h.bitDepth) + 7) / 8 + 1) *
            h.height;
        // Clamped to zero so a position past the end cannot turn negative.
        const int64_t rest = std::max<int64_t>(0, stream.Size() - stream.Position());
        if (raw > 1033 * uint64_t(rest) + 4096) throw EPNGError("Not enough image data");
    }

    const uint16_t xDpi = s.metrePhys ? dpiFromPelsPerMetre(s.xPelsPerMetre) : 0;
    const uint16_t yDpi = s.metrePhys ? dpiFromPelsPerMetre(s.yPelsPerMetre) : 0;
    NewImage(int(h.width), int(h.height), format, paletteArg, xDpi, yDpi);

    const int height = int(h.height), width = int(h.width);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    if (h.bitDepth == 2) {
        // Two-bit samples become nibbles: gray levels times 5 (0, 5, 10, 15),
        // palette indices as they are.
        const size_t stride = s.rowBytes;
        // Zero-filled; unique_ptr frees it when fail throws.
        std::unique_ptr<png_byte[]> buffer(new (std::nothrow) png_byte[stride * size_t(height)]());
        if (!buffer) throw EPNGError("Out of memory");
        for (int y = 0; y < height; ++y)
            rows[size_t(y)] = buffer.get() + stride * size_t(y);
        if (!readRowsStage(c, s.passes, rows.data(), h.height)) fail(c);
        const int scale = ct == PNG_COLOR_TYPE_GRAY ? 5 : 1;
        for (int y = 0; y < height; ++y) {
            const png_byte* src = rows[size_t(y)];
            uint8_t* dst = ScanLine(y);
            for (int x = 0; x < width; x += 2) {
                // Samples are packed from the most significant bits: pixel 5 sits in byte 1 at
                // shift 4.
                const int v0 = ((src[x >> 2] >> (6 - 2 * (x & 3))) & 3) * scale;
                // With an odd width the last low nibble is left 0.
                const int v1 = x + 1 < width
                                   ? ((src[(x + 1) >> 2] >> (6 - 2 * ((x + 1) & 3))) & 3) * scale
                                   : 0;
                dst[x >> 1] = uint8_t((v0 << 4) | v1);
            }
        }
        return;
    }

    // Rows are read straight into the scan lines, so a libpng row longer than a scan line would
    // write past it.
    if (s.rowBytes > size_t(RowBytes())) throw EPNGError("Invalid row size");
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = ScanLine(y);
    if (!readRowsStage(c, s.passes, rows.data(), h.height)) fail(c);
}

namespace {

// Maps levels 0, 1 and 2 to zlib levels 1, 5 and 9; any other value gives -1, libpng's default.
int zlibLevelFor(uint8_t compressionLevel) {
    static constexpr int kLevels[] = {1, 5, 9};
    return compressionLevel < 3 ? kLevels[compressionLevel] : -1;
}

// The context is destroyed on every path, including when fail throws.
void writePng(TStream& stream, WriteSetup& w, png_bytep* rows) {
    PngContext c(true);
    c.stream = &stream;
    c.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &c, pngErrorFn, pngWarningFn);
    if (!c.png) throw EPNGError("png_create_write_struct failed");
    c.info = png_create_info_struct(c.png);
    if (!c.info) throw EPNGError("png_create_info_struct failed");
    if (!writeStage(c, w, rows)) fail(c);
}

// Resolution as the codec object would carry it after taking the bitmap:
// rounded to whole dots per inch, the screen's when the bitmap has none.
png_uint_32 pelsAsAssigned(int32_t pels, int screenDpi) {
    // Resolutions outside 0 to 65535 dpi count as none, so the screen's resolution is used
    // instead.
    int dpi = pels > 0 ? PelsPerMeterToDpi(pels) : 0;
    if (dpi < 0 || dpi > 65535) dpi = 0;
    const int32_t stored = DpiToPelsPerMeter(dpi ? dpi : screenDpi);
    // Converted to dpi and back again, so the stored value matches the whole-dpi rounding.
    return png_uint_32(std::max(0, DpiToPelsPerMeter(PelsPerMeterToDpi(stored))));
}

} // namespace

void TPngGraphic::SaveToStream(TStream& stream) {
    WriteSetup w;
    // Negative sizes become 0.
    w.width = png_uint_32(std::max(0, GetWidth()));
    w.height = png_uint_32(std::max(0, GetHeight()));
    const TImageFormat format = ImageFormat();
    // True colour is written at 8 bits per channel; other formats write their own bits per pixel.
    w.bitDepth = format == ifTrueColor ? 8 : BitsPerPixelOf(format);
    switch (format) {
    case ifBlackWhite:
    case ifGray16:
    case ifGray256:
        // Gray levels as stored; a picture whose palette is not the plain
        // gray ramp keeps its colours as a palette PNG.
        w.colorType =
            isGrayRamp(PaletteRecord(), w.bitDepth) ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
        break;
    case ifColor16:
    case ifColor256:
        w.colorType = PNG_COLOR_TYPE_PALETTE;
        break;
    case ifTrueColor:
        w.colorType = PNG_COLOR_TYPE_RGB;
        break;
    }
    if (w.colorType == PNG_COLOR_TYPE_PALETTE) {
        const TPaletteRecord& pal = PaletteRecord();
        // Clamped to the 2^bitDepth entries that a palette of that depth can index.
        w.paletteCount = std::min<int>(pal.count, 1 << w.bitDepth);
        for (int i = 0; i < w.paletteCount; ++i) {
            const uint32_t e = pal.entries[size_t(i)];
            w.palette[i] = png_color{png_byte(RedOf(e)), png_byte(GreenOf(e)), png_byte(BlueOf(e))};
        }
    }
    w.interlaced = Interlaced;
    w.xPelsPerMetre = png_uint_32(std::max(0, DpiToPelsPerMeter(XDotsPerInch())));
    w.yPelsPerMetre = png_uint_32(std::max(0, DpiToPelsPerMeter(YDotsPerInch())));
    // gAMA stores gamma times 100000 in a 31-bit field, which is what the upper limit of 21474
    // keeps it within; a non-finite or non-positive gamma writes no gAMA.
    w.writeGamma = std::isfinite(Gamma) && Gamma > 0.0 && Gamma < 21474.0;
    w.gamma = Gamma;
    w.zlibLevel = zlibLevelFor(CompressionLevel);

    // Rows point straight into the object's scan lines; nothing is copied.
    std::vector<png_bytep> rows(w.height);
    for (png_uint_32 y = 0; y < w.height; ++y)
        rows[y] = ScanLine(int(y));
    writePng(stream, w, rows.data());
}

void TPngGraphic::SaveBitmapToStream(const Bitmap& bitmap, TStream& stream) {
    // Each depth other than 24 is copied into a temporary object that carries this object's gamma,
    // compression and interlace settings.
    if (bitmap.Depth() != 24) {
        // Palette pictures take the object's way, which sorts gray ramps
        // from colour palettes; a second object leaves this one's picture be.
        TPngGraphic copy;
        copy.Gamma = Gamma;
        copy.CompressionLevel = CompressionLevel;
        copy.Interlaced = Interlaced;
        copy.Assign(bitmap);
        copy.SaveToStream(stream);
        return;
    }
    // Checked only on the 24-bit path; other depths leave such checks to Assign and SaveToStream.
    if (bitmap.Empty() || bitmap.Width() <= 0 || bitmap.Height() <= 0)
        throw EPNGError("There is no picture to save.");
    WriteSetup w;
    w.width = png_uint_32(bitmap.Width());
    w.height = png_uint_32(bitmap.Height());
    w.bitDepth = 8;
    w.colorType = PNG_COLOR_TYPE_RGB;
    w.interlaced = Interlaced;
    // The bitmap's resolution is written as TPngGraphic would store it after Assign, so both save
    // paths give the same pHYs.
    w.xPelsPerMetre = pelsAsAssigned(bitmap.xPelsPerMeter, ScreenDotsPerInchX());
    w.yPelsPerMetre = pelsAsAssigned(bitmap.yPelsPerMeter, ScreenDotsPerInchY());
    w.writeGamma = std::isfinite(Gamma) && Gamma > 0.0 && Gamma < 21474.0;
    w.gamma = Gamma;
    w.zlibLevel = zlibLevelFor(CompressionLevel);
    // libpng only reads the rows it is given.
    std::vector<png_bytep> rows(w.height);
    for (png_uint_32 y = 0; y < w.height; ++y)
        rows[y] = const_cast<png_bytep>(bitmap.ScanLine(int(y)));
    writePng(stream, w, rows.data());
}

void TPngGraphic::SaveBitmapToFile(const Bitmap& bitmap, const std::string& path) {
    // The atomic file takes effect only through Commit, which is reached only when saving
    // succeeded.
    TFileStream file(path, TFileStream::Mode::AtomicWrite);
    try {
        SaveBitmapToStream(bitmap, file);
    } catch (...) {
        // On failure a stream write error may be thrown in place of the original exception;
        // otherwise the original is rethrown.
        file.ThrowIfWriteFailed();
        throw;
    }
    file.Commit();
}

} // namespace lumara
