/*
 * Exercises the model under the codecs: memory streams with little- and big-endian access and
 * clamped seeking, and file streams whose AtomicWrite mode replaces the target only on Commit. It
 * also covers bitmaps with padded rows and palettes at 1, 4, 8 and 24 bits, palette helpers,
 * MulDiv rounding, and the 40-byte DIB info header with its resolution conversions. The file tests
 * each work in a per-test temporary folder from freshDir and remove it at the end. filesIn counts
 * that folder to show a dropped or failed atomic write left no temporary behind. The allocation
 * limit is process-wide, and its test sets it back to 0 after use.
 */
#include "codecs/model/Bitmap.h"
#include "codecs/model/DibTypes.h"
#include "codecs/model/Exceptions.h"
#include "codecs/model/Geometry.h"
#include "codecs/model/Palettes.h"
#include "codecs/model/Stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace lumara {
namespace {

namespace fs = std::filesystem;

// Makes an empty folder under the system temp directory, named after the running test, after
// removing anything an earlier run left there.
std::string freshDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::temp_directory_path() / (std::string("lumara-stream-") + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

size_t filesIn(const std::string& dir) {
    size_t n = 0;
    // Counts only the top-level entries; (void)e marks the loop variable as deliberately unused.
    for (const auto& e : fs::directory_iterator(dir))
        (void)e, ++n;
    return n;
}

TEST(TMemoryStream, ReadWriteSeek) {
    TMemoryStream s;
    // Seven bytes in all: 2 + 4 + 1. Read back big-endian they come out byte-swapped, since 0x1234
    // stored as 34 12 reads as 0x3412.
    s.WriteU16LE(0x1234);
    s.WriteU32LE(0xAABBCCDD);
    s.WriteU8(7);
    EXPECT_EQ(s.Size(), 7);
    EXPECT_EQ(s.Position(), 7);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadU16LE(), 0x1234);
    EXPECT_EQ(s.ReadU32LE(), 0xAABBCCDDu);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadU16BE(), 0x3412);
    EXPECT_EQ(s.ReadU32BE(), 0xDDCCBBAAu);
    EXPECT_EQ(s.ReadByte(), 7);
    EXPECT_EQ(s.Remaining(), 0);
    uint8_t b[4];
    // At the end, Read returns 0 bytes rather than throwing. ReadBuffer, which needs the full
    // count, throws EReadError.
    EXPECT_EQ(s.Read(b, 4), 0u);
    try {
        s.ReadBuffer(b, 1);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    // Seeking before the start clamps to 0. End-relative seeks count from Size: 7 - 2 = 5.
    EXPECT_EQ(s.Seek(-100, SeekOrigin::Current), 0);
    EXPECT_EQ(s.Seek(-2, SeekOrigin::End), 5);
    // Writing beyond the end fills the gap with zeros.
    s.Seek(10, SeekOrigin::Begin);
    s.WriteU8(9);
    EXPECT_EQ(s.Size(), 11);
    EXPECT_EQ(s.Data()[8], 0);
    EXPECT_EQ(s.Data()[10], 9);
}

TEST(TMemoryStream, CopyFrom) {
    TMemoryStream src(std::vector<uint8_t>{1, 2, 3, 4, 5});
    src.SetPosition(1);
    TMemoryStream dst;
    // Copies from the source's position. A count of 0 means everything that remains, and a count
    // larger than what remains throws EReadError.
    EXPECT_EQ(dst.CopyFrom(src, 2), 2);
    EXPECT_EQ(dst.Data(), (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(dst.CopyFrom(src, 0), 2); // the rest
    EXPECT_EQ(dst.Data(), (std::vector<uint8_t>{2, 3, 4, 5}));
    src.SetPosition(0);
    EXPECT_THROW(dst.CopyFrom(src, 6), EReadError);
    // A source standing past its end has nothing left to copy.
    src.SetPosition(100);
    EXPECT_EQ(dst.CopyFrom(src, 0), 0);
    EXPECT_EQ(dst.CopyFrom(src, -5), 0);
}

// Construction fails for a missing file, a folder opened for reading, a folder as the write
// target, a missing parent folder, and a parent that is a plain file.
TEST(TFileStream, OpenErrorsNameTheFile) {
    const std::string dir = freshDir();
    try {
        TFileStream f(dir + "/nothing.bmp", TFileStream::Mode::Read);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find(dir + "/nothing.bmp"), std::string::npos);
    }
    EXPECT_THROW(TFileStream(dir, TFileStream::Mode::Read), EFOpenError);
    EXPECT_THROW(ReadWholeFile(dir), EFOpenError);
    EXPECT_THROW(TFileStream(dir, TFileStream::Mode::AtomicWrite), EFCreateError);
    EXPECT_THROW(TFileStream(dir + "/missing/x.bmp", TFileStream::Mode::AtomicWrite),
                 EFCreateError);
    writeText(dir + "/plain", "x");
    EXPECT_THROW(TFileStream(dir + "/plain/x.bmp", TFileStream::Mode::AtomicWrite), EFCreateError);
    fs::remove_all(dir);
}

// AtomicWrite writes beside the target, which keeps its old contents until Commit. Destroying the
// stream uncommitted deletes that temporary, as the single remaining file shows.
TEST(TFileStream, AtomicWriteReplacesOnlyOnCommit) {
    const std::string dir = freshDir();
    const std::string path = dir + "/a.txt";
    writeText(path, "old");
    {
        TFileStream f(path, TFileStream::Mode::AtomicWrite);
        f.WriteBuffer("new text", 8);
        EXPECT_EQ(readText(path), "old");
        // Dropped without Commit: the old file stays, the temporary goes.
    }
    EXPECT_EQ(readText(path), "old");
    EXPECT_EQ(filesIn(dir), 1u);
    {
        TFileStream f(path, TFileStream::Mode::AtomicWrite);
        f.WriteBuffer("new text", 8);
        f.Commit();
        f.Commit(); // a second commit does nothing
    }
    EXPECT_EQ(readText(path), "new text");
    EXPECT_EQ(filesIn(dir), 1u);
    fs::remove_all(dir);
}

TEST(TFileStream, ReplacementKeepsPermissions) {
    const std::string dir = freshDir();
    const std::string path = dir + "/p.txt";
    writeText(path, "old");
    // Mode 0640 is set on the old file; after WriteWholeFile replaces it, the new file must carry
    // the same bits.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    WriteWholeFile(path, "abc", 3);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{'a', 'b', 'c'}));
    fs::remove_all(dir);
}

TEST(TFileStream, ReadingAndWritingInTurn) {
    // Writers that patch headers read back what they wrote.
    const std::string dir = freshDir();
    const std::string path = dir + "/rw.bin";
    TFileStream f(path, TFileStream::Mode::AtomicWrite);
    f.WriteBuffer("abcd", 4);
    // After writing abcd and seeking to 1, the read takes b. The write then replaces c with X at
    // position 2, the next read takes d, and one more read finds the end.
    f.Seek(1, SeekOrigin::Begin);
    char c = 0;
    EXPECT_EQ(f.Read(&c, 1), 1u);
    EXPECT_EQ(c, 'b');
    f.WriteBuffer("X", 1); // straight after a read
    EXPECT_EQ(f.Position(), 3);
    EXPECT_EQ(f.Read(&c, 1), 1u); // straight after a write
    EXPECT_EQ(c, 'd');
    EXPECT_EQ(f.Read(&c, 1), 0u);
    EXPECT_EQ(f.Size(), 4);
    f.Commit();
    EXPECT_EQ(readText(path), "abXd");

    TFileStream r(path, TFileStream::Mode::Read);
    EXPECT_EQ(r.Size(), 4);
    // A Read-mode stream refuses writes by returning 0 instead of throwing. The big-endian U32
    // then returns the four committed bytes in file order.
    EXPECT_EQ(r.Write("zz", 2), 0u); // read-only
    EXPECT_EQ(r.ReadU32BE(), 0x61625864u);
    fs::remove_all(dir);
}

TEST(TFileStream, FailedWriteLeavesOldFile) {
    const std::string dir = freshDir();
    const std::string path = dir + "/keep.txt";
    writeText(path, "precious");
    TMemoryStream m(std::vector<uint8_t>{1, 2, 3});
    // The target folder is missing: nothing is created and the error says so.
    EXPECT_THROW(m.SaveToFile(dir + "/no/such/folder/file"), EStreamError);
    // A write that fails part way leaves the old file.
    try {
        // The stream is destroyed during unwinding without Commit, so the old contents stay.
        TFileStream f(path, TFileStream::Mode::AtomicWrite);
        f.WriteBuffer("partial", 7);
        throw EWriteError("disk full");
    } catch (const EWriteError&) {
    }
    EXPECT_EQ(readText(path), "precious");
    EXPECT_EQ(filesIn(dir), 1u);
    fs::remove_all(dir);
}

TEST(Bitmap, CreateAndRowBytes) {
    struct Case {
        int w, h, depth, rowBytes, paletteSize, actualDepth;
    };
    // Rows are padded to multiples of four bytes. 33 pixels at 1 bit need 5 bytes, padded to 8,
    // and 5 pixels at 24 bits need 15, padded to 16. A 32-bit request is stored at 24 bits, so 2
    // pixels take 6 bytes, padded to 8. Indexed depths get full palettes of 2, 16 or 256 entries.
    for (Case c : {Case{3, 2, 1, 4, 2, 1}, Case{33, 1, 1, 8, 2, 1}, Case{9, 2, 4, 8, 16, 4},
                   Case{5, 3, 8, 8, 256, 8}, Case{5, 1, 24, 16, 0, 24}, Case{2, 2, 32, 8, 0, 24}}) {
        Bitmap b(c.w, c.h, c.depth);
        EXPECT_EQ(b.RowBytes(), c.rowBytes) << c.w << "@" << c.depth;
        EXPECT_EQ(b.Depth(), c.actualDepth);
        EXPECT_EQ(b.palette.size(), size_t(c.paletteSize));
        EXPECT_EQ(b.ImageSize(), size_t(c.rowBytes * c.h));
        for (size_t i = 0; i < b.ImageSize(); ++i)
            ASSERT_EQ(b.Bits()[i], 0);
    }
    // RowBytesFor returns -1 for a negative width or for one too wide to size, here 2^32 pixels.
    EXPECT_EQ(Bitmap::RowBytesFor(-1, 24), -1);
    EXPECT_EQ(Bitmap::RowBytesFor(int64_t(1) << 32, 24), -1);
    EXPECT_EQ(Bitmap::RowBytesFor(1, 1), 4);
    Bitmap b(2, 2, 1);
    EXPECT_EQ(b.palette, (Palette{0x000000, 0xFFFFFF}));
}

TEST(Bitmap, UninitializedCreateZeroesOnlyTheRowTails) {
    struct Case {
        int w, h, depth;
    };
    for (Case c : {Case{3, 5, 1}, Case{9, 4, 1}, Case{8, 2, 1}, Case{5, 3, 4}, Case{5, 3, 8},
                   Case{5, 7, 24}, Case{4, 3, 24}, Case{0, 3, 24}}) {
        // Freed memory full of ones is what the allocator is likely to hand back.
        {
            Bitmap dirty(c.w, c.h, c.depth);
            std::memset(dirty.Bits(), 0xFF, dirty.ImageSize());
        }
        Bitmap b;
        b.CreateUninitialized(c.w, c.h, c.depth);
        const Bitmap zeroed(c.w, c.h, c.depth);
        EXPECT_EQ(b.RowBytes(), zeroed.RowBytes());
        EXPECT_EQ(b.ImageSize(), zeroed.ImageSize());
        EXPECT_EQ(b.Depth(), zeroed.Depth());
        EXPECT_EQ(b.palette, zeroed.palette);
        // whole is the count of bytes fully covered by pixels, rounded down. At 1 and 4 bits the
        // part-used last byte therefore counts as tail and must also read zero; 3 pixels at 1 bit
        // give whole 0, so all four row bytes are checked.
        const size_t whole = size_t(c.w) * size_t(b.Depth()) / 8;
        for (int y = 0; y < c.h; ++y)
            for (size_t i = whole; i < size_t(b.RowBytes()); ++i)
                ASSERT_EQ(b.ScanLine(y)[i], 0) << c.w << "@" << c.depth << " row " << y;
    }
}

TEST(Bitmap, CreateFailuresLeaveItEmpty) {
    Bitmap b(4, 4, 24);
    // Negative sides and a 0x7fffffff square fail with the same message, and the bitmap, 4x4
    // before, is left empty.
    for (auto size : {std::pair{-1, 4}, std::pair{4, -1}, std::pair{0x7fffffff, 0x7fffffff}}) {
        try {
            b.Create(size.first, size.second, 24);
            FAIL();
        } catch (const EOutOfMemory& e) {
            EXPECT_STREQ(e.what(), "CreateDibSection failed");
        }
        EXPECT_TRUE(b.Empty());
    }
    // A limit of 100 bytes refuses a 10000-byte 100x100 8-bit buffer. AllocatePixels accepts
    // exactly 100 and refuses 101, and a limit of 0 lets 101 through again.
    Bitmap::SetAllocationLimitForTesting(100);
    EXPECT_THROW(b.Create(100, 100, 8), EOutOfMemory);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(AllocatePixels(101), nullptr);
    EXPECT_NE(AllocatePixels(100), nullptr);
    Bitmap::SetAllocationLimitForTesting(0);
    EXPECT_NE(AllocatePixels(101), nullptr);
}

TEST(Bitmap, PixelsAtEveryDepth) {
    // 1-bit pixels pack from the high bit, so pixel 9 is the second bit of byte 1, 0x40. At 4 bits
    // the first pixel takes the high nibble, so A then 5 gives 0xA5.
    Bitmap one(10, 1, 1);
    one.SetPixelIndex(9, 0, 1);
    EXPECT_EQ(one.ScanLine(0)[1], 0x40);
    EXPECT_EQ(one.PixelIndex(9, 0), 1);
    EXPECT_EQ(one.PixelColor(9, 0), 0xFFFFFFu);
    one.SetPixelIndex(9, 0, 0);
    EXPECT_EQ(one.ScanLine(0)[1], 0);

    Bitmap four(3, 1, 4);
    four.SetPixelIndex(0, 0, 0xA);
    four.SetPixelIndex(1, 0, 0x5);
    EXPECT_EQ(four.ScanLine(0)[0], 0xA5);
    EXPECT_EQ(four.PixelColor(1, 0), DefaultPalette16()[5]);

    Bitmap eight(2, 2, 8);
    eight.palette.resize(4); // a short palette: indices beyond it read as black
    eight.SetPixelIndex(1, 1, 200);
    EXPECT_EQ(eight.PixelColor(1, 1), 0u);

    // 24-bit pixels are stored blue, green, red, so byte 3 of a row is pixel 1's blue, 0x30.
    Bitmap rgb(2, 2, 24);
    rgb.Fill(0x102030);
    EXPECT_EQ(rgb.PixelColor(1, 1), 0x102030u);
    EXPECT_EQ(rgb.ScanLine(1)[3], 0x30); // blue first
    Bitmap pal(3, 1, 4);
    pal.Fill(0xFFFF55);
    EXPECT_EQ(pal.PixelIndex(2, 0), 11); // blue 85, green 255, red 255
}

TEST(Bitmap, CopyAndDepthChanges) {
    Bitmap a(4, 3, 24);
    a.SetPixelIndex(0, 0, 1); // no effect at 24 bits
    a.Fill(0xFF0000);
    a.xPelsPerMeter = 3780;
    Bitmap b = a;
    EXPECT_TRUE(b.SamePixels(a));
    EXPECT_EQ(b.xPelsPerMeter, 3780);
    // Going to 8 bits maps each colour into the palette. Returning to 24 bits restores the
    // original because pure red survived exactly.
    b.SetDepth(8);
    EXPECT_EQ(b.Depth(), 8);
    EXPECT_EQ(b.PixelColor(3, 2), 0xFF0000u); // pure red is in the default palette
    EXPECT_EQ(b.xPelsPerMeter, 3780);
    b.SetDepth(24);
    EXPECT_TRUE(b.SamePixels(a));

    Bitmap m(9, 2, 1);
    m.SetPixelIndex(8, 1, 1);
    m.SetDepth(8); // indices and palette carry over upward
    EXPECT_EQ(m.PixelIndex(8, 1), 1);
    EXPECT_EQ(m.PixelColor(8, 1), 0xFFFFFFu);
    EXPECT_EQ(m.palette.size(), 2u);
    EXPECT_FALSE(m.SamePixels(a));

    // A moved-from bitmap is empty, with zero width, height and row bytes, and can be assigned to
    // again.
    Bitmap moved = std::move(b);
    EXPECT_TRUE(moved.SamePixels(a));
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    b = std::move(moved);
    EXPECT_TRUE(b.SamePixels(a));
    EXPECT_TRUE(moved.Empty());
    EXPECT_EQ(moved.RowBytes(), 0);

    Bitmap e;
    // Setting the depth of an empty bitmap still records the depth and installs the 16-entry
    // palette.
    e.SetDepth(4);
    EXPECT_TRUE(e.Empty());
    EXPECT_EQ(e.Depth(), 4);
    EXPECT_EQ(e.palette.size(), 16u);
}

TEST(Palettes, GrayAndNearest) {
    // GrayPalette(n) spreads n greys from black to white. With 16 the step is 255 / 15 = 17, so
    // entry 1 is 0x111111; n = 0 gives an empty palette.
    EXPECT_EQ(GrayPalette(2), (Palette{0, 0xFFFFFF}));
    const Palette g16 = GrayPalette(16);
    EXPECT_EQ(g16[1], 0x111111u);
    EXPECT_EQ(GrayPalette(256)[255], 0xFFFFFFu);
    EXPECT_TRUE(GrayPalette(0).empty());
    const uint32_t pal[3] = {0x000000, 0x808080, 0x808080};
    // Entries 1 and 2 are equal, and the first match wins. A palette of 0 entries gives index 0.
    EXPECT_EQ(NearestPaletteIndex(pal, 3, 0x808080), 1);
    EXPECT_EQ(NearestPaletteIndex(pal, 3, 0x404040), 0);
    EXPECT_EQ(NearestPaletteIndex(pal, 0, 0x404040), 0);
    EXPECT_EQ(RedOf(MakeColor(1, 2, 3)), 1);
    EXPECT_EQ(GreenOf(MakeColor(1, 2, 3)), 2);
    EXPECT_EQ(BlueOf(MakeColor(1, 2, 3)), 3);
}

TEST(Geometry, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int a, b, c, result;
    };
    // Halves round away from zero: 5 / 2 gives 3 and 7 * 3 / 2 = 10.5 gives 11. A zero divisor, or
    // a quotient outside int (2^30 * 4 = 2^32), gives -1. The product may exceed 32 bits, since
    // 0x7fffffff squared over 0x7fffffff returns 0x7fffffff.
    for (Case k : {Case{5, 1, 2, 3}, Case{-5, 1, 2, -3}, Case{5, -1, 2, -3}, Case{7, 3, 2, 11},
                   Case{1, 1, 3, 0}, Case{2, 1, 3, 1}, Case{5, 1, 0, -1},
                   Case{0x40000000, 4, 1, -1}, Case{-0x40000000, 4, 1, -1},
                   Case{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff}, Case{-7, -3, 2, 11}})
        EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.result) << k.a << "*" << k.b << "/" << k.c;
    TRect r{1, 2, 11, 7};
    EXPECT_EQ(r.Width(), 10);
    EXPECT_EQ(r.Height(), 5);
    EXPECT_EQ(r, (TRect{1, 2, 11, 7}));
}

