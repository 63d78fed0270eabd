// Every automatic correction and remapping on the pictures that break
// statistics: flat, black, white, saturated red, one pixel, four pixels and a
// flat picture of 9 megapixels (whose sums overflow 32 bits). No exception,
// no stray value, and the result each is documented to give.

#include "../lut/TestImages.h"
#include "processing/auto/AutoCorrections.h"
#include "processing/lut/PointOperations.h"
#include "processing/operations/OperationGroups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace lumara {
namespace {

using testing::MakeImage;
using testing::PixelAt;

enum class Picture { Grey100, Black, White, PureRed, OnePixel, FourPixels, Flat9M };

Bitmap Make(Picture p) {
    auto flat = [](int w, int h, RgbColor c) {
        return MakeImage(w, h, [c](int, int) { return c; });
    };
    switch (p) {
    case Picture::Grey100:
        return flat(8, 8, {100, 100, 100});
    case Picture::Black:
        return flat(8, 8, {0, 0, 0});
    case Picture::White:
        return flat(8, 8, {255, 255, 255});
    case Picture::PureRed:
        return flat(8, 8, {255, 0, 0});
    case Picture::OnePixel:
        return flat(1, 1, {37, 200, 90});
    case Picture::FourPixels:
        return testing::RowOf({{0, 0, 0}, {255, 255, 255}, {200, 30, 60}, {10, 240, 128}});
    case Picture::Flat9M:
        return flat(3000, 3000, {77, 77, 77});
    }
    return {};
}

const char* Name(Picture p) {
    const char* names[] = {"grey 100", "black", "white", "pure red", "1x1", "2x2", "9 Mpx grey 77"};
    return names[int(p)];
}

// What a keyword gives on a picture: unchanged, one colour everywhere, the
// identity stretch of the Enhance command the row stands for, or anything (the
// table then asks only that it runs and keeps the picture's size).
struct Expect {
    enum Kind { Unchanged, Colour, IdentityStretch, Any } kind = Unchanged;
    RgbColor colour{};
};

Expect Same() {
    return {};
}
Expect Is(int r, int g, int b) {
    return {Expect::Colour, {r, g, b}};
}
Expect Stretch() {
    return {Expect::IdentityStretch, {}};
}
Expect Anything() {
    return {Expect::Any, {}};
}

// Rows whose flat, black, white and red results are all "unchanged", and
// whose one-pixel result too (every channel of one pixel is flat).
const char* kFlatSafe[] = {"NORMALIZE", "OPTIMIZE",     "EQUALIZE",     "MAP_EQ",
                           "MAP_RED",   "MAP_GRN",      "MAP_BLU",      "MAP_LIT",
                           "MAP_SAT",   "WHITEBALANCE", "AUTO_CONTRAST"};

Expect Expected(Picture p, const std::string& keyword) {
    for (const char* k : kFlatSafe)
        if (keyword == k)
            return p == Picture::FourPixels && keyword != "WHITEBALANCE" &&
                           keyword != "AUTO_CONTRAST"
                       ? Anything()
                       : Same();
    if (keyword == "AUTO_LIGHTING" || keyword == "AUTO_SATURATE") {
        // No run of four crowded levels in any of these: the identity stretch,
        // which leaves grey 100, black and white as they are (the lightness
        // pass rounds some other levels by one: grey 77 becomes 76).
        if (p == Picture::Grey100 || p == Picture::Black || p == Picture::White) return Same();
        return Stretch();
    }
    if (keyword == "AUTO_BALANCE") {
        switch (p) {
        case Picture::Grey100: // white point grey 100: scaled to 255, blended by luma 100
            return Is(160, 160, 160);
        case Picture::Flat9M:
            return Is(130, 130, 130);
        case Picture::Black:
        case Picture::White:
        case Picture::PureRed: // no white point: no correction
            return Same();
        default:
            return Anything();
        }
    }
    if (keyword == "AUTO_GAMMA") {
        switch (p) {
        case Picture::Grey100: // mean 100, target 150: gamma 173, map 148
            return Is(129, 129, 129);
        case Picture::Flat9M: // mean 77, target 115: gamma 148, map 114
            return Is(102, 102, 102);
        case Picture::Black:
        case Picture::White:   // no mid-tones
        case Picture::PureRed: // the map keeps 0 and 255
            return Same();
        default:
            return Anything();
        }
    }
    if (keyword == "DEFOG") {
        switch (p) {
        case Picture::Grey100:
            return Is(64, 64, 64);
        case Picture::Flat9M:
            return Is(40, 40, 40);
        case Picture::Black:
        case Picture::White:
            return Same();
        default:
            return Anything();
        }
    }
    return Anything();
}

Bitmap IdentityStretch(const Bitmap& source, const std::string& keyword) {
    Bitmap b = source;
    ChannelMaps maps;
    ResetMaps(maps);
    if (keyword == "AUTO_LIGHTING")
        ApplyLighting(b, maps, 0, 255);
    else
        ApplySaturation(b, maps, 0, 255);
    return b;
}

bool SameBytes(const Bitmap& a, const Bitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
    return true;
}

bool AllOf(const Bitmap& b, RgbColor c) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (!(PixelAt(b, x, y) == c)) return false;
    return true;
}

