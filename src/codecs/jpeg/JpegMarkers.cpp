/*
 * Walks the length-carrying marker segments of a JPEG byte vector, from after its start-of-image
 * marker up to its first scan, without decoding anything. JpegMetadataSegments uses that walk to
 * copy the EXIF, ICC profile and comment segments out whole. InsertJpegSegments splices such a
 * block back in after the start-of-image marker, or after an APP0 segment that directly follows
 * it. ResetExifOrientation wraps a bare block of segments in start and end markers so that the
 * same walker can find its EXIF segments and rewrite their orientation value in place.
 */
#include "JpegMarkers.h"

#include "codecs/model/Exceptions.h"

#include <cstring>

namespace lumara {

namespace {

constexpr uint8_t kSoi = 0xD8, kSos = 0xDA, kEoi = 0xD9, kApp0 = 0xE0, kApp1 = 0xE1, kApp2 = 0xE2,
                  kCom = 0xFE;

// One segment found by walkSegments; because size covers the marker and length bytes, a payload
// starts at offset + 4.
struct Segment {
    size_t offset = 0; // of the 0xFF
    size_t size = 0;   // marker, length and payload
    uint8_t code = 0;
};

bool startsWith(const uint8_t* p, size_t n, const char* tag, size_t tagSize) {
    return n >= tagSize && std::memcmp(p, tag, tagSize) == 0;
}

// Calls visit for every segment with a length, from after the SOI marker
// up to the first scan; stops at anything malformed.
template <class Visit> void walkSegments(const std::vector<uint8_t>& d, Visit visit) {
    // Anything that does not open with FF D8 gives no segments, so JpegMetadataSegments returns an
    // empty vector for it.
    if (d.size() < 4 || d[0] != 0xFF || d[1] != kSoi) return;
    size_t pos = 2;
    while (pos + 4 <= d.size()) {
        if (d[pos] != 0xFF) return;
        // Fill bytes may precede a marker.
        size_t at = pos;
        // Repeated 0xFF bytes are skipped so that at ends on the last one: for FF FF FF E1, at
        // moves two places and code becomes E1.
        while (at + 1 < d.size() && d[at + 1] == 0xFF)
            ++at;
        if (at + 4 > d.size()) return;
        const uint8_t code = d[at + 1];
        // A scan, end or second start-of-image marker ends the walk; 0xFF followed by 0x00 is a
        // stuffed data byte, not a marker.
        if (code == kSos || code == kEoi || code == kSoi || code == 0x00) return;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            pos = at + 2; // markers without a length
            continue;
        }
        // The big-endian length counts its own two bytes but not the marker: a length of 16 means
        // 14 payload bytes and a Segment size of 18.
        const size_t length = size_t(d[at + 2]) << 8 | d[at + 3];
        if (length < 2 || at + 2 + length > d.size()) return;
        visit(Segment{at, 2 + length, code});
        pos = at + 2 + length;
    }
}

bool isMetadata(const std::vector<uint8_t>& d, const Segment& s) {
    // s.size is at least 4 here because walkSegments rejects lengths under 2, so n cannot wrap.
    const uint8_t* payload = d.data() + s.offset + 4;
    const size_t n = s.size - 4;
    if (s.code == kCom) return true;
    // The six-byte tag ends in two NUL bytes, so the TIFF block starts at segment offset 10, which
    // ResetExifOrientation relies on.
    if (s.code == kApp1) return startsWith(payload, n, "Exif\0\0", 6);
    if (s.code == kApp2) return startsWith(payload, n, "ICC_PROFILE\0", 12);
    return false;
}

uint16_t get16(const uint8_t* p, bool little) {
    return little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}

uint32_t get32(const uint8_t* p, bool little) {
    return little
               ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
               : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The orientation entry of IFD0 in the TIFF block tiff..tiff+n set to 1.
bool resetOrientationIn(uint8_t* tiff, size_t n) {
    if (n < 8) return false;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        little = false;
    else
        return false;
    const uint32_t ifd = get32(tiff + 4, little);
    // The IFD0 offset counts from the TIFF header start; below 8 it would overlap the header, and
    // its 2-byte entry count must fit.
    if (ifd < 8 || uint64_t(ifd) + 2 > n) return false;
    const unsigned count = get16(tiff + ifd, little);
    for (unsigned i = 0; i < count; ++i) {
        // Entries are 12 bytes each after the 2-byte count: entry 3 of an IFD at offset 8 starts
        // at 8 + 2 + 36 = 46.
        const uint64_t entry = uint64_t(ifd) + 2 + uint64_t(i) * 12;
        if (entry + 12 > n) return false;
        uint8_t* e = tiff + entry;
        // Tag 0x0112, type SHORT, one value held in the entry itself.
        if (get16(e, little) != 0x0112) continue;
        // Only the first orientation entry is looked at; a type or count other than one SHORT
        // gives false without touching the data.
        if (get16(e + 2, little) != 3 || get32(e + 4, little) != 1) return false;
        // A value that is already 1 reports no change, so the caller keeps its segments as they
        // were.
        if (get16(e + 8, little) == 1) return false;
        // A single SHORT sits in the first two bytes of the value field, written here in the
        // block's own byte order.
        e[8] = little ? 1 : 0;
        e[9] = little ? 0 : 1;
        return true;
    }
    return false;
}

} // namespace

std::vector<uint8_t> JpegMetadataSegments(const std::vector<uint8_t>& jpeg) {
    std::vector<uint8_t> out;
    walkSegments(jpeg, [&](const Segment& s) {
        if (isMetadata(jpeg, s))
            out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(s.offset),
                       jpeg.begin() + std::ptrdiff_t(s.offset + s.size));
    });
    return out;
}

std::vector<uint8_t> InsertJpegSegments(const std::vector<uint8_t>& jpeg,
                                        const std::vector<uint8_t>& segments) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != kSoi)
        throw EJpegError("Not a JPEG stream");
    size_t at = 2;
    // The APP0 length is checked before it is trusted; for an APP0 of length 16 the insertion
    // point is 20, otherwise it stays right after SOI.
    if (jpeg[2] == 0xFF && jpeg[3] == kApp0 && jpeg.size() >= 6) {
        const size_t length = size_t(jpeg[4]) << 8 | jpeg[5];
        if (length >= 2 && 4 + length <= jpeg.size()) at = 4 + length;
    }
    std::vector<uint8_t> out;
    out.reserve(jpeg.size() + segments.size());
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + std::ptrdiff_t(at));
    out.insert(out.end(), segments.begin(), segments.end());
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
    return out;
}

bool ResetExifOrientation(std::vector<uint8_t>& segments) {
    // segments has no start-of-image marker: walk it as if it had one.
    std::vector<uint8_t> framed = {0xFF, kSoi};
    framed.insert(framed.end(), segments.begin(), segments.end());
    framed.insert(framed.end(), {0xFF, kEoi});
    bool changed = false;
    walkSegments(framed, [&](const Segment& s) {
        if (s.code != kApp1 || !isMetadata(framed, s)) return;
        // Offset 10 skips marker, length and the Exif tag; isMetadata already proved six payload
        // bytes, so s.size - 10 cannot wrap. Using |= means every EXIF segment is processed.
        changed |= resetOrientationIn(framed.data() + s.offset + 10, s.size - 10);
    });
    // Only the two added markers are stripped, and segments is rewritten only when some value
    // changed.
    if (changed) segments.assign(framed.begin() + 2, framed.end() - 2);
    return changed;
}

} // namespace lumara
