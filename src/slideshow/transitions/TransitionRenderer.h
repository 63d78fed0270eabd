#pragma once
// Draws frame k of n of a transition effect from the old picture to the new
// one. The pictures are taken once, at the size the effect is shown at; each
// frame is written whole into the caller's buffer, span by span.
//
// What each kind does (frame 0 is always the old picture, frame n the new):
//
// Wipes (kinds 1-4) move a straight edge across the picture from the named
// side. Curtains (5-8) are two wipes meeting at the centre line: "out" opens
// from the centre towards both edges, "in" closes from both edges towards
// the centre; "Vert" means the edge is a vertical line, "Horz" a horizontal
// one. Blinds (18-21) are wipes repeated in strips of Grain's high half
// pixels, all entering from the named side; a strip as wide as the picture
// is a wipe. In all three the variant says what moves:
//   ", Scroll, PUSH background": the new picture slides in and pushes the
//       old one out ahead of it, both moving;
//   ", Reveal, PULL background": the new picture stays put and the old one
//       is pulled away, uncovering it;
//   ", Scroll, Over background": the new picture slides in over the old,
//       which stays put;
//   ", Reveal, Over background": neither moves; the edge uncovers the new.
//
// Mosaic (9) switches square blocks of Grain pixels from old to new in a
// scattered order, the same for every frame count. Tiles (10-13) switch
// blocks the same way but as a ragged front that sweeps in from the named
// side: a block's turn comes by its distance from that side plus a random
// lag of up to a quarter of the way across. Random lines are a mosaic of
// blocks as wide (or as high) as the picture (Variant 3: the block is Grain's
// low half wide and high half high).
//
// Explode (17): the new picture appears inside a rectangle, rounded rectangle
// or ellipse centred on the picture that grows from nothing until it covers
// every pixel. Implode (16): the old picture stays inside such a shape that
// shrinks to nothing, the new picture showing around it.
//
// Blur intro (14): for the first two fifths of the frames the old picture
// fades into a strongly blurred new one (a box blur of a radius of a
// twenty-fourth of the shorter side); then the blur shrinks until the new
// picture is sharp. The blur reads a summed-area table built once, so a frame
// costs the same whatever the radius.
//
// Kind 0 and unknown kinds draw the new picture at once (every frame after
// the first).
//
// Wipes, curtains, blinds, tiles, mosaics, lines and the shapes are
// monotone: a pixel that shows the new picture never shows the old again.

#include "TransitionFrame.h"
#include "TransitionTable.h"

#include <cstdint>
#include <memory>

namespace lumara {

// How long an effect takes in milliseconds, from its adapted record: a base
// time for its kind divided by its advance (Grain's low half for wipes,
// curtains, shapes; half of it for blinds) and lengthened by its step pause
// Pace / (StepDelay + 1) (none when StepDelay is 255), between 100 and 4000.
// Slower speed settings give longer times.
int TransitionDurationMs(const TransitionRecord& effect);

class TransitionRenderer {
  public:
    // Throws std::invalid_argument when the pictures differ in size.
    TransitionRenderer(const TransitionRecord& effect, const FramePixels& oldPicture,
                       const FramePixels& newPicture);
    ~TransitionRenderer();
    TransitionRenderer(const TransitionRenderer&) = delete;
    TransitionRenderer& operator=(const TransitionRenderer&) = delete;

    const TransitionRecord& Effect() const { return effect_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int DurationMs() const { return TransitionDurationMs(effect_); }
    // The number of steps the effect is drawn in by default: one per frame of
    // a 60 Hz display over its duration (1 for an effect drawn at once).
    int Steps() const;

    // Frame k of an effect drawn in n steps into out (resized when needed):
    // k = 0 is the old picture and k = n the new one. n below 1 counts as 1
    // and k is held to 0..n.
    void RenderFrame(int k, int n, FramePixels& out);

  private:
    struct Impl;
    TransitionRecord effect_;
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<Impl> impl_;
};

} // namespace lumara
