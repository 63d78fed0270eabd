/*
 * Covers how transition effects are picked and prepared. A selection is encoded into a 256-byte
 * value and kept in the settings store under "selFX01". The list show picks from that selection
 * with a uniform draw. Script slides use their effect number first and then an older code.
 * Category entries are resolved into concrete records, and PrepareTransition adapts a record to
 * the speed and picture size. Scripted and Seeded supply repeatable random draws.
 */
#include "app/settings/SettingsStore.h"
#include "slideshow/transitions/TransitionChoice.h"
#include "slideshow/transitions/TransitionRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace lumara {
namespace {

// Hands out the given numbers in turn, then keeps repeating the last.
UniformRandom Scripted(std::vector<double> values) {
    // The state is shared, so copies of the returned function advance the same position. For
    // example, Scripted({0.2, 0.5}) yields 0.2, then 0.5 from then on.
    auto state = std::make_shared<std::pair<std::vector<double>, size_t>>(std::move(values), 0);
    return [state] {
        auto& [v, i] = *state;
        return v[std::min(i++, v.size() - 1)];
    };
}

UniformRandom Seeded(uint32_t seed) {
    // Copies share one engine, so a seed gives a single repeatable stream of draws in [0, 1).
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

TEST(EffectSelection, RoundTripsThroughTheStoredValue) {
    // The input has a duplicate 7 and the out-of-range values 174 and -3. Only the four distinct
    // valid entries survive, sorted, and their count goes in the last byte.
    const std::vector<uint8_t> value = EncodeEffectSelection({40, 7, 173, 7, 0, 174, -3});
    ASSERT_EQ(value.size(), 256u);
    EXPECT_EQ(value[255], 4);
    EXPECT_EQ(DecodeEffectSelection(value), (std::vector<int>{0, 7, 40, 173}));
}

TEST(EffectSelection, LivesInTheSettingsStore) {
    const std::string path = testing::TempDir() + "/transitions-selection.conf";
    std::remove(path.c_str());
    {
        SettingsStore store(path);
        // With no stored value, the selection is empty.
        EXPECT_TRUE(ReadEffectSelection(store).empty()); // missing: empty selection
        WriteEffectSelection(store, {0});
        ASSERT_TRUE(store.Flush());
    }
    SettingsStore again(path);
    const auto raw = again.ReadBinary("selFX01");
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->size(), 256u);
    EXPECT_EQ(ReadEffectSelection(again), std::vector<int>{0});
    // Only "None" selected: every list-show slide is drawn without an effect.
    int previous = -1;
    const int entry = ChooseListEntry(ReadEffectSelection(again), Seeded(3));
    // A fresh previous of -1 means no earlier kind.
    EXPECT_EQ(PrepareTransition(entry, previous, 1, 800, 600, 1920, Seeded(3)).Kind, 0);
    EXPECT_EQ(EffectSelectionCaption(), "Select from 173 Transitions Effects");
    std::remove(path.c_str());
}

TEST(EffectSelection, DamagedValuesAreSafe) {
    // A value shorter than 256 bytes decodes to nothing.
    EXPECT_TRUE(DecodeEffectSelection(std::vector<uint8_t>(100, 5)).empty());
    std::vector<uint8_t> full(256, 200); // count 200, every entry past the catalogue
    const std::vector<int> selection = DecodeEffectSelection(full);
    EXPECT_EQ(selection.size(), 200u);
    // A selection that holds only entries past the catalogue still yields 0.
    EXPECT_EQ(ChooseListEntry(selection, Scripted({0.99})), 0);
    std::vector<uint8_t> all(256, 9);
    all[255] = 255; // count 255: bytes 0..254 only
    EXPECT_EQ(DecodeEffectSelection(all).size(), 255u);
}

TEST(EffectSelection, ListShowChoosesFromTheSelection) {
    // An empty selection means entry 1. With three entries, a draw of 0.0 picks the first, 0.5 the
    // second and 0.9999 the third.
    EXPECT_EQ(ChooseListEntry({}, Scripted({0.3})), 1); // "Randomize ALL"
    EXPECT_EQ(ChooseListEntry({0}, Scripted({0.7})), 0);
    EXPECT_EQ(ChooseListEntry({8, 40, 166}, Scripted({0.0})), 8);
    EXPECT_EQ(ChooseListEntry({8, 40, 166}, Scripted({0.5})), 40);
    EXPECT_EQ(ChooseListEntry({8, 40, 166}, Scripted({0.9999})), 166);
    // A source that strays to 1.0 stays inside the selection.
    EXPECT_EQ(ChooseListEntry({8, 40, 166}, Scripted({1.0})), 166);
}

struct CodeCase {
    long long effect;
    long long code;
    double draw;
    int entry;
};

TEST(EffectSelection, ScriptSlidesUseEThenTheOlderCode) {
    // A nonzero effect inside the catalogue is used as is, such as 0x2A giving 42. Out-of-range
    // effects give 0 whatever the code. With effect 0 the older code decides, sometimes together
    // with the draw: code 1 gives 23 at 0.50 but 15 at 0.51, while codes 30 and -4 give 0.
    const CodeCase cases[] = {
        {0, 0, 0.0, 0},     {0, 29, 0.0, 1},  {0, 1, 0.50, 23},   {0, 1, 0.51, 15},
        {0, 17, 0.2, 36},   {0, 18, 0.9, 24}, {0, 5, 0.76, 43},   {0, 8, 0.0, 52},
        {0, 25, 0.0, 115},  {0, 30, 0.0, 0},  {0, -4, 0.0, 0},    {0x2A, 9, 0.0, 42},
        {173, 0, 0.0, 173}, {174, 9, 0.0, 0}, {0x100, 9, 0.0, 0}, {0xFFFFFF, 0, 0.0, 0},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.effect << " " << c.code);
        EXPECT_EQ(ChooseScriptEntry(c.effect, c.code, Scripted({c.draw})), c.entry);
    }
}

