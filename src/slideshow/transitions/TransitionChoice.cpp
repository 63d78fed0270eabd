/*
 * Picks and prepares the transition effect of each slide. An entry index comes either from the
 * stored selection (ChooseListEntry) or from an album's effect value or older code
 * (ChooseScriptEntry, EntryForOldCode). PrepareTransition looks the entry up and resolves a random
 * category into a concrete kind through ResolveCategory. It then tunes Pace, StepDelay and Grain
 * in AdaptTransition and stores the kind in the caller's previousKind, so the next "Randomize ALL"
 * draw can steer away from it. Every random choice goes through RandomBelow, so a scripted
 * UniformRandom makes the choices reproducible. The selection persists as a fixed 256-byte binary
 * value.
 */
#include "TransitionChoice.h"

#include "app/settings/SettingsStore.h"

#include <algorithm>
#include <cmath>

namespace lumara {

// An empty function counts as a draw of 0. For example, r = 0.73 and n = 4 give floor(2.92) = 2.
int RandomBelow(const UniformRandom& random, int n) {
    // This returns before calling random, so n < 1 consumes no draw.
    if (n < 1) return 0;
    const double r = random ? random() : 0.0;
    // A source that strays outside [0, 1) must not choose outside 0..n-1.
    const int v = int(std::floor(r * n));
    return std::clamp(v, 0, n - 1);
}

std::vector<int> DecodeEffectSelection(std::span<const uint8_t> value) {
    std::vector<int> selection;
    if (value.size() != 256) return selection;
    const int count = std::min<int>(value[255], 255);
    for (int i = 0; i < count; ++i)
        selection.push_back(value[size_t(i)]);
    return selection;
}

// indexes is taken by value so it can be filtered in place. For example, {5, 3, 5, -1} becomes {3,
// 5}: byte 0 = 3, byte 1 = 5, the rest 0, and byte 255 = 2.
std::vector<uint8_t> EncodeEffectSelection(std::vector<int> indexes) {
    std::erase_if(indexes, [](int i) { return i < 0 || i >= kTransitionCount; });
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::vector<uint8_t> value(256, 0);
    for (size_t i = 0; i < indexes.size(); ++i)
        value[i] = uint8_t(indexes[i]);
    value[255] = uint8_t(indexes.size());
    return value;
}

// A missing value and a wrongly sized value both give an empty selection.
std::vector<int> ReadEffectSelection(const SettingsStore& store) {
    const auto value = store.ReadBinary(kEffectSelectionValue);
    return value ? DecodeEffectSelection(*value) : std::vector<int>{};
}

void WriteEffectSelection(SettingsStore& store, const std::vector<int>& indexes) {
    store.WriteBinary(kEffectSelectionValue, EncodeEffectSelection(indexes));
}

// Every name but one is counted.
std::string EffectSelectionCaption() {
    return "Select from " + std::to_string(TransitionNames().size() - 1) + " Transitions Effects";
}

// An empty selection gives entry 1 without a draw. Otherwise one draw picks a member uniformly.
int ChooseListEntry(const std::vector<int>& selection, const UniformRandom& random) {
    if (selection.empty()) return 1; // "Randomize ALL"
    const int pick = RandomBelow(random, int(selection.size()));
    // Bytes of a stored selection can name entries past the catalogue.
    return TransitionEntryIndex(selection[size_t(pick)]);
}

int EntryForOldCode(long long code, const UniformRandom& random) {
    // a or b: a when a uniform 0..99 is at most 50.
    auto either = [&](int a, int b) { return RandomBelow(random, 100) <= 50 ? a : b; };
    switch (code) {
    case 1:
        return either(23, 15);
    case 2:
        return either(22, 14);
    case 3:
        return either(21, 13);
    case 4:
        return either(20, 12);
    case 5:
        return 40 + RandomBelow(random, 4);
    case 6:
        return 44 + RandomBelow(random, 4);
    case 7:
        return 48 + RandomBelow(random, 4);
    case 8:
        return 52 + RandomBelow(random, 4);
    case 9:
        return 172;
    case 10:
        return 173;
    case 11:
        return 27;
    case 12:
        return 35;
    case 13:
        return 33;
    case 14:
        return 25;
    case 15:
        return 166;
    case 16:
        return 169;
    case 17:
        return either(36, 28);
    case 18:
        return either(32, 24);
    case 19:
        return 168;
    case 20:
        return 171;
    case 21:
        return 39;
    case 22:
        return 31;
    case 23:
        return 29;
    case 24:
        return 37;
    case 25:
        return 115;
    case 26:
        return 114;
    case 27:
        return 116;
    case 28:
        return 117;
    case 29:
        return 1;
    default:
        return 0;
    }
}

// A nonzero effect wins: oldCode is ignored and no draw is consumed.
int ChooseScriptEntry(long long effect, long long oldCode, const UniformRandom& random) {
    if (effect != 0) return TransitionEntryIndex(effect);
    return EntryForOldCode(oldCode, random);
}

namespace {

// Each category draws a kind from a run of consecutive kinds plus a variant or grain, so the
// number of draws differs by category. Tiles get Grain 2 << (0..4), i.e. 2..32. Blinds get max(8,
// 8*(0..7)), so draws 0 and 1 both give 8. Unlisted categories, including "Randomize ALL", take
// the default branch.
TransitionRecord ResolveOnce(int category, const UniformRandom& random) {
    TransitionRecord r;
    switch (category) {
    case kTransRandomWipes:
        r.Kind = uint8_t(kTransWipeFromRight + RandomBelow(random, 4));
        r.Variant = uint8_t(RandomBelow(random, 4));
        break;
    case kTransRandomCurtains:
        r.Kind = uint8_t(kTransCurtainsOutVert + RandomBelow(random, 4));
        r.Variant = uint8_t(RandomBelow(random, 4));
        break;
    case kTransRandomTiles:
        r.Kind = uint8_t(kTransMosaic + RandomBelow(random, 5));
        r.Grain = 2u << RandomBelow(random, 5);
        break;
    case kTransRandomBlinds:
        r.Kind = uint8_t(kTransBlindsFromRight + RandomBelow(random, 4));
        r.Variant = uint8_t(RandomBelow(random, 4));
        r.Grain = uint32_t(std::max(8, 8 * RandomBelow(random, 8)));
        break;
    case kTransRandomImplodes:
        r.Kind = uint8_t(kTransImplode + RandomBelow(random, 2));
        r.Variant = uint8_t(kVariantRectangle + RandomBelow(random, 3));
        break;
    default: { // "Randomize ALL"
        // A draw d in 0..100 gives d/20. That is 0 for 0..19, 1 for 20..39, up to 4 for 80..99;
        // only d = 100 gives 5, the blur intro.
        const int q = RandomBelow(random, 101) / 10 / 2;
        constexpr int kByDraw[] = {kTransRandomBlinds, kTransRandomTiles, kTransRandomWipes,
                                   kTransRandomImplodes, kTransRandomCurtains};
        // Every kByDraw entry has its own case label, so the recursion goes one level deep, with a
        // fresh draw.
        if (q < 5) return ResolveOnce(kByDraw[q], random);
        r.Kind = kTransBlurIntro;
        r.Variant = 1;
        r.Grain = 1;
        break;
    }
    }
    return r;
}

} // namespace

// The re-draw happens only for "Randomize ALL". A specific category may repeat the previous kind.
TransitionRecord ResolveCategory(const TransitionRecord& chosen, int previousKind,
                                 const UniformRandom& random) {
    if (chosen.Kind < kTransRandomAll || chosen.Kind > kTransRandomImplodes) return chosen;
    TransitionRecord r = ResolveOnce(chosen.Kind, random);
    // The repeat is bounded so that a source that keeps giving the same number
    // cannot hang the show; any real source leaves long before.
    for (int tries = 0; chosen.Kind == kTransRandomAll && r.Kind == previousKind && tries < 1000;
         ++tries)
        r = ResolveOnce(kTransRandomAll, random);
    return r;
}

TransitionRecord AdaptTransition(TransitionRecord r, int speed, int width, int height,
                                 int screenWidth) {
    // An out-of-range speed is clamped, so 7 acts as 3 (Slowest) and -1 as 0.
    const int s = std::clamp(speed, 0, 3);
    // Sizes go into 16-bit halves of Grain.
    const uint32_t w = uint32_t(std::clamp(width, 0, 65535));
    const uint32_t h = uint32_t(std::clamp(height, 0, 65535));
    const uint32_t sw = uint32_t(std::clamp(screenWidth, 0, 65535));
    // kind is read before the scroll-over step rewrites r.Kind to 18..21, so those records never
    // reach the 18..21 branch below.
    const int kind = r.Kind;
    if (kind >= 1 && kind <= 4) {
        r.Pace = 10;
        r.StepDelay = 255;
        r.Grain = 1;
        // e runs 0..4, so the final else catches only e == 0. For example, speed 1 with an odd
        // Variant gives e = 2: Pace 10, StepDelay 1, Grain 1.
        const int e = s + (r.Variant & 1);
        if (e == 2)
            r.StepDelay = 1;
        else if (e == 3)
            r.StepDelay = 0;
        else if (e == 4) {
            r.Pace = 40;
            r.StepDelay = 0;
        } else if (e != 1)
            r.Grain = 2;
        if (r.Variant == kVariantScrollOver) {
            // Drawn as one blind as wide as the screen.
            r.Kind = uint8_t(kind + 17);
            if (s == 1) {
                // The screen width goes into the high half and the step into the low half. For
                // example, sw = 1024 at Normal gives 1024*65536 + 4.
                r.Grain = sw * 65536 + 4;
            } else if (s == 2) {
                r.Grain = sw * 65536 + 4;
                r.Pace = 10;
                r.StepDelay = 2;
            } else if (s == 3) {
                r.Grain = sw * 65536 + 2;
                r.Pace = 10;
                r.StepDelay = 0;
            } else {
                r.Grain = sw * 65536 + 6;
            }
        }
    } else if (kind >= 5 && kind <= 8) {
        r.Pace = 10;
        r.StepDelay = 255;
        constexpr uint32_t kGrain[] = {4, 2, 1, 1};
        // Grain is 4, 2, 1, 1 by speed; only Slowest also zeroes StepDelay.
        r.Grain = kGrain[s];
        if (s == 3) r.StepDelay = 0;
    } else if (kind >= 9 && kind <= 13) {
        r.Pace = 20;
        r.Variant = 1;
        r.StepDelay = 255;
        // e drops by one when the grain's low byte is under 5 and the speed is not Faster. For
        // example, speed 2 with Grain 2 gives e = 1 and StepDelay 4.
        const int e = s - ((r.Grain & 0xFF) < 5 && s > 0 ? 1 : 0);
        // Kinds 10..13 get 1 added to the high half.
        if (kind >= 10) r.Grain += 65536;
        if (e == 1)
            r.StepDelay = 4;
        else if (e == 2)
            r.StepDelay = 2;
        else if (e == 3) {
            r.Pace = 10;
            r.StepDelay = 0;
        }
    } else if (kind == kTransBlurIntro) {
        // Blur keeps its catalogue Variant and Grain.
        r.Pace = 20;
        r.StepDelay = 255;
    } else if (kind == kTransImplode || kind == kTransExplode) {
        r.Pace = 20;
        r.StepDelay = 255;
        constexpr uint32_t kGrain[] = {0x40004, 0x20002, 0x10001, 0x10001};
        // Both halves of Grain carry the same step: 4, 2, 1, 1 by speed.
        r.Grain = kGrain[s];
        if (s == 3) r.StepDelay = 0;
    } else if (kind >= 18 && kind <= 21) {
        // A grain under 65535 is taken as the whole strip and moved into the high half with step
        // 1. For example, Grain 16 becomes 16*65536 + 1, b = 16, base 50; at speed 2 that gives
        // Pace 100 and StepDelay 6.
        if (r.Grain < 65535) r.Grain = r.Grain * 65536 + 1;
        const uint32_t b = std::max<uint32_t>(r.Grain >> 16, 1);
        const int base = b < 8 ? 200 : 50;
        // Slower speeds multiply the pace; kept whole so the order holds.
        r.Pace = uint16_t(s == 0 ? 10 : base * s);
        r.StepDelay = uint8_t(100 / b);
    } else if (kind == kTransRandomHLines || kind == kTransRandomVLines) {
        r.Kind = kTransMosaic;
        r.Variant = 3;
        r.Pace = 1;
        r.StepDelay = 0;
        // Horizontal lines pack the picture width low and 3 or 1 high; vertical lines pack the
        // height high and 2 or 1 low.
        if (kind == kTransRandomHLines)
            r.Grain = w + (s == 0 ? 3 : 1) * 65536u;
        else
            r.Grain = h * 65536 + (s == 0 ? 2 : 1);
        if (s == 2) r.Pace = 10;
        if (s == 3) r.Pace = 20;
    } else {
        // Kind 0 and any unresolved kind become no effect.
        r.Kind = 0;
        r.Variant = 0;
        r.Grain = 0;
        r.Pace = 20;
        r.StepDelay = 255;
    }
    return r;
}

TransitionRecord PrepareTransition(int entry, int& previousKind, int speed, int width, int height,
                                   int screenWidth, const UniformRandom& random) {
    TransitionRecord r = ResolveCategory(TransitionEntry(entry), previousKind, random);
    r = AdaptTransition(r, speed, width, height, screenWidth);
    // previousKind takes the adapted kind before the size rule, so a suppressed effect still
    // counts as the last one drawn.
    previousKind = r.Kind;
    // Pace and StepDelay are kept; only the effect itself is cleared.
    if (width < kMinEffectSize || height < kMinEffectSize) {
        r.Kind = 0;
        r.Variant = 0;
        r.Grain = 0;
    }
    r.Selected = 0;
    return r;
}

} // namespace lumara