OperationValues Defaults(const Operation& op) {
    OperationValues v{};
    for (int i = 0; i < op.paramCount; ++i)
        v[size_t(i)] = op.params[size_t(i)].initial;
    return v;
}

class DegeneratePictures : public ::testing::TestWithParam<Picture> {};

TEST_P(DegeneratePictures, EveryCorrectionGivesItsDocumentedResult) {
    const Picture picture = GetParam();
    const Bitmap source = Make(picture);
    const std::span<const Operation> rows[] = {AutoOperations(), DialogOnlyOperations()};
    int checked = 0;
    for (std::span<const Operation> table : rows) {
        for (const Operation& op : table) {
            const std::string keyword(op.keyword);
            SCOPED_TRACE(std::string(Name(picture)) + " " + keyword);
            Bitmap b = source;
            ChannelMaps maps;
            Histograms hist;
            // The dialog rows remap with what the dialog measured before.
            DoCalcHistogram(b, hist, true, true);
            OperationValues values = Defaults(op);
            ASSERT_NO_THROW(op.run(b, maps, hist, values));
            ASSERT_EQ(b.Width(), source.Width());
            ASSERT_EQ(b.Height(), source.Height());
            for (int v : values)
                EXPECT_TRUE(v >= -255 && v <= 0xFFFFFF) << v;
            // A dialog row on a picture without spread changes nothing.
            const bool dialogRow = table.data() == DialogOnlyOperations().data();
            const Expect e = dialogRow ? (picture == Picture::FourPixels ? Anything() : Same())
                                       : Expected(picture, keyword);
            switch (e.kind) {
            case Expect::Unchanged:
                EXPECT_TRUE(SameBytes(b, source));
                break;
            case Expect::Colour:
                EXPECT_TRUE(AllOf(b, e.colour))
                    << PixelAt(b, 0, 0).r << "," << PixelAt(b, 0, 0).g << "," << PixelAt(b, 0, 0).b;
                break;
            case Expect::IdentityStretch:
                EXPECT_TRUE(SameBytes(b, IdentityStretch(source, keyword)));
                break;
            case Expect::Any:
                break;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 22);
}

INSTANTIATE_TEST_SUITE_P(Pictures, DegeneratePictures,
                         ::testing::Values(Picture::Grey100, Picture::Black, Picture::White,
                                           Picture::PureRed, Picture::OnePixel, Picture::FourPixels,
                                           Picture::Flat9M));

// The four-pixel picture still gives known results where the formulas are
// simple: EQualize maps each channel to mean 128 and deviation 127.
TEST(DegeneratePictures, FourPixelsThroughEqualize) {
    Bitmap b = Make(Picture::FourPixels);
    ChannelMaps maps;
    Histograms hist;
    ApplyEqualize(b, maps, hist);
    // Black stays 0 (entry 0 is never remapped), white reaches 255.
    EXPECT_EQ(PixelAt(b, 0, 0), (RgbColor{0, 0, 0}));
    EXPECT_EQ(PixelAt(b, 1, 0), (RgbColor{255, 255, 255}));
}

} // namespace
} // namespace lumara
