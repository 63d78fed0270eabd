// The camera data a JPEG carries, taken from one file and put into another.
#include "SaveRequestTo.h"
#include "codecs/jpeg/JpegMarkers.h"
#include "codecs/jpeg/JpegWizard.h"
#include "codecs/jpeg/TJPEGImage.h"
#include "codecs/model/Exceptions.h"
#include "codecs/model/Stream.h"
#include "document/Document.h"
#include "document/ImageWriter.h"
#include "document/SaveAs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a JPEG marker segment. The big-endian length counts itself plus the payload, so the
// 9-byte "a comment" gives length 11 in a 13-byte segment.
Bytes Segment(uint8_t code, const std::string& payload) {
    const size_t n = payload.size() + 2;
    Bytes s(4 + payload.size());
    s[0] = 0xFF;
    s[1] = code;
    s[2] = uint8_t(n >> 8);
    s[3] = uint8_t(n);
    std::copy(payload.begin(), payload.end(), s.begin() + 4);
    return s;
}

// An EXIF block whose IFD0 holds the orientation tag (and one other tag).
Bytes Exif(bool little, int orientation) {
    // u16 and u32 write in the byte order chosen by little, matching the "II" or "MM" mark.
    auto u16 = [&](std::string& t, int v) {
        t += little ? char(v & 255) : char(v >> 8);
        t += little ? char(v >> 8) : char(v & 255);
    };
    auto u32 = [&](std::string& t, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            t += char(little ? (v >> (8 * i)) & 255 : (v >> (24 - 8 * i)) & 255);
    };
    // TIFF header: the byte-order mark, 42, then offset 8 to IFD0, which follows directly.
    std::string t = little ? "II" : "MM";
    u16(t, 42);
    u32(t, 8);
    u16(t, 2);      // entries
    u16(t, 0x010F); // Make, ASCII, 4 bytes held in the entry
    u16(t, 2);
    u32(t, 4);
    t += "Cam";
    t += '\0';
    // The orientation entry is type 3, count 1. Its value fills the first two bytes of the
    // four-byte value field and the next u16 pads the rest.
    u16(t, 0x0112);
    u16(t, 3);
    u32(t, 1);
    u16(t, orientation);
    u16(t, 0);
    // A next-IFD offset of 0 ends the chain after IFD0.
    u32(t, 0);
    // The identifier and two zero bytes precede the TIFF data inside the APP1 segment.
    return Segment(0xE1, std::string("Exif\0\0", 6) + t);
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kSoi = {0xFF, 0xD8};
// A start-of-scan with length 2 and two bytes standing in for scan data, then the end-of-image
// marker.
const Bytes kScanAndEnd = {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9};

// The result keeps Exif APP1, ICC APP2 and the comment before the scan, in file order. It drops
// the JFIF APP0, the XMP APP1, the quantisation table and the comment after the scan.
TEST(JpegMarkers, KeepsExifIccAndCommentsInOrderAndNothingElse) {
    const Bytes jfif = Segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    const Bytes exif = Exif(true, 6);
    const Bytes icc = Segment(0xE2, std::string("ICC_PROFILE\0\1\1profile", 19));
    const Bytes com = Segment(0xFE, "a comment");
    const Bytes xmp = Segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>");
    const Bytes dqt = Segment(0xDB, std::string(65, '\1'));
    const Bytes file =
        Join({kSoi, jfif, exif, xmp, icc, dqt, com, kScanAndEnd, Segment(0xFE, "after the scan")});
    EXPECT_EQ(JpegMetadataSegments(file), Join({exif, icc, com}));
}

// On damage the function returns what it gathered so far instead of failing: each bad case stops
// after the first comment.
TEST(JpegMarkers, DamagedOrForeignDataGivesWhatCameBefore) {
    const Bytes com = Segment(0xFE, "kept");
    Bytes truncated = Join({kSoi, com, Segment(0xFE, "cut short")});
    truncated.resize(truncated.size() - 3);
    struct Case {
        const char* name;
        Bytes data;
        Bytes expected;
    } cases[] = {
        {"empty", {}, {}},
        {"not a JPEG", {'P', 'N', 'G', 0, 1, 2}, {}},
        {"truncated segment", truncated, com},
        {"garbage instead of a marker", Join({kSoi, com, {0x00, 0x11, 0x22, 0x33}}), com},
        {"length below 2", Join({kSoi, com, {0xFF, 0xFE, 0x00, 0x01}}), com},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegMetadataSegments(c.data), c.expected) << c.name;
}

// New segments go right after an APP0 if there is one, else right after SOI. Bytes that do not
// start a JPEG raise EJpegError.
TEST(JpegMarkers, InsertsAfterTheJfifSegment) {
    const Bytes jfif = Segment(0xE0, std::string("JFIF\0", 5));
    const Bytes com = Segment(0xFE, "x");
    EXPECT_EQ(InsertJpegSegments(Join({kSoi, jfif, kScanAndEnd}), com),
              Join({kSoi, jfif, com, kScanAndEnd}));
    EXPECT_EQ(InsertJpegSegments(Join({kSoi, kScanAndEnd}), com), Join({kSoi, com, kScanAndEnd}));
    EXPECT_THROW(InsertJpegSegments({1, 2, 3, 4}, com), EJpegError);
}

// The value is rewritten in place as 1, and the return reports whether anything changed. A second
// call, or data without Exif, returns false.
TEST(JpegMarkers, OrientationBecomesTopLeftInEitherByteOrder) {
    for (bool little : {true, false}) {
        Bytes segments = Join({Exif(little, 6), Segment(0xFE, "c")});
        EXPECT_TRUE(ResetExifOrientation(segments));
        EXPECT_EQ(segments, Join({Exif(little, 1), Segment(0xFE, "c")}));
        EXPECT_FALSE(ResetExifOrientation(segments)) << "already 1";
    }
    Bytes none = Segment(0xFE, "no exif");
    EXPECT_FALSE(ResetExifOrientation(none));
}

// Each test gets a directory for this process, removed with all its contents afterwards.
class JpegKeepsCameraData : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lumara-exif-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& n) { return (dir_ / n).string(); }
    fs::path dir_;
};

