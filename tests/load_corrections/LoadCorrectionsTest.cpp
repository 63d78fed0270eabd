// The post-load step: pictures stand upright by their orientation tag and
// embedded colour profiles are converted to sRGB, compared with ImageMagick's
// -auto-orient and -profile conversions of the same files.

#include "document/LoadCorrections.h"
#include "../support/PixelDifference.h"
#include "codecs/imglib/ImgLib.h"
#include "codecs/model/Stream.h"
#include "document/ImageWriter.h"
#include "document/Loader.h"
#include "document/SaveAs.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

// std::system gives 0 only when the shell finds convert and convert exits successfully; the tests
// that need it skip otherwise.
bool haveConvert() {
    return std::system("convert -version >/dev/null 2>&1") == 0;
}

// Output is thrown away; only the exit status is reported.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Adobe RGB (1998): its primaries, D65 white and a 2.2 curve, made by lcms.
std::vector<uint8_t> adobeRgbProfile() {
    // The white point is D65 in xyY, and the primaries are listed red, green, blue.
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // 563 / 256 = 2.19921875. The one curve object is shared by all three channels and freed after
    // the profile is closed.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Adobe RGB (1998) compatible");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    // The first call, with a null buffer, only reports the size; the second fills a buffer of that
    // size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return bytes;
}

std::vector<uint8_t> srgbProfile() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// An EXIF segment (APP1, big-endian TIFF block) with only an orientation.
std::vector<uint8_t> exifOrientation(int orientation) {
    // After "Exif\0\0" comes a big-endian TIFF header (MM, 42, first IFD at offset 8), then one
    // IFD entry: tag 0x0112, type 3 (SHORT), count 1. The value sits in the first two bytes of the
    // 4-byte field as 0, orientation, and the entry is followed by a zero next-IFD offset. The
    // body is 32 bytes.
    const uint8_t body[] = {
        'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
        8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, uint8_t(orientation),
        0,   0,   0,   0,    0,    0};
    // The APP1 length is big-endian and counts its own two bytes: 32 + 2 = 34 fits in the low
    // byte, so the high byte is 0.
    std::vector<uint8_t> segment = {0xFF, 0xE1, 0, uint8_t(sizeof body + 2)};
    segment.insert(segment.end(), body, body + sizeof body);
    return segment;
}

// Saturated, uneven colours: an Adobe RGB tag changes them visibly.
Bitmap colours(int width, int height) {
    // Stored blue, green, red: blue runs 0..255 along x, green 40..240 down y and red 230..130
    // along x. Width and height must be at least 2.
    Bitmap b(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x * 255 / (width - 1));
            p[1] = uint8_t(40 + y * 200 / (height - 1));
            p[2] = uint8_t(230 - x * 100 / (width - 1));
        }
    return b;
}

class LoadCorrections : public ::testing::Test {
  protected:
    void SetUp() override {
        ImgInit();
        // The folder name holds the process id and the test name, so concurrent runs and tests do
        // not share files.
        dir_ = fs::temp_directory_path() /
               ("lumara-corrections-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Orientation decoding is switched back on after every test, so a test that turns it off
        // cannot leak that setting into the next one.
        SetDecoderOrientation(true);
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Probe and decode as the Open command does.
    Bitmap load(const std::string& file, const LoadSettings& settings = {}) {
        Document doc;
        TLoader loader(doc);
        // A fallback file is set as the Open command would have one; the probe may restore it on
        // refusal.
        doc.state.PreviousFile = "/previous.png";
        doc.state.CurrentFile = file;
        const int probe = loader.OpenByType(settings);
        EXPECT_GE(probe, 0) << loader.LastError();
        EXPECT_TRUE(loader.Decode(settings)) << loader.LastError();
        // The state's width must agree with the surface that is returned as a copy.
        EXPECT_EQ(doc.state.ImageWidth, doc.surface.Width());
        return doc.surface;
    }

    Bitmap reference(const std::string& file) {
        // Decodes through ImgOpenSolo instead of the loader. If that fails, the expectation
        // records it and an empty Bitmap is returned.
        const HIMG h = ImgOpenSolo(file, 0);
        EXPECT_NE(h, 0u) << ImgGetStatus();
        Bitmap b = h ? *ImgPixels(h) : Bitmap();
        ImgClose(h);
        return b;
    }

    fs::path dir_;
};

} // namespace

TEST_F(LoadCorrections, AJpegWithOrientation6StandsUpright) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick missing";
    SaveOptions options;
    options.CompressQuality = 95;
    // Orientation 6 makes the 48 by 24 picture come back 24 by 48.
    options.JpegSegments = exifOrientation(6);
    const std::string file = path("turned.jpg");
    WriteImageFile(colours(48, 24), file, stJpegColor, options);
    ASSERT_TRUE(run("convert " + file + " -auto-orient " + path("ref.png")));
    const Bitmap ours = load(file);
    const Bitmap theirs = reference(path("ref.png"));
    ASSERT_EQ(ours.Width(), 24);
    ASSERT_EQ(ours.Height(), 48);
    ASSERT_EQ(theirs.Width(), 24);
    EXPECT_LT(meanDifference(ours, theirs), 2.0);

