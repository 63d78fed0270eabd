/*
 * Finds and applies the fixes a decoded picture needs from its file's bytes. JPEG marker segments
 * are walked to find the EXIF orientation in the first Exif APP1 segment and ICC profile chunks in
 * APP2 segments. PNG, WebP and TIFF profiles come from their chunk or tag, and HEIF and JPEG XL
 * profiles from their codecs. ConvertToSrgb builds a Little CMS transform from the profile to sRGB
 * and applies it to 24-bit rows or to the palette. ApplyLoadCorrections runs the orientation step
 * before the colour step.
 */
#include "LoadCorrections.h"

#include "codecs/heif/HeifCodec.h"
#include "codecs/imglib/ImgLib.h"
#include "codecs/jxl/JxlCodec.h"
#include "codecs/tiff/OrientationTag.h"
#include "codecs/tiff/TTiffGraphic.h"

#include <lcms2.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace lumara {

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Bounds-checked prefix test: data shorter than at + n never matches.
bool startsWith(const std::vector<uint8_t>& d, const char* magic, size_t n, size_t at = 0) {
    return d.size() >= at + n && std::memcmp(d.data() + at, magic, n) == 0;
}

// Calls visit(marker, payload, size) for each segment before the scan.
template <class Visit> void eachJpegSegment(const std::vector<uint8_t>& d, Visit visit) {
    // Each segment is FF, the marker, a two-byte big-endian length that counts itself, and then
    // the payload. The walk stops at start of scan or end of image, and quietly at any byte that
    // breaks this shape.
    if (!startsWith(d, "\xFF\xD8", 2)) return;
    size_t at = 2;
    while (at + 4 <= d.size()) {
        if (d[at] != 0xFF) return;
        const uint8_t marker = d[at + 1];
        // An FF fill byte before a marker is skipped one byte at a time.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return;
        const size_t length = size_t(d[at + 2]) << 8 | d[at + 3];
        // A length under 2, or one running past the data, ends the walk, so visit never sees bytes
        // beyond the buffer.
        if (length < 2 || at + 2 + length > d.size()) return;
        // The payload pointer skips the four bytes of marker and length, and the size excludes the
        // length field.
        visit(marker, d.data() + at + 4, length - 2);
        at += 2 + length;
    }
}