TEST(ResolveCategory, CategoriesGiveTheirFamilies) {
    struct Case {
        int category;
        std::vector<double> draws;
        TransitionRecord expected;
    };
    // In each record, Kind comes first, Variant second and Grain last. Categories 1 to 6 draw
    // several values, each case listing the draws in the order they are used.
    const Case cases[] = {
        {2, {0.99, 0.3}, {4, 1, 0, 0, 0, 0}},
        {3, {0.25, 0.75}, {6, 3, 0, 0, 0, 0}},
        {4, {0.0, 0.99}, {9, 0, 0, 0, 0, 32}},
        {5, {0.5, 0.5, 0.05}, {20, 2, 0, 0, 0, 8}}, // 8 x rand(8) = 0 becomes 8
        {5, {0.0, 0.0, 0.99}, {18, 0, 0, 0, 0, 56}},
        {6, {0.6, 0.9}, {17, 6, 0, 0, 0, 0}},
        {1, {0.999, 0.0}, {14, 1, 0, 0, 0, 1}}, // rand(101) = 100: blur intro
        {1, {0.0, 0.0, 0.0, 0.0}, {18, 0, 0, 0, 0, 8}},
        {1, {0.7, 0.0, 0.0}, {16, 4, 0, 0, 0, 0}}, // q = 70 / 10 / 2 = 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(ResolveCategory(TransitionEntry(c.category), -1, Scripted(c.draws)), c.expected);
    }
    // A concrete effect passes through.
    EXPECT_EQ(ResolveCategory(TransitionEntry(40), 10, Scripted({0.0})), TransitionEntry(40));
}

TEST(ResolveCategory, RandomizeAllNeverRepeatsThePreviousKind) {
    // One seeded stream runs through all 4500 draws, with nine previous kinds and 500 draws each.
    const UniformRandom random = Seeded(7);
    std::set<int> kinds;
    for (int previous : {-1, 1, 5, 9, 14, 16, 17, 18, 21}) {
        for (int i = 0; i < 500; ++i) {
            const TransitionRecord r = ResolveCategory(TransitionEntry(1), previous, random);
            ASSERT_NE(r.Kind, previous);
            kinds.insert(r.Kind);
        }
    }
    // Every family occurs: wipes, curtains, tiles and mosaic, blinds, both
    // shapes and the blur intro.
    EXPECT_EQ(kinds.size(), 4u + 4u + 5u + 4u + 2u + 1u);
}

struct AdaptCase {
    const char* what;
    int entry;
    int speed, width, height, screen;
    TransitionRecord expected;
};

