#pragma once
// Means and spreads of the levels of a channel, from the sums that
// DoCalcHistogram gathers, and the mid-tone statistics of AutoGamma.

#include "processing/lut/Histograms.h"

#include <array>

namespace lumara {

class Bitmap;

// Which statistics a remapping reads: a colour channel (0, 1, 2), the
// lightness (luma sums), the saturation, or the brightest channel's sums.
enum StatChannel : int {
    StatRed = 0,
    StatGreen = 1,
    StatBlue = 2,
    StatLightness = -1,
    StatSaturation = -2,
    StatBrightest = -3,
};

// Mean and population deviation of a channel. flat: the channel has no
// spread (every counted pixel at one level, or nothing counted), so nothing
// can be scaled by its deviation.
struct LevelSpread {
    double mean = 0;
    double deviation = 0;
    bool flat = true;
};

// From the sum S, the sum of squares Q and the count N: mean S / N and
// deviation sqrt((Q - S^2 / N) / N). The sums are whole numbers; the
// numerator N Q - S^2 is formed exactly in integers, so a flat channel has a
// deviation of exactly 0 at any size (never a rounding residue or a negative
// variance).
LevelSpread SpreadOf(long double sum, long double sumSq, long double count);
LevelSpread ChannelSpread(const HistogramStats& stats, int channel);

// The measured mean and deviation rounded to whole levels (halves to even),
// as the Map dialogs and batch lines start from them.
std::array<int, 2> RoundedSpread(const HistogramStats& stats, int channel);

// AutoGamma's measurement: clears the luma histogram, HistMax, the luma sums
// and N, counts every pixel's luma Y = (30R + 60G + 10B) div 100, and sums
// Y and Y^2 over the pixels with 15 < Y < 241 only (N counts those);
// BrightSum and BrightSumSq become these sums. The other arrays are left as
// they were. Raises EInvalidGraphic for a bitmap that is not 24-bit.
void DoCalcMidtones(const Bitmap& bitmap, Histograms& hist);

} // namespace lumara