// The orientation entry of IFD0 in an EXIF TIFF block.
int orientationInExif(const uint8_t* tiff, size_t n) {
    // Every unreadable case gives 1, the value the header names for no orientation.
    if (n < 8) return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    // The first two bytes choose the byte order for every later field: "II" is little-endian and
    // "MM" big-endian.
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    auto u16 = [&](size_t at) {
        return little ? uint32_t(tiff[at] | tiff[at + 1] << 8)
                      : uint32_t(tiff[at] << 8 | tiff[at + 1]);
    };
    auto u32 = [&](size_t at) { return little ? le32(tiff + at) : be32(tiff + at); };
    const size_t ifd = u32(4);
    // IFD0's offset, read at byte 4, must leave room for its two-byte entry count.
    if (ifd > n || n - ifd < 2) return 1;
    const size_t count = u16(ifd);
    for (size_t i = 0; i < count; ++i) {
        // Entries are 12 bytes each: tag, type, count and value. A SHORT value sits in the first
        // two bytes of the value field, at entry + 8.
        const size_t entry = ifd + 2 + i * 12;
        if (entry + 12 > n) return 1;
        // Only tag 0x0112 with type 3 (SHORT) is accepted; values outside 1..8 become 1.
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
            const int value = int(u16(entry + 8));
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

std::vector<uint8_t> jpegProfile(const std::vector<uint8_t>& d) {
    // ICC_PROFILE chunks, numbered from 1, in whatever order they come.
    std::map<int, std::vector<uint8_t>> chunks;
    eachJpegSegment(d, [&](uint8_t marker, const uint8_t* p, size_t n) {
        // An APP2 payload is the 12-byte "ICC_PROFILE\0" name, the chunk number at byte 12, the
        // chunk count at byte 13, and profile data from byte 14.
        if (marker != 0xE2 || n < 14 || std::memcmp(p, "ICC_PROFILE\0", 12) != 0) return;
        chunks[p[12]].assign(p + 14, p + n);
    });
    std::vector<uint8_t> profile;
    for (const auto& [number, bytes] : chunks)
        profile.insert(profile.end(), bytes.begin(), bytes.end());
    return profile;
}

std::vector<uint8_t> inflateAll(const uint8_t* data, size_t size) {
    // Cap on the inflated size, 64 MiB.
    constexpr size_t kMaxProfile = 64u << 20;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    std::vector<uint8_t> out;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    int status = Z_OK;
    // Output grows in 64 KiB steps; the loop ends when inflate reports anything but Z_OK or when
    // the cap is reached.
    while (status == Z_OK && out.size() < kMaxProfile) {
        const size_t used = out.size();
        out.resize(used + 65536);
        z.next_out = out.data() + used;
        z.avail_out = 65536;
        status = inflate(&z, Z_NO_FLUSH);
        out.resize(used + (65536 - z.avail_out));
    }
    inflateEnd(&z);
    // Only a stream that reached its end counts. A truncated stream, a zlib error or a stream
    // larger than the cap gives an empty profile.
    return status == Z_STREAM_END ? out : std::vector<uint8_t>();
}

std::vector<uint8_t> pngProfile(const std::vector<uint8_t>& d) {
    // Skips the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the data and a
    // 4-byte CRC, hence length + 12.
    size_t at = 8;
    while (at + 12 <= d.size()) {
        const size_t length = be32(d.data() + at);
        // Written as a subtraction so that a huge length cannot overflow the sum.
        if (length > d.size() - at - 12) return {};
        const uint8_t* type = d.data() + at + 4;
        const uint8_t* data = type + 4;
        if (std::memcmp(type, "iCCP", 4) == 0) {
            const uint8_t* end = data + length;
            const uint8_t* name = std::find(data, end, uint8_t(0));
            // iCCP data is a NUL-ended profile name, a compression method byte that must be 0, and
            // then the zlib stream.
            if (name + 2 > end || name[1] != 0) return {};
            return inflateAll(name + 2, size_t(end - (name + 2)));
        }
        // The profile must come before the image data, so the search stops at the first IDAT.
        if (std::memcmp(type, "IDAT", 4) == 0) return {};
        at += length + 12;
    }
    return {};
}

std::vector<uint8_t> webpProfile(const std::vector<uint8_t>& d) {
    // Skips the 12-byte RIFF header ("RIFF", size, "WEBP"). Each chunk is a FourCC, a
    // little-endian size and the payload padded to an even length.
    size_t at = 12;
    while (at + 8 <= d.size()) {
        const size_t length = le32(d.data() + at + 4);
        if (length > d.size() - at - 8) return {};
        if (std::memcmp(d.data() + at, "ICCP", 4) == 0)
            return std::vector<uint8_t>(d.begin() + long(at + 8),
                                        d.begin() + long(at + 8 + length));
        at += 8 + length + (length & 1);
    }
    return {};
}

// libtiff over the bytes in memory, for one tag.
struct MemoryTiff {
    // Points at the file bytes, which must outlive the TIFF handle; at is the current read
    // position.
    const std::vector<uint8_t>* data;
    toff_t at = 0;
};

tmsize_t memRead(thandle_t h, void* buf, tmsize_t size) {
    auto* m = static_cast<MemoryTiff*>(h);
    // A position past the end, which memSeek allows, reads zero bytes.
    const size_t avail = m->at < m->data->size() ? m->data->size() - size_t(m->at) : 0;
    const size_t n = std::min(avail, size_t(size));
    std::memcpy(buf, m->data->data() + m->at, n);
    m->at += n;
    return tmsize_t(n);
}
// The handle is read-only, so writes store nothing.
tmsize_t memWrite(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemoryTiff*>(h);
    // Seeks are not clamped; memRead copes with positions beyond the data.
    const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m->data->size();
    m->at = base + off;
    return m->at;
}
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemoryTiff*>(h)->data->size();
}
// Swallows libtiff's errors and warnings, so a damaged file simply yields no profile.
int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

std::vector<uint8_t> tiffProfile(const std::vector<uint8_t>& d) {
    MemoryTiff m{&d};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    // The "m" in the mode stops libtiff from trying to map the file.
    TIFF* tif = TIFFClientOpenExt("memory", "rm", &m, memRead, memWrite, memSeek, memClose, memSize,
                                  nullptr, nullptr, options);
    // The options are needed only while opening.
    TIFFOpenOptionsFree(options);
    if (!tif) return {};
    std::vector<uint8_t> profile;
    uint32_t count = 0;
    void* data = nullptr;
    // The profile pointer belongs to libtiff and is freed by TIFFClose, so the bytes are copied
    // first.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &count, &data) && data && count > 0)
        profile.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + count);
    TIFFClose(tif);
    return profile;
}

struct ProfileClose {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformDelete {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};

// The buffer starts zeroed, so a profile without a description reads as empty and is not taken for
// sRGB; any description containing "sRGB" is taken for sRGB.
bool describesSrgb(cmsHPROFILE profile) {
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    return std::strstr(text, "sRGB") != nullptr;
}

} // namespace

void SetDecoderOrientation(bool turn) {
    // Both switches are set together, so TIFF pages read by the library or by the own codec follow
    // the same setting.
    ImgSetTurnByOrientation(turn);
    TTiffGraphic::SetTurnByOrientation(turn);
}

