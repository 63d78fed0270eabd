// The probe and the decode of the loading route, on small files written here.
#include "document/ImageWriter.h"
#include "document/Loader.h"

#include "../support/MultiPageFiles.h"
#include "codecs/gbm/TBmpGraphic.h"
#include "codecs/gbm/TTgaGraphic.h"
#include "codecs/imglib/ImgLib.h"
#include "codecs/model/Exceptions.h"
#include "codecs/png/TPngGraphic.h"
#include "codecs/tiff/TTiffGraphic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

class LoadingTest : public testing::Test {
  protected:
    void SetUp() override {
        // The folder name holds the process id and the test name, so concurrent tests never share
        // files.
        dir_ = fs::temp_directory_path() /
               ("lumara-loading-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // 7 by 5 pixels written blue, green, red: blue runs 0..180 along x, green 0..200 down y, and
    // red 200..140 along x. Any other depth comes from SetDepth on the 24-bit picture.
    static Bitmap sample(int depth) {
        Bitmap b(7, 5, 24);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                uint8_t* p = b.ScanLine(y) + 3 * x;
                p[0] = uint8_t(x * 30);
                p[1] = uint8_t(y * 50);
                p[2] = uint8_t(200 - x * 10);
            }
        if (depth != 24) b.SetDepth(depth);
        return b;
    }

    // std::string keeps embedded NUL bytes, so any byte sequence can be written.
    void writeBytes(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    // Probe and decode as the Open command does.
    bool open(Document& doc, TLoader& loader, const std::string& file, int* probe = nullptr) {
        doc.state.PreviousFile = "/previous.png";
        doc.state.CurrentFile = file;
        const int p = loader.OpenByType(LoadSettings{});
        if (probe) *probe = p;
        if (p < 0 || p == prMedia) return false;
        return loader.Decode(LoadSettings{});
    }

    fs::path dir_;
};

} // namespace

// name also serves as the test name's suffix through the instantiation's lambda.
struct ProbeCase {
    const char* name;
    const char* file;
    int expected;
};

class ProbeByExtension : public LoadingTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeByExtension, Classifies) {
    const ProbeCase& c = GetParam();
    // Every file holds the same text, so types known only by extension classify by name, while
    // image types must fail on their content.
    writeBytes(c.file, "not really");
    Document doc;
    TLoader loader(doc);
    doc.state.PreviousFile = "/previous.png";
    doc.state.CurrentFile = path(c.file);
    EXPECT_EQ(loader.OpenByType(LoadSettings{}), c.expected);
    // A refusal must name the file. Only names whose extension the program does not know at all go
    // straight back to the previous file.
    if (c.expected == prUnknown) {
        EXPECT_NE(loader.LastError().find(c.file), std::string::npos) << loader.LastError();
        // Only a type the program does not know at all falls back at once.
        const bool unknownType =
            std::string(c.name) == "unknownType" || std::string(c.name) == "noExtension";
        EXPECT_EQ(doc.state.CurrentFile == "/previous.png", unknownType);
    }
}

