#pragma once
// The catalogue of transition effects: 174 named entries ("None", six random
// categories and 167 effects), their records, names and groups, and the
// older transition codes of album slides mapped onto entries.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumara {

// Kind codes of TransitionRecord.
enum TransitionKind : int {
    kTransNone = 0,
    kTransWipeFromRight = 1,   // 1..4: wipe, direction 0..3
    kTransCurtainsOutVert = 5, // 5..8: curtains out/in, vertical/horizontal
    kTransMosaic = 9,
    kTransTileFromRight = 10, // 10..13: tiles, direction 0..3
    kTransBlurIntro = 14,
    kTransImplode = 16,
    kTransExplode = 17,
    kTransBlindsFromRight = 18, // 18..21: blinds, direction 0..3
    kTransRandomHLines = 32,
    kTransRandomVLines = 33,
    kTransRandomAll = 100, // 100..105: the random categories
    kTransRandomWipes = 101,
    kTransRandomCurtains = 102,
    kTransRandomTiles = 103,
    kTransRandomBlinds = 104,
    kTransRandomImplodes = 105,
};

// Variant codes: the four motions of wipes, curtains and blinds, and the three
// shapes of implode and explode.
enum TransitionVariant : int {
    kVariantScrollPush = 0,
    kVariantRevealPull = 1,
    kVariantScrollOver = 2,
    kVariantRevealOver = 3,
    kVariantRectangle = 4,
    kVariantRoundRect = 5,
    kVariantEllipse = 6,
};

struct TransitionRecord {
    uint8_t Kind = 0;
    uint8_t Variant = 0;
    // Tuning of the renderer, set by AdaptTransition. Sixteen bits rather than
    // eight: narrow blinds at "Slower" and "Slowest" need 400 and 600, which an
    // 8-bit field wrapped to 144 and 88 and so made them faster than "Normal".
    uint16_t Pace = 0;
    uint8_t StepDelay = 0; // 255: no step pauses
    uint8_t Selected = 0;
    uint32_t Grain = 0; // block, strip or step size; some kinds use both halves
    bool operator==(const TransitionRecord&) const = default;
};

inline constexpr int kTransitionCount = 174;
inline constexpr int kTransitionTableSize = 256;

// The table: entries 0..173 filled, 174..255 zero. Built once, on first use.
const std::array<TransitionRecord, kTransitionTableSize>& TransitionTable();
// Item i names entry i; 174 names.
const std::vector<std::string>& TransitionNames();

// Entry index of an album slide's effect value, or of anything else that
// claims to be one: values outside 0..173 mean "None" (0).
int TransitionEntryIndex(long long value);
// The record of an entry; "None" for an index outside 0..173.
TransitionRecord TransitionEntry(long long index);
// The name of an entry; "None" for an index outside 0..173.
const std::string& TransitionName(long long index);

// The families entries belong to, for previews and tests.
enum class TransitionGroup {
    None,
    Random,
    Blur,
    Wipes,
    Curtains,
    Tiles,
    Mosaics,
    Blinds,
    Shapes,
    Lines
};
TransitionGroup TransitionGroupOf(int index);
std::string_view TransitionGroupName(TransitionGroup group); // "wipes", "curtains", ...
// Every group in catalogue order.
const std::vector<TransitionGroup>& TransitionGroups();
// The first and last entry of a group.
std::pair<int, int> TransitionGroupRange(TransitionGroup group);

} // namespace lumara