// A source JPEG is written with big-endian Exif (orientation 8) and a comment. Each case then
// saves the document with CurrentFile pointing at that source. turned resets the orientation to 1,
// and keep false drops everything. Every output must still decode as 32 pixels wide.
TEST_F(JpegKeepsCameraData, WhenSavedFromAJpeg) {
    Bitmap picture(32, 24, 24);
    picture.Fill(0x406080);
    const std::string source = path("camera.jpg");
    const Bytes metadata = Join({Exif(false, 8), Segment(0xFE, "holiday")});
    SaveOptions withMetadata;
    withMetadata.JpegSegments = metadata;
    WriteImageFile(picture, source, stJpegColor, withMetadata);
    ASSERT_EQ(JpegMetadataSegments(ReadWholeFile(source)), metadata);

    struct Case {
        const char* name;
        int type;
        bool keep;
        bool turned;
        Bytes expected;
    } cases[] = {
        {"colour.jpg", stJpegColor, true, false, metadata},
        {"gray.jpg", stJpegGray, true, false, metadata},
        {"turned.jpg", stJpegColor, true, true, Join({Exif(false, 1), Segment(0xFE, "holiday")})},
        {"off.jpg", stJpegColor, false, false, {}},
    };
    for (const Case& c : cases) {
        Document doc;
        doc.surface = picture;
        doc.state.CurrentFile = source;
        SaveRequest r = To(path(c.name), c.type);
        r.keepJpegMetadata = c.keep;
        r.orientationApplied = c.turned;
        ASSERT_TRUE(SaveDocumentAs(doc, r).ok()) << c.name;
        const Bytes written = ReadWholeFile(path(c.name));
        EXPECT_EQ(JpegMetadataSegments(written), c.expected) << c.name;
        TJPEGImage jpeg;
        EXPECT_NO_THROW(jpeg.LoadFromMemory(written.data(), written.size())) << c.name;
        EXPECT_EQ(jpeg.Width(), 32);
    }
    // Another type never carries them; a non-JPEG source has none to give.
    Document doc;
    doc.surface = picture;
    doc.state.CurrentFile = source;
    ASSERT_TRUE(SaveDocumentAs(doc, To(path("plain.png"), stPng)).ok());
    ASSERT_TRUE(SaveDocumentAs(doc, To(path("from-png.jpg"), stJpegColor)).ok());
    EXPECT_TRUE(JpegMetadataSegments(ReadWholeFile(path("from-png.jpg"))).empty());
}

} // namespace

namespace {

// The ratio is width × height × 3 bytes over the file size, with the second decimal cut off: 30000
// / 7000 = 4.29 shows as 4.2, and 72000000 / 1000 gives 72000.0.
TEST(JpegWizard, SizeAndRatioTexts) {
    EXPECT_EQ(WizardFileSizeText(4000), "File size: 4000 bytes");
    struct Case {
        int64_t w, h, bytes;
        const char* text;
    } cases[] = {
        {100, 100, 4000, "Compression ratio: 7.5 to 1"},
        {100, 100, 30000, "Compression ratio: 1.0 to 1"},
        {100, 100, 7000, "Compression ratio: 4.2 to 1"},
        {6000, 4000, 1000, "Compression ratio: 72000.0 to 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WizardRatioText(c.w, c.h, c.bytes), c.text);
}

// A Scale of 10 must yield more bytes than 255. The decoded preview keeps the 48 × 32 size.
TEST(JpegWizard, TestEncodesWithTheSettingsAndShowsTheDecode) {
    Bitmap picture(48, 32, 24);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            uint8_t* p = picture.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x * 5);
            p[1] = uint8_t(y * 8);
            p[2] = uint8_t((x ^ y) * 4);
        }
    TJpegSettings fine;
    fine.Scale = 10;
    TJpegSettings coarse = fine;
    coarse.Scale = 255;
    const JpegWizardPreview a = JpegWizardTest(picture, fine, 0);
    const JpegWizardPreview b = JpegWizardTest(picture, coarse, 0);
    EXPECT_GT(a.data.size(), b.data.size());
    EXPECT_EQ(a.decoded.Width(), 48);
    EXPECT_EQ(a.decoded.Height(), 32);
    // Smoothing beyond libjpeg's 0..100 is clamped, never corrupt output.
    TJpegSettings smooth = fine;
    const JpegWizardPreview s = JpegWizardTest(picture, smooth, 255);
    TJPEGImage check;
    EXPECT_NO_THROW(check.LoadFromMemory(s.data.data(), s.data.size()));
    // The decoder must also report no warnings.
    EXPECT_EQ(check.WarningCount(), 0);
    TJpegSettings progressive = fine;
    // Progressive output must decode as progressive.
    progressive.Progressive = true;
    TJPEGImage p;
    const JpegWizardPreview pp = JpegWizardTest(picture, progressive, 0);
    p.LoadFromMemory(pp.data.data(), pp.data.size());
    EXPECT_TRUE(p.IsProgressive());
}

} // namespace