// Upper-case extensions such as .TXT and .AVI show that classification ignores case.
INSTANTIATE_TEST_SUITE_P(Cases, ProbeByExtension,
                         testing::Values(ProbeCase{"text", "notes.TXT", prText},
                                         ProbeCase{"rtf", "letter.rtf", prText},
                                         ProbeCase{"metafile", "drawing.wmf", prMetafile},
                                         ProbeCase{"emf", "drawing.emf", prMetafile},
                                         ProbeCase{"media", "song.mp3", prMedia},
                                         ProbeCase{"video", "clip.AVI", prMedia},
                                         ProbeCase{"unknownType", "archive.xyz", prUnknown},
                                         ProbeCase{"noExtension", "README", prUnknown},
                                         ProbeCase{"corruptBmp", "broken.bmp", prUnknown},
                                         ProbeCase{"corruptPng", "broken.png", prUnknown},
                                         ProbeCase{"pcdOffPhotoCd", "photo.pcd", prUnknown}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RoundCase {
    const char* name;
    const char* file;
    int depth;
};

class DecodeOwnCodecs : public LoadingTest, public testing::WithParamInterface<RoundCase> {};

// The sample is written by the program's own writer, chosen by extension, then probed and decoded
// as Open does. A zero ImgHandle shows that no library handle is kept for these single-page files.
TEST_P(DecodeOwnCodecs, ShowsThePicture) {
    const RoundCase& c = GetParam();
    const Bitmap src = sample(c.depth);
    WriteImageFile(src, path(c.file), SaveTypeForExtension(c.file));
    Document doc;
    TLoader loader(doc);
    int probe = 0;
    ASSERT_TRUE(open(doc, loader, path(c.file), &probe)) << loader.LastError();
    EXPECT_EQ(probe, prImage);
    EXPECT_EQ(doc.state.ImageWidth, 7);
    EXPECT_EQ(doc.state.ImageHeight, 5);
    EXPECT_TRUE(doc.state.ImageLoaded);
    EXPECT_EQ(doc.state.ImgHandle, 0u);
    ASSERT_EQ(doc.surface.Width(), 7);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(doc.surface.PixelColor(x, y), src.PixelColor(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeOwnCodecs,
    testing::Values(RoundCase{"bmp24", "a.bmp", 24}, RoundCase{"bmp8", "b.BMP", 8},
                    RoundCase{"pcx8", "c.pcx", 8}, RoundCase{"tga24", "d.tga", 24},
                    RoundCase{"png24", "e.png", 24}, RoundCase{"png4", "f.png", 4},
                    RoundCase{"tif24", "g.tif", 24}, RoundCase{"tif8", "h.tiff", 8},
                    RoundCase{"bmp1", "i.bmp", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// 60 bytes keep the 54-byte file and info headers whole but only 6 of the 120 bytes of padded
// 24-bit rows, so the header claims more pixels than remain.
TEST_F(LoadingTest, CorruptBmpFailsWithTheFileNamed) {
    // A valid header claiming more pixels than the file holds.
    WriteImageFile(sample(24), path("good.bmp"), stBmp);
    std::string bytes;
    {
        std::ifstream in(path("good.bmp"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes.resize(60);
    writeBytes("cut.bmp", bytes);
    Document doc;
    TLoader loader(doc);
    doc.state.ImageBitsPerPixel = 8;
    EXPECT_FALSE(open(doc, loader, path("cut.bmp")));
    EXPECT_FALSE(doc.state.ImageLoaded);
    EXPECT_NE(loader.LastError().find("cut.bmp"), std::string::npos);
}

// The content is PNG but the name says BMP; the open must fail and leave an error text.
TEST_F(LoadingTest, ExtensionThatLiesIsRefusedCleanly) {
    WriteImageFile(sample(24), path("really-a-png.bmp"), stPng);
    Document doc;
    TLoader loader(doc);
    EXPECT_FALSE(open(doc, loader, path("really-a-png.bmp")));
    EXPECT_FALSE(loader.LastError().empty());
}

// An empty file and a missing file both fail, and each error names its file.
TEST_F(LoadingTest, EmptyAndMissingFiles) {
    writeBytes("empty.png", "");
    Document doc;
    TLoader loader(doc);
    EXPECT_FALSE(open(doc, loader, path("empty.png")));
    EXPECT_NE(loader.LastError().find("empty.png"), std::string::npos);
    EXPECT_FALSE(open(doc, loader, path("missing.tga")));
    EXPECT_NE(loader.LastError().find("missing.tga"), std::string::npos);
}

TEST_F(LoadingTest, ThreePageDcxThroughTheLibrary) {
    std::vector<Bitmap> pages;
    std::vector<uint32_t> colors;
    // The pages are 4, 5 and 6 pixels wide, each filled with a different colour. Colours are read
    // after SetDepth, so they match what the 8-bit pages hold.
    for (int i = 0; i < 3; ++i) {
        Bitmap b(4 + i, 3, 24);
        b.Fill(MakeColor(40 * i, 100, 200));
        b.SetDepth(8);
        colors.push_back(b.PixelColor(0, 0));
        pages.push_back(b);
    }
    const std::string file = testing_support::MakeDcx(pages);
    writeBytes("three.dcx", file);

    Document doc;
    TLoader loader(doc);
    ASSERT_TRUE(open(doc, loader, path("three.dcx"))) << loader.LastError();
    EXPECT_EQ(doc.state.PageCount, 3);
    EXPECT_EQ(doc.state.CurrentPage, 0);
    EXPECT_NE(doc.state.ImgHandle, 0u); // kept for the other pages
    EXPECT_EQ(doc.surface.Width(), 4);
    // Switching pages decodes from the kept handle: page 2 is 6 pixels wide, page 1 is 5.
    ASSERT_TRUE(loader.MultiPageLoad(2, LoadSettings{}));
    EXPECT_EQ(doc.surface.Width(), 6);
    EXPECT_EQ(doc.state.CurrentPage, 2);
    EXPECT_EQ(doc.surface.PixelColor(0, 0), colors[2]);
    ASSERT_TRUE(loader.MultiPageLoad(1, LoadSettings{}));
    // (4, 2) is the bottom-right pixel of the 5 by 3 page 1.
    EXPECT_EQ(doc.surface.PixelColor(4, 2), colors[1]);
    // Pages are 0 through 2, so index 3 is refused.
    EXPECT_FALSE(loader.MultiPageLoad(3, LoadSettings{}));
    // Releases the handle that was kept for switching pages.
    doc.CloseLibraryImage();
}

TEST_F(LoadingTest, WriterRefusesWhatItCannotWriteAndKeepsTheOldFile) {
    WriteImageFile(sample(24), path("keep.tif"), stTiffNone);
    // The size before the failed write shows the failure left the earlier file in place.
    const auto before = fs::file_size(path("keep.tif"));
    // Fax compression needs a bilevel picture.
    EXPECT_ANY_THROW(WriteImageFile(sample(24), path("keep.tif"), stTiffFax4));
    EXPECT_EQ(fs::file_size(path("keep.tif")), before);
    // A missing folder, an empty bitmap and an unknown type number each throw.
    EXPECT_ANY_THROW(WriteImageFile(sample(24), path("no/such/folder/x.png"), stPng));
    EXPECT_ANY_THROW(WriteImageFile(Bitmap(), path("empty.png"), stPng));
    EXPECT_ANY_THROW(WriteImageFile(sample(24), path("x.bin"), 99));
}

#include "document/Metafile.h"

namespace {

// A placeable Windows metafile of 100 by 50 units at 96 units per inch that
// fills a rectangle with a solid brush.
std::string makeWmf(uint32_t colorRef) {
    // Words are little-endian: w16 writes the low byte first, and w32 writes the low word first.
    std::string f;
    auto w16 = [&](int v) {
        f.push_back(char(v & 255));
        f.push_back(char((v >> 8) & 255));
    };
    auto w32 = [&](uint32_t v) {
        w16(int(v & 0xFFFF));
        w16(int(v >> 16));
    };
    // Placeable header with its checksum over the first ten words.
    const int words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, 100, 50, 96, 0, 0};
    int sum = 0;
    for (int v : words) {
        w16(v);
        sum ^= v;
    }
    w16(sum);
    // start marks the standard header, whose size field is patched once all records are written.
    const size_t start = f.size();
    w16(1);      // in memory
    w16(9);      // header words
    w16(0x0300); // version
    // This 32-bit size sits at byte offset 6 from start, after three 16-bit fields, which is where
    // the patch below writes.
    w32(0);      // size in words, patched below
    w16(1);      // objects
    w32(7);      // largest record
    w16(0);
    // A record's size in words is the 3-word prefix (32-bit size plus function) plus its
    // parameters. For example, the rectangle has 4 parameters, making it 7 words, the largest
    // record, as declared above.
    auto record = [&](int func, std::initializer_list<int> params) {
        w32(uint32_t(3 + params.size()));
        w16(func);
        for (int p : params)
            w16(p);
    };
    record(0x020B, {0, 0});                                              // window origin
    record(0x020C, {50, 100});                                           // window extent
    // The parameters are style 0, the COLORREF split into low and high words, and hatch 0.
    record(0x02FC, {0, int(colorRef & 0xFFFF), int(colorRef >> 16), 0}); // solid brush
    record(0x012D, {0});                                                 // select it
    // Parameters are written in reverse order, as the trailing comment lists them.
    record(0x041B, {50, 100, 0, 0}); // rectangle bottom, right, top, left
    record(0x0000, {});              // end
    // The size counts the standard header and records from start onward, but not the placeable
    // header.
    const uint32_t sizeWords = uint32_t((f.size() - start) / 2);
    f[start + 6] = char(sizeWords & 255);
    f[start + 7] = char((sizeWords >> 8) & 255);
    f[start + 8] = char((sizeWords >> 16) & 255);
    f[start + 9] = char((sizeWords >> 24) & 255);
    return f;
}

} // namespace

TEST(Metafile, DrawsAWindowsMetafile) {
    const std::string wmf = makeWmf(0x000000FF); // COLORREF: red in the low byte
    const Bitmap b =
        RenderMetafileData(reinterpret_cast<const uint8_t*>(wmf.data()), wmf.size(), 0x0000FF);
    EXPECT_EQ(b.Depth(), 24);
    // Two pixels of slack allow for rounding in the rendered size.
    EXPECT_NEAR(b.Width(), 100, 2);
    EXPECT_NEAR(b.Height(), 50, 2);
    // The centre pixel lies inside the filled rectangle and reads back as 0x00RRGGBB red.
    EXPECT_EQ(b.PixelColor(b.Width() / 2, b.Height() / 2), 0xFF0000u);
}

TEST(Metafile, RefusesWhatItCannotPlay) {
    // An 88-byte header with record type 1 at byte 0 and " EMF" at offset 40 must be refused with
    // exactly this message.
    std::string emf(88, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    try {
        RenderMetafileData(reinterpret_cast<const uint8_t*>(emf.data()), emf.size(), 0);
        FAIL() << "an EMF was accepted";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Enhanced metafiles (EMF) cannot be shown.");
    }
    const std::string junk = "this is not a metafile at all, just text";
    EXPECT_THROW(RenderMetafileData(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), 0),
                 EInvalidGraphic);
    // A null pointer with size 0 throws the same exception type.
    EXPECT_THROW(RenderMetafileData(nullptr, 0, 0), EInvalidGraphic);
}

struct TrueColourCase {
    const char* name;
    const char* file;
    // Picks the loader's own codec for the format, so the library route can be run with it.
    TDibGraphic* (*codecOf)(TLoader&);
};

class TrueColourOwnCodecs : public LoadingTest,
                            public testing::WithParamInterface<TrueColourCase> {};

// True-colour pictures skip the imaging library on their way to the surface;
// what arrives is what the library's way gives.
TEST_P(TrueColourOwnCodecs, SameSurfaceAsThroughTheLibrary) {
    const TrueColourCase& c = GetParam();
    Bitmap src = sample(24);
    src.xPelsPerMeter = 3780;
    // The two resolutions differ, so mixing up x and y would show.
    src.yPelsPerMeter = 5906;
    WriteImageFile(src, path(c.file), SaveTypeForExtension(c.file));

    Document doc;
    TLoader loader(doc);
    ASSERT_TRUE(open(doc, loader, path(c.file))) << loader.LastError();

    // The library route decodes with the same codec, packs a DIB, hands it to the imaging library
    // and moves it to the surface.
    Document viaLibrary;
    TLoader reference(viaLibrary);
    viaLibrary.state.CurrentFile = path(c.file);
    ASSERT_EQ(reference.OpenByType(LoadSettings{}), prImage);
    TDibGraphic* codec = c.codecOf(reference);
    codec->LoadFromFile(path(c.file));
    const PackedDib packed = codec->CreatePackedDib();
    viaLibrary.state.ImgHandle = ImgFromDIB(packed);
    ASSERT_NE(viaLibrary.state.ImgHandle, 0u);
    ASSERT_TRUE(viaLibrary.TransferFromLibrary(true, false));
    // What the decode does after either way for a true-colour screen.
    const LoadSettings settings;
    // Repeats the step that the decode applies after either route on a screen deeper than 8 bits.
    if (viaLibrary.state.DisplayBitsPerPixel > 8 && settings.FastRefresh && settings.AutoReduce)
        viaLibrary.MakeDeviceDependent();

    const Bitmap& a = doc.surface;
    const Bitmap& b = viaLibrary.surface;
    EXPECT_EQ(a.Depth(), 24);
    EXPECT_TRUE(a.SamePixels(b));
    // SamePixels compares pixels; memcmp over ImageSize also compares the row padding bytes.
    EXPECT_EQ(std::memcmp(a.Bits(), b.Bits(), a.ImageSize()), 0); // row padding too
    EXPECT_EQ(a.xPelsPerMeter, b.xPelsPerMeter);
    EXPECT_EQ(a.yPelsPerMeter, b.yPelsPerMeter);
    EXPECT_EQ(a.palette, b.palette);
    EXPECT_EQ(a.handleType, b.handleType);
    EXPECT_EQ(doc.state.ImageWidth, viaLibrary.state.ImageWidth);
    EXPECT_EQ(doc.state.ImageHeight, viaLibrary.state.ImageHeight);
    EXPECT_EQ(doc.state.ImageBitsPerPixel, viaLibrary.state.ImageBitsPerPixel);
    EXPECT_EQ(doc.state.ColorPlanes, viaLibrary.state.ColorPlanes);
    // The direct route keeps no library handle.
    EXPECT_EQ(doc.state.ImgHandle, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrueColourOwnCodecs,
    testing::Values(
        TrueColourCase{"bmp", "a.bmp", [](TLoader& l) -> TDibGraphic* { return l.Bmp.get(); }},
        TrueColourCase{"tga", "b.tga", [](TLoader& l) -> TDibGraphic* { return l.Tga.get(); }},
        TrueColourCase{"png", "c.png", [](TLoader& l) -> TDibGraphic* { return l.Png.get(); }},
        TrueColourCase{"tif", "d.tif", [](TLoader& l) -> TDibGraphic* { return l.Tiff.get(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadingTest, EightBitScreenReducesTrueColourTo236Colours) {
    // A picture with far more than 236 colours.
    Bitmap b(64, 64, 24);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            // Stored blue, green, red: blue and green run 0..252 in steps of 4, and red runs
            // 0..252 along the diagonal, giving far more than 236 colours.
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            p[2] = uint8_t((x + y) * 2);
        }
    WriteImageFile(b, path("many.bmp"), stBmp);
    WriteImageFile(b, path("many.jpg"), stJpegColor);
    for (const char* name : {"many.bmp", "many.jpg"}) {
        SCOPED_TRACE(name);
        Document doc;
        // An 8-bit display is what triggers the reduction under test.
        doc.state.DisplayBitsPerPixel = 8;
        TLoader loader(doc);
        ASSERT_TRUE(open(doc, loader, path(name))) << loader.LastError();
        EXPECT_EQ(doc.surface.Depth(), 8);
        EXPECT_EQ(doc.state.ImageBitsPerPixel, 8);
        std::vector<bool> used(256, false);
        int count = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // PixelIndex gives the palette index, so the loop counts the distinct indices in
                // use.
                const int i = doc.surface.PixelIndex(x, y);
                if (!used[size_t(i)]) {
                    used[size_t(i)] = true;
                    ++count;
                }
            }
        EXPECT_LE(count, 236);
        // More than 16 indices in use shows the reduction really used a larger palette.
        EXPECT_GT(count, 16);
    }
}

TEST_F(LoadingTest, JpegExtensionsProbeAsJpeg) {
    // Upper-case and .jpe names probe as JPEG too, and the probe leaves the file preloaded.
    for (const char* name : {"a.jpeg", "b.JPG", "c.jpe"}) {
        WriteImageFile(sample(24), path(name), stJpegColor);
        Document doc;
        TLoader loader(doc);
        int probe = 0;
        ASSERT_TRUE(open(doc, loader, path(name), &probe)) << name << ": " << loader.LastError();
        EXPECT_EQ(probe, prImage);
        EXPECT_TRUE(doc.state.JpegPreloaded);
        EXPECT_EQ(doc.state.ImageWidth, 7);
    }
}

TEST_F(LoadingTest, FitModeDecodesLargeJpegsAtReducedScale) {
    WriteImageFile(Bitmap(800, 600, 24), path("big.jpg"), stJpegColor);
    struct Case {
        int visibleW, visibleH, factor;
    } cases[] = {{400, 300, 1}, {200, 150, 2}, {100, 75, 4}, {10, 10, 8}};
    for (const Case& c : cases) {
        Document doc;
        doc.state.FitToWindow = true;
        TLoader loader(doc);
        doc.state.CurrentFile = doc.state.PreviousFile = path("big.jpg");
        LoadSettings s;
        s.VisibleWidth = c.visibleW;
        s.VisibleHeight = c.visibleH;
        ASSERT_EQ(loader.OpenByType(s), prImage);
        ASSERT_TRUE(loader.Decode(s)) << loader.LastError();
        EXPECT_EQ(doc.state.ReductionFactor, c.factor) << c.visibleW;
        EXPECT_EQ(doc.state.ReducedDecode, c.factor != 1);
        EXPECT_EQ(doc.state.ImageWidth, 800 / c.factor);
        EXPECT_EQ(doc.state.FullWidth, 800);
        if (c.factor == 2) {
            // The description shows the full size, depth and 1:2 reduction, not the decoded size.
            EXPECT_EQ(doc.ImageDescription(), "800x600(24) [1:2] dib");
        }
    }
}

TEST(Metafile, HugeClaimedSizeIsDrawnWithinTheLimits) {
    // A fuzzer's metafile whose frame claims a vast drawing.
    const std::string path =
        (fs::path(LUMARA_FIXTURES_DIR).parent_path() / "crashers/wmf/slow-huge-bbox.wmf").string();
    try {
        const Bitmap b = RenderMetafile(path, 0);
        EXPECT_LE(b.Width(), 4096);
        EXPECT_LE(b.Height(), 4096);
        // The area may not exceed 8 Mi pixels plus 4096 of slack.
        EXPECT_LE(double(b.Width()) * b.Height(), 8.0 * 1024 * 1024 + 4096);
    } catch (const EInvalidGraphic&) {
        SUCCEED(); // refusing it is as good
    }
}

TEST_F(LoadingTest, UnreadableJpegSaysWhyWhenItIsDecoded) {
    // The file starts with SOI and an APP0 marker, then text, so it probes as JPEG but cannot be
    // decoded.
    writeBytes("broken.jpg", "\xFF\xD8\xFF\xE0 this is no JPEG");
    Document doc;
    TLoader loader(doc);
    // Starting at 1 shows that open overwrote the probe value.
    int probe = 1;
    EXPECT_FALSE(open(doc, loader, path("broken.jpg"), &probe));
    EXPECT_EQ(probe, prJpegUnread); // after start-up the decode is tried, and fails
    EXPECT_NE(loader.LastError().find("broken.jpg: "), std::string::npos);
    // The error must give the decoder's reason after the file name rather than the generic "could
    // not be read".
    EXPECT_EQ(loader.LastError().find("could not be read"), std::string::npos)
        << loader.LastError();
}
