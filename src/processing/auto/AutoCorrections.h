#pragma once
// The corrections that measure the image before they change it: the
// automatic Tune commands, the statistical remapping of the Map commands,
// the white balance and the fog remover. Each entry is the command's work
// only (measurement, maps, one pass over the pixels); frame, dialogs,
// recording and refresh are the caller's. All raise EInvalidGraphic for a
// bitmap that is not 24-bit and leave an empty one alone.
//
// Degenerate pictures are no error: a channel without spread (flat, or an
// empty picture) is left as it is wherever its deviation would divide.

#include "Statistics.h"
#include "processing/lut/ChannelMaps.h"
#include "processing/lut/Histograms.h"

#include <array>
#include <optional>

namespace lumara {

class Bitmap;

// The map that gives a channel mean `mean` and deviation `deviation`:
// t[i] = M + D (i - measured mean) / measured deviation for i = 1..255,
// clamped to 0..255 and truncated; t[0] = 0. Returns nullopt for a channel
// without spread.
std::optional<LevelMap> NormalizeMap(const LevelSpread& measured, int mean, int deviation);

// DoNormalize: remaps one channel (0, 1, 2, StatLightness, StatSaturation)
// to mean and deviation from the statistics in stats (measured before, on
// the whole image even when bitmap is a preview of part of it). The maps are
// reset first; the channel's own map, or GreenMap for lightness and
// saturation, is written. A channel without spread is left unchanged.
void DoNormalize(Bitmap& bitmap, ChannelMaps& maps, const HistogramStats& stats, int channel,
                 int mean, int deviation);

// DoNormalize for red, green and blue with the same target, in one pass.
void NormalizeRgb(Bitmap& bitmap, ChannelMaps& maps, const HistogramStats& stats, int mean,
                  int deviation);

// AutoContrast, AutoLighting, AutoSaturate: the Enhance starting levels of
// the picture (luma, or saturation for AutoSaturate) applied without a
// dialog; they return the levels used (FilterValue1, FilterValue2).
LevelRange ApplyAutoContrast(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist);
LevelRange ApplyAutoLighting(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist);
LevelRange ApplyAutoSaturate(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist);

// WhiteMax: scanning from the last row up and each row from the right,
// a pixel whose hue and saturation are both below the best so far (starting
// at 3599 each) becomes the best. found is false when no pixel qualifies
// (a picture of saturated reds); the white point is then white, which
// corrects nothing. Packed: r + 256 g + 65536 b.
struct WhitePoint {
    int r = 255;
    int g = 255;
    int b = 255;
    bool found = false;
    int Packed() const { return r + 256 * g + 65536 * b; }
};
WhitePoint WhiteMax(const Bitmap& bitmap);

// BalanceFilter: each pixel through the wide maps, its largest channel
// scaled to 255, blended with the pixel by its luma.
void BalanceFilter(Bitmap& bitmap, const ChannelMaps& maps);

// AutoBalance: WhiteMax, the wide maps at 255 minus each white-point
// component, BalanceFilter. Returns the white point used.
WhitePoint ApplyAutoBalance(Bitmap& bitmap, ChannelMaps& maps);

// BalanceGammaFilter: each component c becomes
// (y c + GreenMap[c] (255 - y)) div 255 with y = 3R div 10 + 6G div 10 + B div 10,
// one division, so the identity map changes nothing.
void BalanceGammaFilter(Bitmap& bitmap, const ChannelMaps& maps);

// The gamma AutoGamma picks from the mid-tone statistics in hist (after
// DoCalcMidtones): 100..500, and 100 when there are no mid-tones, no spread
// to search with, or no gamma in 25..500 reaches the target.
int AutoGammaValue(const Histograms& hist);

// AutoGamma: mid-tone statistics, the gamma above into GreenMap, the
// luma-weighted blend. Returns the gamma used.
int ApplyAutoGamma(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist);

// Normalize: every channel takes the rounded mean and deviation of the
// brightest channel; returns them (FilterValue1, FilterValue2).
std::array<int, 2> ApplyNormalize(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist);

// EQualize: every channel to mean 128 and deviation 127.
void ApplyEqualize(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist);

// Optimize's target for one channel: its spread widened step by step while
// mean +- (deviation + steps) stays within 1..255, the mean drifting up half a
// level a step from the second step on. Rounded (mean, deviation).
std::array<int, 2> OptimizeTarget(const LevelSpread& measured);

// Optimize: each channel to its own target; returns the blue channel's (the
// last written to FilterValue1, FilterValue2).
std::array<int, 2> ApplyOptimize(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist);

// MAP_EQ: measure, then red, green and blue to mean and deviation.
void ApplyMapEqualize(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist, int mean, int deviation);

// MAP_RED ... MAP_SAT: measure, then the channel to its own rounded mean and
// deviation plus the offsets, when both lie strictly between 1 and 255.
// Returns false when the line does nothing for that reason.
bool ApplyMapChannel(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist, int channel,
                     int meanOffset, int deviationOffset);

// WHITEBALANCE: SetBrightLUT for red, green and blue, ColorFilter.
void ApplyWhiteBalance(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue);

// Balance's Test: the brightness of each channel from the base colour
// (0x00RRGGBB) and the slider (-127..127): (s + 127) (255 - c) div 255, 0..254.
std::array<int, 3> BalanceBrightness(uint32_t baseColour, int slider);

// DoDefog: colours far from white gain saturation and lose their common grey
// part, by darkening 0..255 and saturation 0..255; white stays white.
void DoDefog(Bitmap& bitmap, int darkening, int saturation);

} // namespace lumara