    // With turning off, the decoded width stays at the stored 48.
    LoadSettings off;
    off.TurnByOrientation = false;
    EXPECT_EQ(load(file, off).Width(), 48);
}

// A turned JPEG saved again: whole or from a reduced decode (the full size is
// read again), the file stands upright and its kept EXIF no longer asks to be
// turned, so no viewer turns it twice.
TEST_F(LoadCorrections, ATurnedJpegIsSavedUprightWithOrientationOne) {
    SaveOptions options;
    options.CompressQuality = 95;
    options.JpegSegments = exifOrientation(6);
    const std::string file = path("turned.jpg");
    WriteImageFile(colours(480, 240), file, stJpegColor, options);
    // Confirms that the writer kept the segment, so what follows really starts from a turned file.
    ASSERT_EQ(JpegExifOrientation(ReadWholeFile(file)), 6);
    for (const bool fit : {false, true}) {
        SCOPED_TRACE(fit ? "reduced decode" : "full decode");
        Document doc;
        TLoader loader(doc);
        doc.state.PreviousFile = "/previous.png";
        doc.state.CurrentFile = file;
        doc.state.FitToWindow = fit;
        LoadSettings settings;
        // A 60 by 60 view is what makes the fit pass take the reduced decode of the 480 by 240
        // file.
        settings.VisibleWidth = settings.VisibleHeight = 60;
        ASSERT_GE(loader.OpenByType(settings), 0) << loader.LastError();
        ASSERT_TRUE(loader.Decode(settings)) << loader.LastError();
        EXPECT_EQ(doc.state.ReducedDecode, fit);
        // Taller than wide means the picture was turned.
        EXPECT_LT(doc.surface.Width(), doc.surface.Height());
        SaveRequest request;
        request.path = path(fit ? "fit.jpg" : "full.jpg");
        request.type = stJpegColor;
        request.options.CompressQuality = 95;
        const SaveResult r = SaveDocumentAs(doc, request);
        ASSERT_EQ(r.status, SaveStatus::Saved) << r.reason;
        EXPECT_EQ(JpegExifOrientation(ReadWholeFile(request.path)), 1);
        const Bitmap back = load(request.path);
        // Both saves reload at the full 240 by 480, not at the reduced size.
        EXPECT_EQ(back.Width(), 240);
        EXPECT_EQ(back.Height(), 480);
    }
}

TEST_F(LoadCorrections, ExifOrientationIsReadFromEitherByteOrder) {
    for (int o = 1; o <= 8; ++o) {
        // The smallest file the reader accepts: SOI, the APP1 segment, then an SOS marker with
        // length 2 ending the header scan.
        std::vector<uint8_t> jpeg = {0xFF, 0xD8};
        const std::vector<uint8_t> exif = exifOrientation(o);
        jpeg.insert(jpeg.end(), exif.begin(), exif.end());
        jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0, 2});
        EXPECT_EQ(JpegExifOrientation(jpeg), o);
        // The same in Intel order.
        std::vector<uint8_t> intel = jpeg;
        const uint8_t ii[] = {'I',  'I',  42, 0, 8, 0, 0, 0, 1,          0,
                              0x12, 0x01, 3,  0, 1, 0, 0, 0, uint8_t(o), 0};
        // Offset 12 skips SOI (2 bytes), the APP1 marker and length (4) and "Exif\0\0" (6). The 20
        // little-endian bytes overwrite the TIFF header through the value's first two bytes; the
        // trailing zeros stay as they were.
        std::copy(std::begin(ii), std::end(ii), intel.begin() + 2 + 4 + 6);
        EXPECT_EQ(JpegExifOrientation(intel), o);
    }
    // Without an APP1 segment, and for an empty buffer, the reader answers 1.
    EXPECT_EQ(JpegExifOrientation({0xFF, 0xD8, 0xFF, 0xDA}), 1);
    EXPECT_EQ(JpegExifOrientation({}), 1);
}

// Files tagged with an Adobe RGB profile by ImageMagick, in each format
// whose profile the step reads.
class TaggedFiles : public LoadCorrections, public ::testing::WithParamInterface<const char*> {};

