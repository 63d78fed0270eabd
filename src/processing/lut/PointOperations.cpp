/*
 * Each entry fills maps through the ChannelMaps builders, then makes one pass with a LutFilters
 * routine: per-channel byte tables (ColorFilter, NegColorFilter), an HLS lightness or saturation
 * pass, or a fixed transform that needs no maps. The caller owns the maps and passes them in; maps
 * an entry neither builds nor resets are used as the caller left them. Zero, Map Zero and Map
 * Center measure the bitmap with DoCalcHistogram before building, and Zero and Map Center return
 * the shifts they chose.
 */
#include "PointOperations.h"

#include "LutFilters.h"

namespace lumara {

namespace {

// Calls one builder three times, each with its channel's own value and index.
void BuildPerChannel(ChannelMaps& maps, void (*build)(ChannelMaps&, int, int), int red, int green,
                     int blue) {
    build(maps, red, ChannelRed);
    build(maps, green, ChannelGreen);
    build(maps, blue, ChannelBlue);
}

// kAllChannels matches every channel; any other value matches only the equal index, so an
// out-of-range selection matches none.
bool IsSelected(int channel, int selection) {
    return selection == kAllChannels || selection == channel;
}

} // namespace

void ApplyGamma(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue) {
    BuildPerChannel(maps, SetGammaLUT, red, green, blue);
    ColorFilter(bitmap, maps);
}

// NegColorFilter makes entry i equal to 255 - map[255 - i], so the gamma curve works on the
// inverted levels.
void ApplyGammaSupress(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue) {
    BuildPerChannel(maps, SetGammaLUT, red, green, blue);
    NegColorFilter(bitmap, maps);
}

void ApplyGammaSaturation(Bitmap& bitmap, ChannelMaps& maps, int gamma) {
    // SaturationFilter looks each saturation level up through GreenMap and then BlueMap, so green
    // gets the full 0..255 stretch and the gamma goes into blue.
    SetStretchLUT(maps, 0, 255, ChannelGreen);
    SetGammaLUT(maps, gamma, ChannelBlue);
    SaturationFilter(bitmap, maps);
}

void ApplyBrightness(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue) {
    BuildPerChannel(maps, SetBrightLUT, red, green, blue);
    ColorFilter(bitmap, maps);
}

void ApplyShift(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue) {
    BuildPerChannel(maps, SetShiftLUT, red, green, blue);
    ColorFilter(bitmap, maps);
}

void ApplyContrast(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue) {
    BuildPerChannel(maps, SetContrastLUT, red, green, blue);
    ColorFilter(bitmap, maps);
}

std::array<int, 3> ApplyZero(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist) {
    DoCalcHistogram(bitmap, hist, true, false);
    const std::array<int, 3> shifts = ZeroStartShifts(hist);
    // ApplyShift builds the maps from exactly these values, so the returned shifts match what was
    // applied.
    ApplyShift(bitmap, maps, shifts[0], shifts[1], shifts[2]);
    return shifts;
}

void ApplySupress(Bitmap& bitmap, ChannelMaps& maps, int low, int high) {
    for (int ch = 0; ch < 3; ++ch)
        SetSupressLUT(maps, low, high, ch);
    ColorFilter(bitmap, maps);
}

void ApplyEnhance(Bitmap& bitmap, ChannelMaps& maps, int low, int high) {
    for (int ch = 0; ch < 3; ++ch)
        SetStretchLUT(maps, low, high, ch);
    ColorFilter(bitmap, maps);
}

void ApplyLighting(Bitmap& bitmap, ChannelMaps& maps, int low, int high) {
    // LuminanceFilter reads only GreenMap, mapping each pixel's lightness level through it, so
    // only green is built.
    SetStretchLUT(maps, low, high, ChannelGreen);
    LuminanceFilter(bitmap, maps);
}

void ApplySaturation(Bitmap& bitmap, ChannelMaps& maps, int low, int high) {
    // The saturation command starts from clean maps before it measures.
    ResetMaps(maps);
    SetStretchLUT(maps, low, high, ChannelGreen);
    SetGammaLUT(maps, 100, ChannelBlue);
    SaturationFilter(bitmap, maps);
}

void ApplyShadows(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue) {
    // Each channel's value becomes the low end of its stretch while 255 stays the high end;
    // Highlights mirrors this with 0 as the low end.
    SetStretchLUT(maps, red, 255, ChannelRed);
    SetStretchLUT(maps, green, 255, ChannelGreen);
    SetStretchLUT(maps, blue, 255, ChannelBlue);
    ColorFilter(bitmap, maps);
}

void ApplyHighlights(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue) {
    SetStretchLUT(maps, 0, red, ChannelRed);
    SetStretchLUT(maps, 0, green, ChannelGreen);
    SetStretchLUT(maps, 0, blue, ChannelBlue);
    ColorFilter(bitmap, maps);
}

void ApplyUnWash(Bitmap& bitmap) {
    // This transform needs no maps: each channel level becomes i*i/255, so 128 becomes 64.
    MultiplyRGB(bitmap);
}

void ApplyUnCook(Bitmap& bitmap) {
    UnWashMore(bitmap);
}

void ApplyAttenuate(Bitmap& bitmap) {
    // Lightness is squared in the HLS model as L*L/3600, keeping hue and saturation, so L 1800
    // becomes 900.
    MultiplyLuminance(bitmap);
}

void ApplyParametricEq(Bitmap& bitmap, ChannelMaps& maps, int centre, int band, int gain,
                       int channel) {
    // Red is first built with gain 0, so an unselected red keeps that map while each selected
    // channel gets the real gain.
    SetEqLUT(maps, centre, band, ChannelRed, 0);
    for (int ch = 0; ch < 3; ++ch)
        if (IsSelected(ch, channel)) SetEqLUT(maps, centre, band, ch, gain);
    ColorFilter(bitmap, maps);
}

void ApplyLimit(Bitmap& bitmap, ChannelMaps& maps, int shadows, int median, int highlight,
                int channel) {
    // Both ramps go into one set of maps and one pass, so every level is
    // remapped once: passing the image through the low ramp a second time
    // would move the black point above the one chosen.
    ResetMaps(maps);
    // The differences are taken in 64 bits so that extreme int arguments cannot overflow. Shadows
    // 10 with median 12 gives 2, which is not above 3, so no low ramp is built.
    const bool lowRamp = int64_t{median} - shadows > 3;
    const bool highRamp = int64_t{highlight} - median > 3;
    for (int ch = 0; ch < 3; ++ch) {
        if (!IsSelected(ch, channel)) continue;
        if (lowRamp) SetLoRemap(maps, shadows, median, ch);
        if (highRamp) SetHiRemap(maps, highlight, median, ch);
    }
    // When neither ramp applies, the bitmap is left untouched, although the maps were still reset.
    if (lowRamp || highRamp) ColorFilter(bitmap, maps);
}

void ApplyMapZero(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist) {
    DoCalcHistogram(bitmap, hist, false, false);
    ResetMaps(maps);
    SetZeroMaps(maps, hist);
    ColorFilter(bitmap, maps);
}

std::array<int, 3> ApplyCenter(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist) {
    // CenterShifts returns shifts of 0 or more, capped so that each channel's top level lands at
    // 255 or below.
    DoCalcHistogram(bitmap, hist, true, false);
    const std::array<int, 3> shifts = CenterShifts(hist);
    ApplyShift(bitmap, maps, shifts[0], shifts[1], shifts[2]);
    return shifts;
}

void ApplyNegative(Bitmap& bitmap) {
    InvertBitmap(bitmap);
}

} // namespace lumara