int JpegExifOrientation(const std::vector<uint8_t>& jpeg) {
    int orientation = 1;
    bool found = false;
    eachJpegSegment(jpeg, [&](uint8_t marker, const uint8_t* p, size_t n) {
        // Only the first Exif APP1 segment counts. It needs the 6-byte "Exif\0\0" header plus at
        // least the 8-byte TIFF header.
        if (found || marker != 0xE1 || n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return;
        found = true;
        orientation = orientationInExif(p + 6, n - 6);
    });
    return orientation;
}

std::vector<uint8_t> EmbeddedIccProfile(const std::vector<uint8_t>& file) {
    if (startsWith(file, "\xFF\xD8", 2)) return jpegProfile(file);
    if (startsWith(file, "\x89PNG\r\n\x1A\n", 8)) return pngProfile(file);
    if (startsWith(file, "RIFF", 4) && startsWith(file, "WEBP", 4, 8)) return webpProfile(file);
    // Classic TIFF has 42 ("*") and BigTIFF 43 ("+") after the byte-order mark.
    if (startsWith(file, "II*\0", 4) || startsWith(file, "MM\0*", 4) ||
        startsWith(file, "II+\0", 4) || startsWith(file, "MM\0+", 4))
        return tiffProfile(file);
    if (heif::LooksLikeHeif(file.data(), file.size())) return heif::PrimaryProfile(file);
    if (jxl::LooksLikeJxl(file.data(), file.size())) return jxl::DataProfile(file);
    return {};
}

bool ConvertToSrgb(Bitmap& picture, const std::vector<uint8_t>& profile) {
    if (picture.Empty() || profile.empty()) return false;
    std::unique_ptr<void, ProfileClose> source(
        cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size())));
    // A profile that cannot be parsed, or that describes itself as sRGB, leaves the picture as it
    // is.
    if (!source || describesSrgb(source.get())) return false;
    const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
    if (space != cmsSigRgbData && space != cmsSigGrayData) return false;
    const bool grey = space == cmsSigGrayData;
    // The sRGB profile is built in memory and closed by its deleter along with the source.
    std::unique_ptr<void, ProfileClose> srgb(cmsCreate_sRGBProfile());
    // Grey profiles read the first channel of each pixel.
    std::unique_ptr<void, TransformDelete> transform(
        cmsCreateTransform(source.get(), grey ? TYPE_GRAY_8 : TYPE_BGR_8, srgb.get(), TYPE_BGR_8,
                           INTENT_PERCEPTUAL, 0));
    if (!transform) return false;
    // Only 24-bit pictures are changed pixel by pixel; every other depth is converted through its
    // palette.
    if (picture.Depth() == 24) {
        if (grey) {
            // For a grey profile, the green byte of each pixel is gathered into a
            // one-byte-per-pixel line. The transform then writes three bytes per pixel back over
            // the row.
            std::vector<uint8_t> line(size_t(picture.Width()));
            for (int y = 0; y < picture.Height(); ++y) {
                uint8_t* row = picture.ScanLine(y);
                for (int x = 0; x < picture.Width(); ++x)
                    line[size_t(x)] = row[3 * x + 1];
                cmsDoTransform(transform.get(), line.data(), row, cmsUInt32Number(picture.Width()));
            }
        } else {
            // RGB rows are transformed in place, with input and output sharing the row's buffer.
            for (int y = 0; y < picture.Height(); ++y)
                cmsDoTransform(transform.get(), picture.ScanLine(y), picture.ScanLine(y),
                               cmsUInt32Number(picture.Width()));
        }
        return true;
    }
    for (uint32_t& entry : picture.palette) {
        // Palette entries hold blue in the low byte and red in bits 16 to 23. A grey source takes
        // the green byte, and the result is packed back the same way.
        uint8_t in[3] = {uint8_t(entry), uint8_t(entry >> 8), uint8_t(entry >> 16)};
        uint8_t gray = uint8_t(entry >> 8);
        uint8_t out[3];
        cmsDoTransform(transform.get(), grey ? &gray : in, out, 1);
        entry = uint32_t(out[2]) << 16 | uint32_t(out[1]) << 8 | out[0];
    }
    return true;
}

bool ApplyLoadCorrections(Bitmap& picture, const std::vector<uint8_t>& file, bool jpeg,
                          const LoadCorrectionOptions& options) {
    bool changed = false;
    // Orientation is applied only to JPEGs here.
    if (jpeg && options.TurnByOrientation) {
        const int orientation = JpegExifOrientation(file);
        // ApplyOrientation builds a new bitmap, which replaces the picture.
        if (OrientationTurns(orientation)) {
            picture = ApplyOrientation(picture, orientation);
            changed = true;
        }
    }
    // Runs after the turn, whatever the turn did, on the possibly turned picture.
    if (options.ConvertColourProfiles) changed |= ConvertToSrgb(picture, EmbeddedIccProfile(file));
    return changed;
}

} // namespace lumara