TEST_P(TaggedFiles, AreConvertedToSrgbAsImageMagickDoes) {
    if (!haveConvert()) GTEST_SKIP() << "ImageMagick missing";
    const std::string ext = GetParam();
    const std::vector<uint8_t> adobe = adobeRgbProfile(), srgb = srgbProfile();
    WriteWholeFile(path("adobe.icc"), adobe.data(), adobe.size());
    WriteWholeFile(path("srgb.icc"), srgb.data(), srgb.size());
    WriteImageFile(colours(40, 30), path("plain.png"), stPng);
    const std::string file = path("tagged." + ext);
    // Byte 33 lies just past the 8-byte signature and the 25-byte IHDR chunk (length, type, 13
    // data bytes, CRC).
    if (ext == "png") {
        // ImageMagick writes no iCCP here: the chunk goes in by hand, after IHDR.
        std::vector<uint8_t> png = ReadWholeFile(path("plain.png"));
        uLongf packedSize = compressBound(uLong(adobe.size()));
        // The length is left as zeros for now, then the type, the profile name "Adobe" with its
        // NUL, and compression method 0; the deflated profile follows.
        std::vector<uint8_t> chunk = {0,   0,   0,   0,   'i', 'C', 'C', 'P',
                                      'A', 'd', 'o', 'b', 'e', 0,   0};
        const size_t head = chunk.size();
        chunk.resize(head + packedSize);
        // The chunk is first sized with compressBound's worst case, then cut to the size compress
        // reports.
        ASSERT_EQ(compress(chunk.data() + head, &packedSize, adobe.data(), uLong(adobe.size())),
                  Z_OK);
        chunk.resize(head + packedSize);
        // The length counts only the data, not the 4 length bytes or the 4 type bytes. The CRC
        // covers type and data, from byte 4, and both are written big-endian.
        const size_t length = chunk.size() - 8;
        for (int i = 0; i < 4; ++i)
            chunk[size_t(i)] = uint8_t(length >> (24 - 8 * i));
        const uLong crc = crc32(0, chunk.data() + 4, uInt(chunk.size() - 4));
        for (int i = 0; i < 4; ++i)
            chunk.push_back(uint8_t(crc >> (24 - 8 * i)));
        png.insert(png.begin() + 33, chunk.begin(), chunk.end());
        WriteWholeFile(file, png.data(), png.size());
    } else {
        // -strip drops what the PNG carried before -profile attaches the Adobe RGB one.
        const std::string quality = ext == "jpg" ? " -quality 98" : "";
        ASSERT_TRUE(run("convert " + path("plain.png") + " -strip -profile " + path("adobe.icc") +
                        quality + " " + file));
    }
    // Without a readable embedded profile, the comparison below would not test any conversion.
    ASSERT_FALSE(EmbeddedIccProfile(ReadWholeFile(file)).empty());
    // ImageMagick converts from the embedded profile to sRGB to make the reference.
    ASSERT_TRUE(run("convert " + file + " -profile " + path("srgb.icc") + " " + path("ref.png")));

    const Bitmap theirs = reference(path("ref.png"));
    const Bitmap ours = load(file);
    LoadSettings off;
    off.ConvertColourProfiles = false;
    const Bitmap unconverted = load(file, off);
    ASSERT_EQ(ours.Width(), theirs.Width());
    EXPECT_LT(meanDifference(ours, theirs), 2.0);
    // The conversion is not a small matter for these colours.
    EXPECT_GT(meanDifference(unconverted, theirs), 4.0);
}

// Each format runs the whole tagged-file test once.
INSTANTIATE_TEST_SUITE_P(Formats, TaggedFiles, ::testing::Values("jpg", "png", "tif"));

TEST(ColourProfiles, UnusableOrSrgbProfilesLeaveThePictureAlone) {
    Bitmap picture = colours(8, 4);
    const Bitmap before = picture;
    // An empty buffer, five junk bytes, an sRGB profile and a half profile must all give false.
    // The last check shows none of them touched the pixels.
    EXPECT_FALSE(ConvertToSrgb(picture, {}));
    EXPECT_FALSE(ConvertToSrgb(picture, {1, 2, 3, 4, 5}));
    EXPECT_FALSE(ConvertToSrgb(picture, srgbProfile()));
    std::vector<uint8_t> cut = adobeRgbProfile();
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(ConvertToSrgb(picture, cut));
    EXPECT_TRUE(picture.SamePixels(before));
}

TEST(ColourProfiles, PalettePicturesHaveTheirPaletteConverted) {
    // For an 8-bit picture the palette entries are converted; entry 0, black, must stay 0.
    Bitmap picture(4, 2, 8);
    picture.palette.assign(256, 0);
    picture.palette[1] = 0x00FF0000;
    ASSERT_TRUE(ConvertToSrgb(picture, adobeRgbProfile()));
    // Adobe RGB's red lies outside sRGB: it stays the reddest sRGB has.
    EXPECT_EQ(picture.palette[1] >> 16 & 255, 255u);
    EXPECT_EQ(picture.palette[0], 0u);
}
