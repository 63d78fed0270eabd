#include "slideshow/transitions/TransitionChoice.h"
#include "slideshow/transitions/TransitionRenderer.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>

namespace lumara {
namespace {

// Odd sizes, so that halves, strips and blocks do not divide evenly.
constexpr int kW = 97;
constexpr int kH = 71;

// Noise whose red channel tells the pictures apart: below 128 in the old
// picture, 128 and above in the new one. Shifted or mixed-up pixels show.
FramePixels Noise(uint32_t seed, bool isNew, int w = kW, int h = kH) {
    FramePixels f(w, h);
    std::mt19937 engine(seed);
    for (uint32_t& p : f.pixels) {
        const uint32_t v = engine();
        const uint32_t red = (v >> 16) & 0x7F;
        p = 0xFF000000u | (isNew ? red | 0x80 : red) << 16 | (v & 0xFFFF);
    }
    return f;
}

const FramePixels& OldPicture() {
    static const FramePixels f = Noise(1, false);
    return f;
}
const FramePixels& NewPicture() {
    static const FramePixels f = Noise(2, true);
    return f;
}

bool ShowsNew(uint32_t pixel) {
    return (pixel >> 16 & 0xFF) >= 0x80;
}

UniformRandom Seeded(uint32_t seed) {
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

TransitionRecord Prepared(int entry, int speed, int w = kW, int h = kH) {
    int previous = -1;
    return PrepareTransition(entry, previous, speed, w, h, w + 13, Seeded(uint32_t(entry)));
}

bool Moves(const TransitionRecord& r) {
    const bool axis = (r.Kind >= 1 && r.Kind <= 8) || (r.Kind >= 18 && r.Kind <= 21);
    return axis && r.Variant != kVariantRevealOver;
}

// Every entry at every speed, with the renderer's own step count and with a
// few steps: the first frame is the old picture, the last the new one; the
// effects other than the blur are monotone; those that move nothing show
// each pixel of either picture in its own place.
TEST(TransitionRenderer, EveryEntryRunsFromOldToNew) {
    FramePixels frame, before;
    for (int entry = 0; entry < kTransitionCount; ++entry) {
        for (int speed = 0; speed <= 3; ++speed) {
            const TransitionRecord effect = Prepared(entry, speed);
            TransitionRenderer renderer(effect, OldPicture(), NewPicture());
            for (int n : {renderer.Steps(), 5}) {
                SCOPED_TRACE(testing::Message() << TransitionName(entry) << ", speed " << speed
                                                << ", kind " << int(effect.Kind) << ", n " << n);
                renderer.RenderFrame(0, n, frame);
                ASSERT_EQ(frame, OldPicture());
                for (int k = 1; k <= n; ++k) {
                    before = frame;
                    renderer.RenderFrame(k, n, frame);
                    if (effect.Kind == kTransBlurIntro) continue;
                    for (size_t i = 0; i < frame.pixels.size(); ++i) {
                        if (ShowsNew(before.pixels[i])) {
                            ASSERT_TRUE(ShowsNew(frame.pixels[i])) << "pixel " << i << ", k " << k;
                        }
                        if (!Moves(effect)) {
                            ASSERT_TRUE(frame.pixels[i] == OldPicture().pixels[i] ||
                                        frame.pixels[i] == NewPicture().pixels[i])
                                << "pixel " << i << ", k " << k;
                        }
                    }
                }
                ASSERT_EQ(frame, NewPicture());
            }
        }
    }
}

// Halfway through, no two effects of the catalogue look the same (on a
// picture large enough for several of the largest blocks).
TEST(TransitionRenderer, EffectsAreDistinctHalfway) {
    const FramePixels oldPicture = Noise(3, false, 331, 257);
    const FramePixels newPicture = Noise(4, true, 331, 257);
    std::set<std::vector<uint32_t>> seen;
    FramePixels frame;
    for (int entry = 7; entry < kTransitionCount; ++entry) {
        TransitionRenderer renderer(Prepared(entry, 1, 331, 257), oldPicture, newPicture);
        renderer.RenderFrame(10, 20, frame);
        EXPECT_NE(frame, oldPicture) << TransitionName(entry);
        EXPECT_NE(frame, newPicture) << TransitionName(entry);
        EXPECT_TRUE(seen.insert(frame.pixels).second) << TransitionName(entry);
    }
}

// Records nobody adapted, or adapted for another picture, and odd frame
// numbers still draw from old to new without reading outside the pictures.
TEST(TransitionRenderer, OddRecordsAndFrameNumbersAreSafe) {
    const TransitionRecord records[] = {
        {0, 0, 0, 0, 0, 0},           {1, 9, 0, 0, 0, 0},     {9, 3, 0, 0, 0, 0},
        {9, 3, 0, 0, 0, 0xFFFFFFFF},  {10, 0, 0, 0, 0, 0},    {18, 7, 0, 0, 0, 0},
        {20, 2, 0, 0, 0, 0xFFFF0000}, {16, 0, 0, 0, 0, 0},    {17, 200, 0, 0, 0, 0},
        {32, 0, 0, 0, 0, 0},          {33, 0, 0, 0, 0, 0},    {15, 0, 0, 0, 0, 0},
        {100, 0, 0, 0, 0, 0},         {255, 255, 0, 0, 0, 0}, {14, 0, 0, 0, 0, 0},
    };
    FramePixels frame;
    for (const TransitionRecord& r : records) {
        SCOPED_TRACE(testing::Message() << int(r.Kind) << "/" << int(r.Variant) << "/" << r.Grain);
        TransitionRenderer renderer(r, OldPicture(), NewPicture());
        renderer.RenderFrame(-3, 4, frame);
        EXPECT_EQ(frame, OldPicture());
        renderer.RenderFrame(9, 4, frame);
        EXPECT_EQ(frame, NewPicture());
        renderer.RenderFrame(1, 0, frame); // n below 1 counts as 1
        EXPECT_EQ(frame, NewPicture());
    }
}

TEST(TransitionRenderer, RefusesPicturesOfDifferentSizes) {
    EXPECT_THROW(TransitionRenderer(TransitionEntry(8), OldPicture(), FramePixels(kW, kH + 1)),
                 std::invalid_argument);
    FramePixels torn = OldPicture();
    torn.pixels.pop_back();
    EXPECT_THROW(TransitionRenderer(TransitionEntry(8), torn, torn), std::invalid_argument);
    // Empty pictures are no error: there is nothing to draw.
    FramePixels frame;
    TransitionRenderer empty(TransitionEntry(7), FramePixels(), FramePixels());
    empty.RenderFrame(1, 2, frame);
    EXPECT_TRUE(frame.Empty());
}

} // namespace
} // namespace lumara