TEST(DibTypes, HeaderBytesAndResolution) {
    BitmapInfoHeader h;
    h.biWidth = 0x01020304;
    h.biHeight = -2;
    h.biBitCount = 24;
    h.biXPelsPerMeter = 11811;
    uint8_t bytes[40];
    // Fields are laid out little-endian: biSize 40 at byte 0, the width low byte first at 4..7,
    // and height -2 as FE FF FF FF at 8..11. A plane count of 1 sits at 12 and the bit count at
    // 14.
    h.WriteTo(bytes);
    EXPECT_EQ(bytes[0], 40);
    EXPECT_EQ(bytes[4], 0x04);
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(bytes[8], 0xFE);
    EXPECT_EQ(bytes[11], 0xFF);
    EXPECT_EQ(bytes[12], 1);
    EXPECT_EQ(bytes[14], 24);
    const BitmapInfoHeader r = BitmapInfoHeader::ReadFrom(bytes);
    EXPECT_EQ(r.biWidth, h.biWidth);
    EXPECT_EQ(r.biHeight, -2);
    EXPECT_EQ(r.biXPelsPerMeter, 11811);

    struct Case {
        int dpi;
        int32_t pels;
    };
    // The expected values equal dpi / 0.0254 rounded to the nearest integer: 300 gives 11811.02,
    // so 11811, and 96 gives 3779.5, so 3780.
    for (Case c : {Case{300, 11811}, Case{96, 3780}, Case{72, 2835}, Case{0, 0}, Case{600, 23622}})
        EXPECT_EQ(DpiToPelsPerMeter(c.dpi), c.pels) << c.dpi;
    EXPECT_EQ(PelsPerMeterToDpi(11811), 300);
    EXPECT_EQ(PelsPerMeterToDpi(3780), 96);
    // Both products are exactly n.5 in double arithmetic: ties go to the even neighbour.
    EXPECT_EQ(PelsPerMeterToDpi(2500), 64);
    EXPECT_EQ(PelsPerMeterToDpi(7500), 190); // 190.5 -> 190 (ties to even)
    EXPECT_EQ(PelsPerMeterToDpi(0), 0);
    // The sign carries through, so a negative pels-per-metre value gives a negative dpi.
    EXPECT_EQ(PelsPerMeterToDpi(-3780), -96);
}

} // namespace
} // namespace lumara
