// The colour error of a reduced picture against its original: mean and 99th
// percentile of the RGB distance and of CIE76 delta E (sRGB, D65). Not a
// timing: `bench_colour_error ORIGINAL REDUCED` prints one line.

#include "codecs/imglib/ImgLib.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

using namespace lumara;

namespace {

// Converts a packed colour to CIE L*a*b*: it undoes the sRGB transfer curve, maps linear RGB to
// XYZ, and divides X and Z by the D65 white, so white (255,255,255) gives X, Y and Z of about 1
// and L of 100.
std::array<double, 3> Lab(uint32_t c) {
    auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const double r = linear(RedOf(c)), g = linear(GreenOf(c)), b = linear(BlueOf(c));
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    // Cube root above the small threshold and a straight line below it, so black gives f = 16/116
    // and therefore L = 0.
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// Nearest-rank percentile: k is p times the size, clamped to the last index, so 1000 values at
// 0.99 give k = 990. nth_element reorders v in place, and the caller's vector is left partly
// sorted.
double Percentile(std::vector<float>& v, double p) {
    const size_t k = std::min(v.size() - 1, size_t(p * double(v.size())));
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
    return v[k];
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage, 1 means the pictures are unreadable or differ in size, and 0
    // means the line was printed.
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_colour_error ORIGINAL REDUCED\n");
        return 2;
    }
    ImgInit();
    const HIMG a = ImgOpenSolo(argv[1], 0), b = ImgOpenSolo(argv[2], 0);
    // A failed open gives a null handle, which becomes a null bitmap here, so the one test below
    // covers both a failed read and a size mismatch.
    const Bitmap* pa = a ? ImgPixels(a) : nullptr;
    const Bitmap* pb = b ? ImgPixels(b) : nullptr;
    if (!pa || !pb || pa->Width() != pb->Width() || pa->Height() != pb->Height()) {
        std::fprintf(stderr, "bench_colour_error: cannot read both pictures at one size\n");
        return 1;
    }
    // Lab of each colour once: pictures repeat colours a lot.
    std::vector<float> rgb, de;
    const size_t n = size_t(pa->Width()) * size_t(pa->Height());
    rgb.reserve(n);
    de.reserve(n);
    std::unordered_map<uint32_t, std::array<float, 3>> labCache;
    auto lab = [&](uint32_t c) {
        // try_emplace adds an empty entry only for a colour not seen before, and added tells
        // whether its Lab still has to be computed.
        auto [it, added] = labCache.try_emplace(c);
        if (added) {
            const auto l = Lab(c);
            it->second = {float(l[0]), float(l[1]), float(l[2])};
        }
        return it->second;
    };
    double sumRgb = 0, sumDe = 0;
    for (int y = 0; y < pa->Height(); ++y)
        for (int x = 0; x < pa->Width(); ++x) {
            const uint32_t ca = pa->PixelColor(x, y), cb = pb->PixelColor(x, y);
            // The channel differences are doubles because they can be negative. d runs from 0 to
            // about 441.7, which is all three channels 255 apart.
            const double dr = RedOf(ca) - RedOf(cb), dg = GreenOf(ca) - GreenOf(cb),
                         db = BlueOf(ca) - BlueOf(cb);
            const float d = float(std::sqrt(dr * dr + dg * dg + db * db));
            const auto la = lab(ca), lb = lab(cb);
            const float e =
                std::sqrt((la[0] - lb[0]) * (la[0] - lb[0]) + (la[1] - lb[1]) * (la[1] - lb[1]) +
                          (la[2] - lb[2]) * (la[2] - lb[2]));
            rgb.push_back(d);
            de.push_back(e);
            sumRgb += d;
            sumDe += e;
        }
    // Both means divide by n, the pixel count, which is computed in size_t from width times
    // height.
    std::printf("rgb mean %.2f p99 %.2f   deltaE mean %.2f p99 %.2f\n", sumRgb / double(n),
                Percentile(rgb, 0.99), sumDe / double(n), Percentile(de, 0.99));
    ImgClose(a);
    ImgClose(b);
    return 0;
}
