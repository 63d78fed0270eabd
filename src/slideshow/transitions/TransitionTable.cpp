/*
 * Builds the catalogue of transition entries once, on first use, and answers lookups by entry
 * index and by group. Each entry's index is fixed by the order the constructor adds it in, and
 * kGroups restates those index ranges by hand, so the two must change together. Lookups of an
 * index outside 0..173 fall back to entry 0, "None".
 */
#include "TransitionTable.h"

namespace lumara {

namespace {

constexpr const char* kVariantParts[] = {", Scroll, PUSH background",
                                         ", Reveal, PULL background",
                                         ", Scroll, Over background",
                                         ", Reveal, Over background",
                                         ", Rectangle",
                                         ", Rounded Rectangle",
                                         ", Circle/Ellipse"};
constexpr const char* kSizeParts[] = {", Tiny",   ", Small", ", Normal",
                                      ", Medium", ", Large", ", X-Large"};
constexpr const char* kDirectionParts[] = {", from Right", ", from Left", ", from Bottom",
                                           ", from Top"};
constexpr const char* kCurtainParts[] = {", out Vert", ", in Vert", ", out Horz", ", in Horz"};

// Owns both the 256-slot record table and the names; slots that Add never reaches stay
// zero-initialized.
struct Catalogue {
    std::array<TransitionRecord, kTransitionTableSize> table{};
    std::vector<std::string> names;

    void Add(std::string name, int kind, int variant, uint32_t grain) {
        // The slot is the count of names added so far, so the record at index i and names[i]
        // always describe the same entry.
        TransitionRecord& r = table[names.size()];
        r.Kind = uint8_t(kind);
        r.Variant = uint8_t(variant);
        r.Grain = grain;
        names.push_back(std::move(name));
    }

    Catalogue() {
        Add("None", kTransNone, 0, 0);
        const char* categories[] = {"Randomize ALL",   "Random Wipes",
                                    "Random Curtains", "Random Tiles + Mosaics",
                                    "Random Blinds",   "Random Implodes + Explodes"};
        // Random categories take indices 1..6 and kinds 100..105 in the order of this list.
        for (int i = 0; i < 6; ++i)
            Add(categories[i], kTransRandomAll + i, 0, 0);
        Add("Blur Intro", kTransBlurIntro, 1, 1);
        // Variant-major, direction-minor: entry 8 + 4*m + d, so "Wipe, Reveal, PULL background,
        // from Left" (m 1, d 1) is entry 13.
        for (int m = 0; m < 4; ++m)
            for (int d = 0; d < 4; ++d)
                Add(std::string("Wipe") + kVariantParts[m] + kDirectionParts[d],
                    kTransWipeFromRight + d, m, 0);
        // Curtain-major this time: entry 24 + 4*c + m, with the variant changing fastest.
        for (int c = 0; c < 4; ++c)
            for (int m = 0; m < 4; ++m)
                Add(std::string("Curtains") + kVariantParts[m] + kCurtainParts[c],
                    kTransCurtainsOutVert + c, m, 0);
        // Grain 2u << s gives block sizes 2, 4, 8, 16, 32 and 64 from "Tiny" to "X-Large"; entry
        // 40 + 4*s + d.
        for (int s = 0; s < 6; ++s)
            for (int d = 0; d < 4; ++d)
                Add(std::string("Tile") + kSizeParts[s] + kDirectionParts[d],
                    kTransTileFromRight + d, 0, 2u << s);
        for (int s = 0; s < 6; ++s)
            Add(std::string("Mosaic") + kSizeParts[s], kTransMosaic, 0, 2u << s);
        // 6 sizes times 4 variants times 4 directions make the 96 entries 70..165; entry 70 + 16*s
        // + 4*m + d.
        for (int s = 0; s < 6; ++s)
            for (int m = 0; m < 4; ++m)
                for (int d = 0; d < 4; ++d)
                    Add(std::string("Blinds") + kSizeParts[s] + kVariantParts[m] +
                            kDirectionParts[d],
                        kTransBlindsFromRight + d, m, 2u << s);
        // Explodes take 166..168 and implodes 169..171, with variants 4..6 choosing the shape.
        for (int k = 0; k < 3; ++k)
            Add(std::string("Explode") + kVariantParts[4 + k], kTransExplode, 4 + k, 0);
        for (int k = 0; k < 3; ++k)
            Add(std::string("Implode") + kVariantParts[4 + k], kTransImplode, 4 + k, 0);
        Add("Random Horizontal Lines", kTransRandomHLines, 0, 0);
        Add("Random Vertical Lines", kTransRandomVLines, 0, 0);
    }
};

// A function-local static, so the catalogue is built on the first call and its initialization is
// thread-safe under the language rules.
const Catalogue& TheCatalogue() {
    static const Catalogue catalogue;
    return catalogue;
}

struct GroupInfo {
    TransitionGroup group;
    std::string_view name;
    int first;
    int last;
};

// Ranges are inclusive, contiguous and in catalogue order; TransitionGroups and TransitionGroupOf
// rely on this order.
constexpr GroupInfo kGroups[] = {
    {TransitionGroup::None, "none", 0, 0},           {TransitionGroup::Random, "random", 1, 6},
    {TransitionGroup::Blur, "blur", 7, 7},           {TransitionGroup::Wipes, "wipes", 8, 23},
    {TransitionGroup::Curtains, "curtains", 24, 39}, {TransitionGroup::Tiles, "tiles", 40, 63},
    {TransitionGroup::Mosaics, "mosaics", 64, 69},   {TransitionGroup::Blinds, "blinds", 70, 165},
    {TransitionGroup::Shapes, "shapes", 166, 171},   {TransitionGroup::Lines, "lines", 172, 173},
};

} // namespace

const std::array<TransitionRecord, kTransitionTableSize>& TransitionTable() {
    return TheCatalogue().table;
}

const std::vector<std::string>& TransitionNames() {
    return TheCatalogue().names;
}

// Taking long long lets negative or oversized slide values map to 0 without being truncated first.
int TransitionEntryIndex(long long value) {
    return value >= 0 && value < kTransitionCount ? int(value) : 0;
}

TransitionRecord TransitionEntry(long long index) {
    return TransitionTable()[size_t(TransitionEntryIndex(index))];
}

const std::string& TransitionName(long long index) {
    return TransitionNames()[size_t(TransitionEntryIndex(index))];
}

// A linear search over ten ranges; an index outside 0..173 reports None, the same group as entry
// 0.
TransitionGroup TransitionGroupOf(int index) {
    for (const GroupInfo& g : kGroups)
        if (index >= g.first && index <= g.last) return g.group;
    return TransitionGroup::None;
}

std::string_view TransitionGroupName(TransitionGroup group) {
    for (const GroupInfo& g : kGroups)
        if (g.group == group) return g.name;
    return "none";
}

const std::vector<TransitionGroup>& TransitionGroups() {
    // Built once from kGroups, so it lists groups in catalogue order.
    static const std::vector<TransitionGroup> groups = [] {
        std::vector<TransitionGroup> all;
        for (const GroupInfo& g : kGroups)
            all.push_back(g.group);
        return all;
    }();
    return groups;
}

std::pair<int, int> TransitionGroupRange(TransitionGroup group) {
    for (const GroupInfo& g : kGroups)
        if (g.group == group) return {g.first, g.last};
    // A group missing from kGroups reports the range of entry 0.
    return {0, 0};
}

} // namespace lumara