TEST(AdaptTransition, SpeedAndSizeSetTheRecord) {
    // Grain packs two numbers: for the blind made from an over wipe it is 1920 * 65536 + 4, with
    // the screen width on top. Pictures 64 wide or 64 high, "None", entries past the catalogue and
    // the case past the catalogue give Kind 0.
    const AdaptCase cases[] = {
        {"push wipe, faster", 8, 0, 800, 600, 1920, {1, 0, 10, 255, 0, 2}},
        {"push wipe, normal", 8, 1, 800, 600, 1920, {1, 0, 10, 255, 0, 1}},
        {"reveal wipe, normal", 12, 1, 800, 600, 1920, {1, 1, 10, 1, 0, 1}},
        {"reveal wipe, slowest", 12, 3, 800, 600, 1920, {1, 1, 40, 0, 0, 1}},
        {"over wipe becomes a blind",
         16,
         1,
         800,
         600,
         1920,
         {18, 2, 10, 255, 0, 1920u * 65536 + 4}},
        {"over wipe, slowest", 17, 3, 800, 600, 1024, {19, 2, 10, 0, 0, 1024u * 65536 + 2}},
        {"curtains, slowest", 24, 3, 800, 600, 1920, {5, 0, 10, 0, 0, 1}},
        {"tiny tile, slower counts as normal", 40, 2, 800, 600, 1920, {10, 1, 20, 4, 0, 65538}},
        {"large mosaic, slowest", 68, 3, 800, 600, 1920, {9, 1, 10, 0, 0, 32}},
        {"blur", 7, 2, 800, 600, 1920, {14, 1, 20, 255, 0, 1}},
        {"explode, faster", 166, 0, 800, 600, 1920, {17, 4, 20, 255, 0, 0x40004}},
        {"narrow blinds, normal", 70, 1, 800, 600, 1920, {18, 0, 200, 50, 0, 2 * 65536 + 1}},
        {"narrow blinds, slower", 70, 2, 800, 600, 1920, {18, 0, 400, 50, 0, 2 * 65536 + 1}},
        {"narrow blinds, slowest", 70, 3, 800, 600, 1920, {18, 0, 600, 50, 0, 2 * 65536 + 1}},
        {"wide blinds, slowest", 156, 3, 800, 600, 1920, {20, 1, 150, 1, 0, 64 * 65536 + 1}},
        {"lines 300 wide, faster", 172, 0, 300, 200, 1920, {9, 3, 1, 0, 0, 300 + 3 * 65536}},
        {"vertical lines, slowest", 173, 3, 300, 200, 1920, {9, 3, 20, 0, 0, 200 * 65536 + 1}},
        {"64 x 400 has no effect", 40, 1, 64, 400, 1920, {0, 0, 20, 255, 0, 0}},
        {"400 x 64 has no effect", 166, 1, 400, 64, 1920, {0, 0, 20, 255, 0, 0}},
        {"None", 0, 1, 800, 600, 1920, {0, 0, 20, 255, 0, 0}},
        {"past the catalogue", 300, 1, 800, 600, 1920, {0, 0, 20, 255, 0, 0}},
        {"speed out of range", 8, 9, 800, 600, 1920, {1, 0, 10, 0, 0, 1}},
    };
    for (const AdaptCase& c : cases) {
        SCOPED_TRACE(c.what);
        // previous is reset for each case, so one case's kind cannot change the next.
        int previous = -1;
        const TransitionRecord r = PrepareTransition(c.entry, previous, c.speed, c.width, c.height,
                                                     c.screen, Scripted({0.0}));
        EXPECT_EQ(r, c.expected);
    }
}

// Each concrete entry takes at least as long at each slower speed, and the
// narrow blinds keep that order too.
TEST(AdaptTransition, SlowerSpeedsNeverShortenAnEffect) {
    // Entries from 7 on are concrete effects. Speeds run from 0, the fastest, to 3, the slowest,
    // and each duration must be positive and no shorter than the one before.
    for (int entry = 7; entry < kTransitionCount; ++entry) {
        int last = 0;
        for (int speed = 0; speed <= 3; ++speed) {
            int previous = -1;
            const TransitionRecord r =
                PrepareTransition(entry, previous, speed, 800, 600, 1920, Scripted({0.0}));
            const int ms = TransitionDurationMs(r);
            EXPECT_GE(ms, last) << TransitionName(entry) << " speed " << speed;
            EXPECT_GT(ms, 0);
            last = ms;
        }
    }
}

} // namespace
} // namespace lumara
