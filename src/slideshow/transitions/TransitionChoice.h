#pragma once
// Choosing the effect a slide is drawn with: the user's selection, the random
// categories, the older album codes, and the adaptation of the chosen record
// to the effects-speed setting and the picture's size.

#include "TransitionTable.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace lumara {

// A uniform number in [0, 1); each draw calls it once.
using UniformRandom = std::function<double()>;
// rand(n): an integer 0..n-1 from one draw (0 for n < 1).
int RandomBelow(const UniformRandom& random, int n);

// The effect selection value ("selFX01"): 256 bytes, the selected entry
// indexes in ascending order, then their count in byte 255. A value of any
// other length reads as an empty selection.
std::vector<int> DecodeEffectSelection(std::span<const uint8_t> value);
// Indexes outside 0..173 are left out; the rest are sorted, without repeats.
std::vector<uint8_t> EncodeEffectSelection(std::vector<int> indexes);

class SettingsStore;

// The selection as stored ("selFX01"; none when the value is missing).
std::vector<int> ReadEffectSelection(const SettingsStore& store);
void WriteEffectSelection(SettingsStore& store, const std::vector<int>& indexes);
// The selection dialog's caption: "Select from 173 Transitions Effects".
std::string EffectSelectionCaption();

// Entry of a list-show slide: a random member of the selection, or "Randomize
// ALL" when the selection is empty.
int ChooseListEntry(const std::vector<int>& selection, const UniformRandom& random);
// Entry of an album slide: its effect value E, or when E is 0 the entry of
// the older code X. E outside 0..173 means "None".
int ChooseScriptEntry(long long effect, long long oldCode, const UniformRandom& random);
// The entry an older transition code stands for (0 for unknown codes).
int EntryForOldCode(long long code, const UniformRandom& random);

// A category record (kinds 100..105) replaced by a concrete effect; others
// are returned unchanged. "Randomize ALL" never gives previousKind.
TransitionRecord ResolveCategory(const TransitionRecord& chosen, int previousKind,
                                 const UniformRandom& random);

// Sets Pace, StepDelay and Grain (and for some kinds Kind and Variant) for the
// speed (0 "Faster", 1 "Normal", 2 "Slower", 3 "Slowest"; others held to
// that range) and the picture; screenWidth sizes the strip of the scrolled-over wipe.
TransitionRecord AdaptTransition(TransitionRecord record, int speed, int width, int height,
                                 int screenWidth);

// Pictures narrower or lower than this are drawn without an effect.
inline constexpr int kMinEffectSize = 65;

// Everything a picture slide needs: resolve the category, adapt, remember the
// adapted kind in previousKind, then apply the size rule.
TransitionRecord PrepareTransition(int entry, int& previousKind, int speed, int width, int height,
                                   int screenWidth, const UniformRandom& random);

} // namespace lumara
