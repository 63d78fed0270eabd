#include "ColourTune.h"

#include "processing/lut/Hls.h"
#include "processing/lut/ParallelRows.h"
#include "processing/lut/TrueColour.h"

#include <algorithm>
#include <vector>

namespace lumara {

namespace {

template <class RowFn> void EachRow(Bitmap& picture, int y0, int y1, RowFn rowFn) {
    const int width = picture.Width();
    ParallelRows(y1 - y0, int64_t{width} * (y1 - y0), [&](int a, int b) {
        for (int y = y0 + a; y < y0 + b; ++y)
            rowFn(picture.ScanLine(y), width);
    });
}

} // namespace

int HlsSaturationShift(int value) {
    return value * 3600 / 999;
}

void ColorTuneHLS(Bitmap& picture, int dh, int dl, int ds) {
    RequireTrueColour(picture, "ColorTuneHLS");
    if (picture.Empty()) return;
    using namespace hls_detail;
    // Lightness and saturation depend only on the largest and smallest
    // component, so the shifted pair's mix (m1 | m2 << 16) is looked up per
    // pair; only the hue is worked out per pixel.
    std::vector<uint32_t> mixes(256 * 256, 0);
    for (int mx = 0; mx < 256; ++mx)
        for (int mn = 0; mn <= mx; ++mn) {
            const HlsColor hls = LightnessAndSaturation(mx, mn);
            const HlsMix mix =
                MixOf(std::clamp(hls.L + dl, 0, 3600), std::clamp(hls.S + ds, 0, 3600));
            mixes[size_t(mx * 256 + mn)] = mix.m1 | mix.m2 << 16;
        }
    const uint32_t* const table = mixes.data();
    const uint32_t* const ramps = HueRamps().data();
    EachRow(picture, 0, picture.Height(), [=](uint8_t* p, int width) {
        for (int x = 0; x < width; ++x, p += 3) {
            const int b = p[0], g = p[1], r = p[2];
            const int mx = std::max(r, std::max(g, b));
            const int mn = std::min(r, std::min(g, b));
            int h = HueOf(r, g, b, mx, mn) + dh;
            h = h < 0 ? h + 3600 : h;
            h = h > 3600 ? h - 3600 : h;
            // dh is a dialog or batch value (-999..999), but a caller with a
            // larger one must still read inside the ramp table.
            h = std::clamp(h, 0, 3600);
            const uint32_t entry = table[mx * 256 + mn];
            const RgbColor c = ComponentsOf(h, HlsMix{entry & 0xFFFF, entry >> 16}, ramps);
            p[0] = uint8_t(c.b);
            p[1] = uint8_t(c.g);
            p[2] = uint8_t(c.r);
        }
    });
}

void ApplyRedEye(Bitmap& picture, const TRect& area) {
    RequireTrueColour(picture, "RedEye");
    if (picture.Empty()) return;
    // A selection kept from before a rotation or a fitted resize can reach
    // past the picture: only the part on it is changed.
    const TRect r = ClipRect(area, picture.Width(), picture.Height());
    if (r.Width() <= 0 || r.Height() <= 0) return;
    for (int y = r.Top; y < r.Bottom; ++y) {
        uint8_t* p = picture.ScanLine(y) + size_t(r.Left) * 3;
        for (int x = r.Left; x < r.Right; ++x, p += 3) {
            const int b = p[0], g = p[1], red = p[2];
            if (red > g + 8 && red > b + 8) p[2] = uint8_t(std::max(g, b));
        }
    }
}

void DoGray(Bitmap& picture) {
    if (picture.Empty()) return;
    if (picture.Depth() != 24) {
        picture.SetDepth(24);
        picture.handleType = HandleType::DIB;
    }
    EachRow(picture, 0, picture.Height(), [](uint8_t* p, int width) {
        for (int x = 0; x < width; ++x, p += 3) {
            const auto g = uint8_t(p[2] * 3 / 10 + p[1] * 6 / 10 + p[0] / 10);
            p[0] = p[1] = p[2] = g;
        }
    });
}

} // namespace lumara
