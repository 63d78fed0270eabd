// PCX and TGA files as other programs write them, built byte by byte here:
// PCX stored without run-length coding, one plane of 24 or 32 bits, two or
// three bit planes, four planes of 8 bits; TGA with 15, 16 and 32-bit colour
// map entries, 16-bit indices, 15/16-bit true colour with the attribute bit,
// and all four origins.

#include "codecs/imglib/ImgLib.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace lumara;

namespace {

// Every layout case uses this 6 x 4 picture, i.e. 24 pixels.
constexpr int kW = 6, kH = 4;

uint8_t expand5(int v) {
    // Widens 5 bits to 8 by repeating the top bits: 31 gives 248|7 = 255, and 16 gives 128|4 =
    // 132.
    return uint8_t((v << 3) | (v >> 2));
}

// A colour every layout holds exactly: 5 bits a channel.
struct Rgb {
    // Channels of 0..31 fit 15 and 16-bit TGA values exactly. The 8-bit layouts store the widened
    // value, so every layout can be compared exactly.
    int r5, g5, b5;
    uint32_t Packed() const {
        return uint32_t(expand5(r5)) << 16 | uint32_t(expand5(g5)) << 8 | expand5(b5);
    }
};

Rgb colourOf(int i) {
    // Each channel repeats every 32 indices. For example, index 0 gives (3, 5, 11) and index 1
    // gives (10, 18, 14).
    return {(i * 7 + 3) % 32, (i * 13 + 5) % 32, (i * 3 + 11) % 32};
}

struct Case {
    const char* name;
    const char* type; // the extension hint
    std::vector<uint8_t> bytes;
    std::function<uint32_t(int x, int y)> expected;
};

void put16(std::vector<uint8_t>& b, size_t at, int v) {
    // Writes a 16-bit value low byte first.
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// ---- PCX

enum class PcxKind { Planes1Bit, Indexed8, Pixels24, Pixels32, Planes8 };

std::vector<uint8_t> pcx(PcxKind kind, int planes, bool runLength, int colours) {
    const int bitsPerPlane = kind == PcxKind::Planes1Bit ? 1
                             : kind == PcxKind::Pixels24 ? 24
                             : kind == PcxKind::Pixels32 ? 32
                                                         : 8;
    // Bytes per line are rounded up to an even count. At 1 bit, 6 pixels take 1 byte and round to
    // 2; at 8 bits they take 6; at 24 bits, 18; at 32 bits, 24.
    const int bpl = ((kW * bitsPerPlane + 7) / 8 + 1) & ~1;
    std::vector<uint8_t> b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[2] = runLength ? 1 : 0;
    b[3] = uint8_t(bitsPerPlane);
    // The window's maximum corner is inclusive, so the size minus one is stored.
    put16(b, 8, kW - 1);
    put16(b, 10, kH - 1);
    // The 16-colour header palette at bytes 16..63 holds colours 0..15, which the bit-plane
    // layouts index.
    for (int i = 0; i < 16; ++i) {
        const uint32_t c = colourOf(i).Packed();
        b[size_t(16 + 3 * i)] = uint8_t(c >> 16);
        b[size_t(17 + 3 * i)] = uint8_t(c >> 8);
        b[size_t(18 + 3 * i)] = uint8_t(c);
    }
    // Plane count goes at 65, bytes per line at 66, and palette info 1 at 68.
    b[65] = uint8_t(planes);
    put16(b, 66, bpl);
    put16(b, 68, 1);
    // Each scan line holds its planes one after another, each padded to bpl bytes.
    for (int y = 0; y < kH; ++y)
        for (int p = 0; p < planes; ++p) {
            std::vector<uint8_t> line(size_t(bpl), 0);
            for (int x = 0; x < kW; ++x) {
                // The same index formula is used by indexed(), so the expected colour follows from
                // x and y alone.
                const int index = (x + y * kW) % colours;
                const uint32_t c = colourOf(index).Packed();
                // The fourth byte, 77, reaches the file only in the 32-bit and four-plane layouts,
                // as a fourth channel next to the colour bytes.
                const uint8_t rgba[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 77};
                switch (kind) {
                case PcxKind::Planes1Bit:
                    // Bit p of the index goes to plane p, most significant pixel first. Index 5
                    // with three planes, for example, sets the bit in planes 0 and 2.
                    if ((index >> p) & 1) line[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                    break;
                case PcxKind::Indexed8:
                    line[size_t(x)] = uint8_t(index);
                    break;
                case PcxKind::Pixels24:
                    std::copy(rgba, rgba + 3, line.begin() + 3 * x);
                    break;
                case PcxKind::Pixels32:
                    std::copy(rgba, rgba + 4, line.begin() + 4 * x);
                    break;
                case PcxKind::Planes8:
                    line[size_t(x)] = rgba[p];
                    break;
                }
            }
            for (uint8_t v : line) {
                // With run-length coding, every byte is written as a run of one (0xC1). A stored
                // file writes the bytes as they are.
                if (runLength) b.push_back(0xC1);
                b.push_back(v);
            }
        }
    // 8-bit files end with marker 12 and a 256-entry palette.
    if (kind == PcxKind::Indexed8) {
        b.push_back(12);
        for (int i = 0; i < 256; ++i) {
            const uint32_t c = colourOf(i).Packed();
            b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    }
    return b;
}

// ---- TGA

struct TgaSpec {
    int type = 2;
    int depth = 24;
    int mapEntry = 0; // bits; 0 without a map
    int mapLength = 0;
    int descriptor = 0;     // origin bits 0x10 (right) and 0x20 (top), alpha bits
    bool attribute = false; // the top bit of 16-bit values set
};

void putColour(std::vector<uint8_t>& b, const Rgb& c, int bits, bool attribute) {
    if (bits <= 16) {
        // Ignores depth: 15 and 16 are written alike. The top bit is the attribute, followed by 5
        // bits each of red, green and blue, low byte first.
        const int v = (attribute ? 0x8000 : 0) | c.r5 << 10 | c.g5 << 5 | c.b5;
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
        return;
    }
    const uint32_t p = c.Packed();
    // 24 and 32-bit colour are stored blue, green, red; 32 adds a fourth byte, 0x40.
    b.insert(b.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
    if (bits == 32) b.push_back(0x40);
}

std::vector<uint8_t> tga(const TgaSpec& s, int colours) {
    std::vector<uint8_t> b(18, 0);
    const bool mapped = s.mapEntry != 0;
    // The map type goes at byte 1, the map length at 5 and the entry size at 7. The image ID
    // length and first map index stay 0, so the map follows the header directly.
    b[1] = mapped ? 1 : 0;
    b[2] = uint8_t(s.type);
    put16(b, 5, s.mapLength);
    b[7] = uint8_t(s.mapEntry);
    put16(b, 12, kW);
    put16(b, 14, kH);
    b[16] = uint8_t(s.depth);
    b[17] = uint8_t(s.descriptor);
    for (int i = 0; i < s.mapLength; ++i)
        putColour(b, colourOf(i), s.mapEntry, s.attribute);
    const bool top = s.descriptor & 0x20, right = s.descriptor & 0x10;
    for (int r = 0; r < kH; ++r) {
        // Without the top flag, rows are written bottom row first, so the decoder has to turn them
        // back.
        const int y = top ? r : kH - 1 - r;
        std::vector<uint8_t> row;
        for (int c = 0; c < kW; ++c) {
            // With the right flag, each row runs from the last column to the first.
            const int x = right ? kW - 1 - c : c;
            const int index = (x + y * kW) % colours;
            if (mapped) {
                row.push_back(uint8_t(index));
                // 16-bit indices are stored low byte first; with 300 colours some indices exceed
                // 255.
                if (s.depth == 16) row.push_back(uint8_t(index >> 8));
            } else {
                putColour(row, colourOf(index), s.depth, s.attribute);
            }
        }
        // Types 9 and 10 use run-length coding. Here each pixel gets packet header 0, meaning a
        // raw packet of one pixel.
        if (s.type >= 9) {
            // Raw packets of one pixel each.
            const size_t bytes = row.size() / kW;
            for (int c = 0; c < kW; ++c) {
                b.push_back(0);
                b.insert(b.end(), row.begin() + long(c * bytes),
                         row.begin() + long((c + 1) * bytes));
            }
        } else {
            b.insert(b.end(), row.begin(), row.end());
        }
    }
    return b;
}

std::function<uint32_t(int, int)> indexed(int colours) {
    return [colours](int x, int y) { return colourOf((x + y * kW) % colours).Packed(); };
}

std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"pcx 8-bit stored", "PCX", pcx(PcxKind::Indexed8, 1, false, 24), indexed(24)});
    c.push_back({"pcx one 24-bit plane", "PCX", pcx(PcxKind::Pixels24, 1, true, 24), indexed(24)});
    c.push_back(
        {"pcx one 24-bit plane stored", "PCX", pcx(PcxKind::Pixels24, 1, false, 24), indexed(24)});
    c.push_back({"pcx one 32-bit plane", "PCX", pcx(PcxKind::Pixels32, 1, true, 24), indexed(24)});
    c.push_back({"pcx two bit planes", "PCX", pcx(PcxKind::Planes1Bit, 2, true, 4), indexed(4)});
    c.push_back({"pcx three bit planes", "PCX", pcx(PcxKind::Planes1Bit, 3, true, 8), indexed(8)});
    c.push_back(
        {"pcx four bit planes stored", "PCX", pcx(PcxKind::Planes1Bit, 4, false, 16), indexed(16)});
    c.push_back({"pcx four 8-bit planes", "PCX", pcx(PcxKind::Planes8, 4, true, 24), indexed(24)});
    for (int entry : {15, 16, 24, 32})
        c.push_back(
            {"tga map entries", "TGA", tga({1, 8, entry, 20, 0, entry == 16}, 20), indexed(20)});
    c.push_back({"tga 16-bit indices", "TGA", tga({1, 16, 24, 300, 0, false}, 300), indexed(300)});
    c.push_back({"tga 16-bit indices, run-length", "TGA", tga({9, 16, 16, 300, 0, true}, 300),
                 indexed(300)});
    c.push_back({"tga 15-bit", "TGA", tga({2, 15, 0, 0, 0, false}, 24), indexed(24)});
    // Descriptor 1 declares one alpha or attribute bit alongside the 15 colour bits.
    c.push_back({"tga 16-bit, attribute bit", "TGA", tga({2, 16, 0, 0, 1, true}, 24), indexed(24)});
    c.push_back({"tga 16-bit run-length", "TGA", tga({10, 16, 0, 0, 1, true}, 24), indexed(24)});
    // Covers all four origins: bottom-left, bottom-right, top-left and top-right.
    for (int origin : {0x00, 0x10, 0x20, 0x30}) {
        c.push_back({"tga origin", "TGA", tga({2, 24, 0, 0, origin, false}, 24), indexed(24)});
        c.push_back(
            {"tga mapped origin", "TGA", tga({1, 8, 24, 20, origin, false}, 20), indexed(20)});
    }
    return c;
}

} // namespace

class Layouts : public ::testing::TestWithParam<size_t> {};

TEST_P(Layouts, DecodeToTheColoursWritten) {
    // The whole list is rebuilt and one entry is taken by its index; the test names are just those
    // indices.
    const Case c = cases()[GetParam()];
    SCOPED_TRACE(c.name);
    ImgInit();
    // The extension hint is passed as the type, so the format is named rather than sniffed.
    const HIMG h = ImgOpenMem(c.bytes.data(), c.bytes.size(), c.type);
    ASSERT_NE(h, 0u) << ImgGetStatus();
    const Bitmap& b = *ImgPixels(h);
    ASSERT_EQ(b.Width(), kW);
    ASSERT_EQ(b.Height(), kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_EQ(b.PixelColor(x, y), c.expected(x, y)) << x << "," << y;
    ImgClose(h);
}

INSTANTIATE_TEST_SUITE_P(Files, Layouts, ::testing::Range(size_t(0), cases().size()));

TEST(Layouts, IndicesBeyondTheMapAndShortDataAreRefused) {
    ImgInit();
    // 16-bit indices that reach past a 20-entry map.
    std::vector<uint8_t> beyond = tga({1, 16, 24, 20, 0, false}, 300);
    EXPECT_EQ(ImgOpenMem(beyond.data(), beyond.size(), "TGA"), 0u);
    EXPECT_NE(ImgGetStatus().find("Corrupt image data"), std::string::npos) << ImgGetStatus();
    // A stored PCX cut short.
    std::vector<uint8_t> cut = pcx(PcxKind::Pixels24, 1, false, 24);
    // Drops the last 5 bytes of the stored pixel data.
    cut.resize(cut.size() - 5);
    EXPECT_EQ(ImgOpenMem(cut.data(), cut.size(), "PCX"), 0u);
    EXPECT_FALSE(ImgGetStatus().empty());
}
