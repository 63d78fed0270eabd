#pragma once
// The tone commands of the Colors menu that are point operations, each as one
// plain entry that the menu command, the batch interpreter and the filter
// dialog's preview all call with the same values; the operation table
// (processing/operations) declares them once.
//
// An entry is the command's work only: it builds the maps it needs (including
// any reset of the maps the command performs) and makes one pass over the
// bitmap. Backup, promotion to 24 bits, dialogs, busy status, refresh and
// recording are the caller's. Entries that measure the image first (Zero, Map
// Zero, Map Center) fill the histograms themselves; the starting values of the
// dialogs come from EnhanceStartLevels and ZeroStartShifts (Histograms.h).

#include "ChannelMaps.h"
#include "Histograms.h"

#include <array>

namespace lumara {

class Bitmap;

// Channel selection of the per-channel commands: 0, 1, 2 or all three.
constexpr int kAllChannels = -1;

void ApplyGamma(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue);
void ApplyGammaSupress(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue);
void ApplyGammaSaturation(Bitmap& bitmap, ChannelMaps& maps, int gamma);
void ApplyBrightness(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue);
void ApplyShift(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue);
void ApplyContrast(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue);
// Shifts each channel down by its first level counting more than 48 pixels;
// returns the shifts used.
std::array<int, 3> ApplyZero(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist);
void ApplySupress(Bitmap& bitmap, ChannelMaps& maps, int low, int high);
void ApplyEnhance(Bitmap& bitmap, ChannelMaps& maps, int low, int high);
void ApplyLighting(Bitmap& bitmap, ChannelMaps& maps, int low, int high);
void ApplySaturation(Bitmap& bitmap, ChannelMaps& maps, int low, int high);
void ApplyShadows(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue);
void ApplyHighlights(Bitmap& bitmap, ChannelMaps& maps, int red, int green, int blue);
void ApplyUnWash(Bitmap& bitmap);
void ApplyUnCook(Bitmap& bitmap);
void ApplyAttenuate(Bitmap& bitmap);
// channel 0..2 or kAllChannels; the maps are reset first.
void ApplyParametricEq(Bitmap& bitmap, ChannelMaps& maps, int centre, int band, int gain,
                       int channel);
// Levels from shadows to median are spread over 0..median and levels from
// median to highlight over median..255, for one channel or all three, in one
// pass; a ramp whose ends are 3 or fewer levels apart is left out.
void ApplyLimit(Bitmap& bitmap, ChannelMaps& maps, int shadows, int median, int highlight,
                int channel);
void ApplyMapZero(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist);
// Aligns the histogram peaks of the channels; returns the shifts used.
std::array<int, 3> ApplyCenter(Bitmap& bitmap, ChannelMaps& maps, Histograms& hist);
void ApplyNegative(Bitmap& bitmap);

} // namespace lumara
