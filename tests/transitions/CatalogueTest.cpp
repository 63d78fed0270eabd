/*
 * Pins the transition catalogue: it has 174 names, and sampled entries from each stretch carry
 * their names and records. The names are unique and the table slots past the catalogue are zero
 * records. Indexes outside it fall back to entry 0, "None", with its empty record. The groups tile
 * the entries in order without gaps.
 */
#include "slideshow/transitions/TransitionTable.h"

#include <gtest/gtest.h>

#include <set>

namespace lumara {
namespace {

// kind, variant and grain are checked against the record's Kind, Variant and Grain. Pace and
// StepDelay are expected to be zero.
struct EntryCase {
    int index;
    const char* name;
    int kind;
    int variant;
    uint32_t grain;
};

// One or two entries of every stretch of the catalogue, at its ends.
const EntryCase kEntries[] = {
    {0, "None", 0, 0, 0},
    {1, "Randomize ALL", 100, 0, 0},
    {6, "Random Implodes + Explodes", 105, 0, 0},
    {7, "Blur Intro", 14, 1, 1},
    {8, "Wipe, Scroll, PUSH background, from Right", 1, 0, 0},
    {23, "Wipe, Reveal, Over background, from Top", 4, 3, 0},
    {24, "Curtains, Scroll, PUSH background, out Vert", 5, 0, 0},
    {29, "Curtains, Reveal, PULL background, in Vert", 6, 1, 0},
    {39, "Curtains, Reveal, Over background, in Horz", 8, 3, 0},
    {40, "Tile, Tiny, from Right", 10, 0, 2},
    {63, "Tile, X-Large, from Top", 13, 0, 64},
    {64, "Mosaic, Tiny", 9, 0, 2},
    {69, "Mosaic, X-Large", 9, 0, 64},
    {70, "Blinds, Tiny, Scroll, PUSH background, from Right", 18, 0, 2},
    {96, "Blinds, Small, Scroll, Over background, from Bottom", 20, 2, 4},
    {165, "Blinds, X-Large, Reveal, Over background, from Top", 21, 3, 64},
    {166, "Explode, Rectangle", 17, 4, 0},
    {168, "Explode, Circle/Ellipse", 17, 6, 0},
    {171, "Implode, Circle/Ellipse", 16, 6, 0},
    {172, "Random Horizontal Lines", 32, 0, 0},
    {173, "Random Vertical Lines", 33, 0, 0},
};

TEST(TransitionCatalogue, EntriesHaveTheirNamesAndRecords) {
    // 174 names means valid indexes run from 0 to 173.
    ASSERT_EQ(TransitionNames().size(), 174u);
    for (const EntryCase& c : kEntries) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(TransitionName(c.index), c.name);
        const TransitionRecord r = TransitionEntry(c.index);
        EXPECT_EQ(r.Kind, c.kind);
        EXPECT_EQ(r.Variant, c.variant);
        EXPECT_EQ(r.Grain, c.grain);
        EXPECT_EQ(r.Pace, 0);
        EXPECT_EQ(r.StepDelay, 0);
    }
}

TEST(TransitionCatalogue, NamesAreUniqueAndTheTailIsZero) {
    const auto& names = TransitionNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    // Slots from kTransitionCount up to the table size must all be default records.
    for (int i = kTransitionCount; i < kTransitionTableSize; ++i)
        EXPECT_EQ(TransitionTable()[size_t(i)], TransitionRecord{}) << i;
}

TEST(TransitionCatalogue, IndexesOutsideTheCatalogueMeanNone) {
    // These cover negatives, the first index past the end, byte-sized values and a value beyond 32
    // bits. Each must give index 0, the zero record and "None".
    for (long long v : {-1LL, 174LL, 255LL, 256LL, 0x1234LL, 1LL << 40}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(TransitionEntryIndex(v), 0);
        EXPECT_EQ(TransitionEntry(v), TransitionRecord{});
        EXPECT_EQ(TransitionName(v), "None");
    }
    // The last real entry maps to itself.
    EXPECT_EQ(TransitionEntryIndex(173), 173);
}

TEST(TransitionCatalogue, GroupsCoverEveryEntryOnce) {
    // Each group must start where the previous one ended, so the groups cover every index once and
    // in order.
    int next = 0;
    for (TransitionGroup g : TransitionGroups()) {
        const auto [first, last] = TransitionGroupRange(g);
        EXPECT_EQ(first, next) << TransitionGroupName(g);
        for (int i = first; i <= last; ++i)
            EXPECT_EQ(TransitionGroupOf(i), g) << i;
        next = last + 1;
    }
    EXPECT_EQ(next, kTransitionCount);
}

} // namespace
} // namespace lumara
