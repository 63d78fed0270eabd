/*
 * Automatic colour corrections on true-colour bitmaps whose pixels are stored as blue, green, red
 * bytes. Each Apply entry point measures the bitmap into hist, derives levels or target spreads,
 * fills lookup tables in maps and runs a per-row filter, then returns the values it chose. maps is
 * shared state: most entry points reset it first, and some leave particular tables behind for the
 * caller, such as only the blue map after NormalizeRgb and ApplyOptimize. Each measuring step
 * overwrites hist.
 */
#include "AutoCorrections.h"

#include "processing/lut/Hls.h"
#include "processing/lut/LutFilters.h"
#include "processing/lut/ParallelRows.h"
#include "processing/lut/PointOperations.h"
#include "processing/lut/TrueColour.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumara {

// A linear remap that moves the measured mean and deviation onto the target. For example, measured
// 100/20 with target 128/40 sends 120 to 128+40*20/20 = 168 and 1 to -70, which is then held at 0.
// A flat spread returns nullopt rather than divide by its deviation. Entry 0 keeps its
// value-initialised 0, so black stays black.
std::optional<LevelMap> NormalizeMap(const LevelSpread& measured, int mean, int deviation) {
    if (measured.flat) return std::nullopt;
    LevelMap t{};
    for (int i = 1; i < 256; ++i) {
        const double v = mean + deviation * (i - measured.mean) / measured.deviation;
        // Clamped to 0..255 before the narrowing cast.
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return t;
}

void DoNormalize(Bitmap& bitmap, ChannelMaps& maps, const HistogramStats& stats, int channel,
                 int mean, int deviation) {
    RequireTrueColour(bitmap, "DoNormalize");
    ResetMaps(maps);
    // Channels 0 to 2 get their own map; any other channel puts its map in GreenMap and uses the
    // lightness or the saturation filter.
    const bool colour = channel >= 0 && channel <= 2;
    const std::optional<LevelMap> map =
        NormalizeMap(ChannelSpread(stats, channel), mean, deviation);
    // A flat channel leaves maps reset and the bitmap untouched.
    if (!map) return;
    (colour ? maps.Map(channel) : maps.GreenMap) = *map;
    if (colour)
        ColorFilter(bitmap, maps);
    else if (channel == StatLightness)
        LuminanceFilter(bitmap, maps);
    else
        SaturationFilter(bitmap, maps);
}

void NormalizeRgb(Bitmap& bitmap, ChannelMaps& maps, const HistogramStats& stats, int mean,
                  int deviation) {
    RequireTrueColour(bitmap, "NormalizeRgb");
    // Three remappings of one channel each, with the statistics measured
    // before the first: the channels do not meet, so one pass with all three
    // maps gives the same bytes.
    ChannelMaps all = maps;
    ResetMaps(all);
    bool any = false;
    for (int ch = 0; ch < 3; ++ch) {
        if (auto map = NormalizeMap(ChannelSpread(stats, ch), mean, deviation)) {
            all.Map(ch) = *map;
            any = true;
        }
    }
    // When all three channels are flat the bitmap is not touched.
    if (any) ColorFilter(bitmap, all);
    // The maps as three separate calls leave them: only blue's last map.
    ResetMaps(maps);
    maps.BlueMap = all.BlueMap;
}

LevelRange ApplyAutoContrast(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist) {
    DoCalcHistogram(bitmap, hist, false, false);
    const LevelRange levels = EnhanceStartLevels(hist, false);
    ApplyEnhance(bitmap, maps, levels.low, levels.high);
    return levels;
}

LevelRange ApplyAutoLighting(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist) {
    DoCalcHistogram(bitmap, hist, false, false);
    const LevelRange levels = EnhanceStartLevels(hist, false);
    ApplyLighting(bitmap, maps, levels.low, levels.high);
    return levels;
}

LevelRange ApplyAutoSaturate(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist) {
    // Unlike contrast and lighting, saturation starts from reset maps.
    ResetMaps(maps);
    DoCalcHistogram(bitmap, hist, true, true);
    const LevelRange levels = EnhanceStartLevels(hist, true);
    ApplySaturation(bitmap, maps, levels.low, levels.high);
    return levels;
}

WhitePoint WhiteMax(const Bitmap& bitmap) {
    RequireTrueColour(bitmap, "WhiteMax");
    WhitePoint white;
    if (bitmap.Empty()) return white;
    // 3599 is the top of the hue and saturation scale used here. A pixel is taken only when both
    // values are strictly below the best so far. For example, after hue 100 with saturation 50, a
    // pixel with hue 50 and saturation 80 is skipped.
    int bestHue = 3599, bestSat = 3599;
    HlsColor best;
    // The choice depends on the order: bottom row first, each from its right end.
    for (int y = bitmap.Height() - 1; y >= 0; --y) {
        const uint8_t* row = bitmap.ScanLine(y);
        for (int x = bitmap.Width() - 1; x >= 0; --x) {
            const uint8_t* p = row + 3 * static_cast<size_t>(x);
            // Bytes are stored blue, green, red, hence the reversed order.
            const HlsColor hls = hls_detail::RgbToHlsUnchecked(p[2], p[1], p[0]);
            if (hls.H < bestHue && hls.S < bestSat) {
                bestHue = hls.H;
                bestSat = hls.S;
                best = hls;
                white.found = true;
            }
        }
    }
    if (white.found) {
        const RgbColor c = HlsToRgb(best);
        // Guards against HlsToRgb components above 255.
        white.r = std::min(255, c.r);
        white.g = std::min(255, c.g);
        white.b = std::min(255, c.b);
    }
    return white;
}

void BalanceFilter(Bitmap& bitmap, const ChannelMaps& maps) {
    const int16_t* const wr = maps.WideRedMap.data();
    const int16_t* const wg = maps.WideGreenMap.data();
    const int16_t* const wb = maps.WideBlueMap.data();
    ForEachRow(bitmap, "BalanceFilter", [=](uint8_t* p, int width) {
        for (int x = 0; x < width; ++x, p += 3) {
            const int R = p[2], G = p[1], B = p[0];
            int e = wr[R], f = wg[G], h = wb[B];
            const int m = std::max(e, std::max(f, h));
            // Scales so that the largest of the three becomes 255; for example 200, 100, 50 become
            // 255, 127, 63.
            if (m > 0) {
                e = std::min(255, e * 255 / m);
                f = std::min(255, f * 255 / m);
                h = std::min(255, h * 255 / m);
            }
            // The wide maps hold no negative entries; a hand-built one is held to 0.
            e = std::max(0, e), f = std::max(0, f), h = std::max(0, h);
            const RgbColor c = HlsToRgb(hls_detail::RgbToHlsUnchecked(e, f, h));
            // A luma weight that is at most 254 because each term is divided on its own. Dark
            // pixels keep their own colour and bright ones take more of the balanced colour: y 0
            // leaves the pixel unchanged.
            const int y = std::min(255, 3 * R / 10 + 6 * G / 10 + B / 10);
            p[2] = static_cast<uint8_t>(std::min(255, (255 - y) * R / 255 + y * c.r / 255));
            p[1] = static_cast<uint8_t>(std::min(255, (255 - y) * G / 255 + y * c.g / 255));
            p[0] = static_cast<uint8_t>(std::min(255, (255 - y) * B / 255 + y * c.b / 255));
        }
    });
}

WhitePoint ApplyAutoBalance(Bitmap& bitmap, ChannelMaps& maps) {
    const WhitePoint white = WhiteMax(bitmap);
    // Each channel's distance from 255 of the chosen white sets that channel's wide map.
    SetBrightLUTex(maps, 255 - white.r, ChannelRed);
    SetBrightLUTex(maps, 255 - white.g, ChannelGreen);
    SetBrightLUTex(maps, 255 - white.b, ChannelBlue);
    BalanceFilter(bitmap, maps);
    return white;
}

void BalanceGammaFilter(Bitmap& bitmap, const ChannelMaps& maps) {
    RequireTrueColour(bitmap, "BalanceGammaFilter");
    if (bitmap.Empty()) return;
    // Every result depends only on the pixel's luma weight y (0..254) and the
    // component: one table of both, built once.
    std::vector<uint8_t> blend(256 * 256);
    // 65536 entries. Each entry blends the component c with its gamma-mapped value GreenMap[c],
    // weighted by y: y 0 gives the full gamma map and y 255 gives c unchanged, so darker pixels
    // are corrected more.
    for (int y = 0; y < 256; ++y)
        for (int c = 0; c < 256; ++c)
            blend[static_cast<size_t>(y * 256 + c)] = static_cast<uint8_t>(
                std::min(255, (y * c + maps.GreenMap[static_cast<size_t>(c)] * (255 - y)) / 255));
    const uint8_t* const table = blend.data();
    ForEachRow(bitmap, "BalanceGammaFilter", [table](uint8_t* p, int width) {
        for (int x = 0; x < width; ++x, p += 3) {
            // At most 254, so the row always lies inside the table.
            const int y = 3 * p[2] / 10 + 6 * p[1] / 10 + p[0] / 10;
            const uint8_t* row = table + y * 256;
            p[0] = row[p[0]];
            p[1] = row[p[1]];
            p[2] = row[p[2]];
        }
    });
}

int AutoGammaValue(const Histograms& hist) {
    const HistogramStats& st = hist.Stats;
    const LevelSpread s = SpreadOf(st.BrightSum, st.BrightSumSq, st.N);
    // With no pixels, or a mean of 0, the function returns 100, the gamma that changes nothing.
    if (st.N < 1 || s.mean <= 0) return 100;
    int k = 0;
    // k grows while mean plus and minus (2k + deviation) stays inside 1..255. For example, mean
    // 128 and deviation 40 stop at k = 44, giving a target of 172.
    while (s.mean + 2 * k + s.deviation < 255 && s.mean - (2 * k + s.deviation) > 1)
        ++k;
    const double target = s.mean + k;
    // The curve value is 255*(mean/255)^(100/g). The first g within 2 of the target is returned,
    // clamped to 100..500, so a match below 100 returns 100; if nothing matches, the result is
    // also 100.
    for (int g = 25; g <= 500; ++g) {
        const double y = 255.0 * std::exp(std::log(s.mean / 255.0) / (g / 100.0));
        if (std::fabs(y - target) < 2) return std::clamp(g, 100, 500);
    }
    return 100;
}

int ApplyAutoGamma(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist) {
    ResetMaps(maps);
    DoCalcMidtones(bitmap, hist);
    const int gamma = AutoGammaValue(hist);
    SetGammaLUT(maps, gamma, ChannelGreen);
    // Gamma 100 is the identity map, and the blend with it changes nothing.
    if (gamma != 100) BalanceGammaFilter(bitmap, maps);
    return gamma;
}

std::array<int, 2> ApplyNormalize(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist) {
    ResetMaps(maps);
    // The saturation counts would only be thrown away: Normalize reads the
    // channel sums alone.
    DoCalcHistogram(bitmap, hist, false, true);
    // A single target taken from the brightest statistic is applied to all three colour channels.
    const std::array<int, 2> target = RoundedSpread(hist.Stats, StatBrightest);
    NormalizeRgb(bitmap, maps, hist.Stats, target[0], target[1]);
    return target;
}

void ApplyEqualize(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist) {
    ResetMaps(maps);
    DoCalcHistogram(bitmap, hist, false, true);
    NormalizeRgb(bitmap, maps, hist.Stats, 128, 127);
}

// Each step widens the deviation by 1, while c trails as half of the previous e, for as long as
// mean plus and minus (e + deviation + c) stays inside 1..255. For example, mean 128 and deviation
// 100 stop at c = 9, e = 19 and return {137, 119}. If the first check already fails, the result is
// {mean, deviation}.
std::array<int, 2> OptimizeTarget(const LevelSpread& m) {
    double c = 0, e = 0;
    for (;;) {
        const double f = e + m.deviation + c;
        if (!(m.mean + f < 255 && m.mean - f > 1)) break;
        c = e * 0.5;
        e += 1;
    }
    return {RoundHalfEven(m.mean + c), RoundHalfEven(m.deviation + e)};
}

std::array<int, 2> ApplyOptimize(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist) {
    RequireTrueColour(bitmap, "ApplyOptimize");
    ResetMaps(maps);
    DoCalcHistogram(bitmap, hist, false, true);
    ChannelMaps all = maps;
    std::array<int, 2> target{};
    bool any = false;
    for (int ch = 0; ch < 3; ++ch) {
        const LevelSpread measured = ChannelSpread(hist.Stats, ch);
        // target is overwritten on each pass, so the returned value is channel 2's.
        target = OptimizeTarget(measured);
        if (auto map = NormalizeMap(measured, target[0], target[1])) {
            all.Map(ch) = *map;
            any = true;
        }
    }
    // One pass with the three channels' maps: they never meet.
    if (any) ColorFilter(bitmap, all);
    ResetMaps(maps);
    maps.BlueMap = all.BlueMap;
    return target;
}

void ApplyMapEqualize(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist, int mean,
                      int deviation) {
    ResetMaps(maps);
    DoCalcHistogram(bitmap, hist, false, true);
    NormalizeRgb(bitmap, maps, hist.Stats, mean, deviation);
}

bool ApplyMapChannel(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist, int channel,
                     int meanOffset, int deviationOffset) {
    ResetMaps(maps);
    // Saturation counts are gathered only when the saturation channel is the one asked for.
    DoCalcHistogram(bitmap, hist, channel == StatSaturation, true);
    const std::array<int, 2> measured = RoundedSpread(hist.Stats, channel);
    const int mean = measured[0] + meanOffset;
    const int deviation = measured[1] + deviationOffset;
    // A target outside 2..254 leaves the bitmap untouched and maps reset; false tells the caller.
    if (mean <= 1 || mean >= 255 || deviation <= 1 || deviation >= 255) return false;
    DoNormalize(bitmap, maps, hist.Stats, channel, mean, deviation);
    return true;
}

void ApplyWhiteBalance(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue) {
    ApplyBrightness(bitmap, maps, red, green, blue);
}

std::array<int, 3> BalanceBrightness(uint32_t base, int slider) {
    // base is packed as 0xRRGGBB. For example, 0xFF8000 with slider 0 gives 0, 63, 127: the
    // further a component is from 255, the larger its offset.
    const int components[3] = {int(base >> 16 & 0xFF), int(base >> 8 & 0xFF), int(base & 0xFF)};
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[static_cast<size_t>(i)] = (slider + 127) * (255 - components[i]) / 255;
    return out;
}

// The further a pixel is from white, the more its saturation is raised (scaled by saturation/128)
// and the more all three components are lowered by its smallest component (scaled by
// darkening/255).
void DoDefog(Bitmap& bitmap, int darkening, int saturation) {
    const int k = darkening, g = saturation;
    ForEachRow(bitmap, "DoDefog", [k, g](uint8_t* p, int width) {
        for (int x = 0; x < width; ++x, p += 3) {
            const int R = p[2], G = p[1], B = p[0];
            // Squared distance from white, at most 195075.
            const int d = (255 - R) * (255 - R) + (255 - G) * (255 - G) + (255 - B) * (255 - B);
            if (d == 0) continue; // white: nothing to add or take away
            const HlsColor hls = hls_detail::RgbToHlsUnchecked(R, G, B);
            // The product stays within int, since 3599 * 195075 is below 2^31; the result is
            // capped at the top of the saturation scale.
            const int s = std::min(3599, hls.S * d / 195075 * g / 128 + hls.S);
            const RgbColor c = HlsToRgb(hls.H, hls.L, std::max(0, s));
            const int m = std::min(c.r, std::min(c.g, c.b));
            // Pure black has d 195075, so it loses its whole minimum component times
            // darkening/255.
            const int f = (m * d / 195075) * k / 255;
            p[2] = static_cast<uint8_t>(std::clamp(c.r - f, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(c.g - f, 0, 255));
            p[0] = static_cast<uint8_t>(std::clamp(c.b - f, 0, 255));
        }
    });
}

} // namespace lumara
