// The view arithmetic: displayed sizes, the aspect fit, the scroll box
// layout, scroll positions across a change of magnification, window sizes
// and the hand tool's rounding.
#include "document/ZoomLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumara;

namespace lumara {
// These overloads live in namespace lumara so googletest finds them by argument lookup and prints
// failing sizes, rectangles and positions readably.
void PrintTo(const TSize& s, std::ostream* os) {
    *os << s.Width << "x" << s.Height;
}
void PrintTo(const TRect& r, std::ostream* os) {
    *os << "(" << r.Left << "," << r.Top << ")-(" << r.Right << "," << r.Bottom << ")";
}
void PrintTo(const ScrollPositions& p, std::ostream* os) {
    *os << p.horizontal << "," << p.vertical;
}
} // namespace lumara

// Zoom moves in steps of 25 between 25 and 800; a step past either end leaves the value there, as
// 800 in and 25 out show.
TEST(Zoom, ButtonsStopAtTheEndsOfTheRange) {
    struct Case {
        int zoom, in, out;
    } cases[] = {{100, 125, 75}, {25, 50, 25}, {800, 800, 775}, {775, 800, 750}, {50, 75, 25}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZoomIn(c.zoom), c.in) << c.zoom;
        EXPECT_EQ(ZoomOut(c.zoom), c.out) << c.zoom;
    }
}

// Dialog values drop to the multiple of 25 below and are clamped: 149 gives 125, 5 gives 25, 9000
// gives 800.
TEST(Zoom, DialogValueRoundsDownToAWholeStep) {
    struct Case {
        int value, zoom;
    } cases[] = {{130, 125}, {125, 125}, {149, 125}, {150, 150}, {26, 25},
                 {799, 775}, {800, 800}, {5, 25},    {9000, 800}};
    for (const Case& c : cases)
        EXPECT_EQ(ZoomFromDialogValue(c.value), c.zoom) << c.value;
}

// The factor is the zoom divided by 100 and truncated, so 275 gives 2 and 25 gives 0.
TEST(Zoom, IntegerFactor) {
    EXPECT_EQ(IntegerZoomFactor(25), 0);
    EXPECT_EQ(IntegerZoomFactor(175), 1);
    EXPECT_EQ(IntegerZoomFactor(200), 2);
    EXPECT_EQ(IntegerZoomFactor(275), 2);
    EXPECT_EQ(IntegerZoomFactor(800), 8);
}

// Each side is truncated after scaling: 101 at 50 percent is 50.5, giving 50; 7 at 25 percent is
// 1.75, giving 1; 16 at 175 percent is exactly 28.
TEST(Zoom, DisplayedSizeTruncates) {
    struct Case {
        int w, h, zoom;
        TSize size;
    } cases[] = {
        {100, 80, 100, {100, 80}},    {101, 81, 50, {50, 40}},           {3, 7, 25, {0, 1}},
        {333, 999, 125, {416, 1248}}, {6000, 4000, 800, {48000, 32000}}, {16, 16, 175, {28, 28}},
        {1, 1, 275, {2, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayedSize(c.w, c.h, c.zoom), c.size) << c.w << "x" << c.h << "@" << c.zoom;
}

TEST(Zoom, DisplayedSizeAgreesWithTheRealProduct) {
    // The 0.01 of the program's six-byte real: 40 significant bits.
    const long double r48 = std::ldexp(703687441777.0L, -46);
    for (int z = kZoomMinimum; z <= kZoomMaximum; z += kZoomStep)
        for (int v = 0; v < 5000; v += 7) {
            // The reference multiplies in long double by the 40-bit value and truncates, so
            // DisplayedSize must match that real product at every zoom step for sides 0 to 4998 in
            // steps of 7.
            const int expected = int(std::trunc((long double)v * z * r48));
            ASSERT_EQ(DisplayedSize(v, v, z).Width, expected) << v << "@" << z;
        }
}

// The side that is tighter sets the scale and the other side is rounded to nearest: 3000 by 2000
// into 1024 wide gives 2000 × 1024 / 3000 = 682.67, shown as 683; 10 by 1000 into 400 high gives
// 4.
TEST(Fit, AspectFit) {
    struct Case {
        int w, h, bw, bh;
        TSize out;
    } cases[] = {
        {1000, 10, 500, 400, {500, 5}},  // wide strip
        {100, 80, 500, 400, {500, 400}}, // small image enlarged
        {3000, 2000, 1024, 700, {1024, 683}},
        {2000, 3000, 1024, 700, {467, 700}}, // portrait
        {10, 1000, 500, 400, {4, 400}},
        {400, 400, 500, 400, {400, 400}}, // square into a wide box
        {10000, 1, 500, 400, {500, 1}},   // never below 1
        {0, 0, 500, 400, {400, 400}},     // an empty image counts as 1 by 1
        {640, 480, 0, 0, {1, 1}},         // no room at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(AspectFit(c.w, c.h, c.bw, c.bh), c.out)
            << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
}

// With the flag set, an image is kept at its own size only if it fits in both directions; 100 by
// 400 fits a 400 high box exactly and stays, while 1000 by 80 is too wide and is fitted to 500 by
// 40.
TEST(Fit, SlideshowKeepsSmallImages) {
    EXPECT_EQ(FitSize(100, 80, 500, 400, false), (TSize{500, 400}));
    EXPECT_EQ(FitSize(100, 80, 500, 400, true), (TSize{100, 80}));
    // Only smaller in both directions.
    EXPECT_EQ(FitSize(100, 400, 500, 400, true), (TSize{100, 400}));
    EXPECT_EQ(FitSize(1000, 80, 500, 400, true), (TSize{500, 40}));
}

// Centring truncates the half gap: (400 − 5) / 2 = 197.5 gives top 197, and (500 − 101) / 2 =
// 199.5 gives left 199; a size larger than the box is clipped to the box.
TEST(Fit, PlacementIsCentredAndLimited) {
    EXPECT_EQ(FitPlacement({500, 5}, 500, 400), (TRect{0, 197, 500, 202}));
    EXPECT_EQ(FitPlacement({101, 51}, 500, 400), (TRect{199, 174, 300, 225}));
    EXPECT_EQ(FitPlacement({900, 900}, 500, 400), (TRect{0, 0, 500, 400}));
}

// In fit mode the box is the client width by the visible height below top, 30 to 430, and neither
// bars nor the hand tool appear even for a 5000 by 5000 surface.
TEST(ScrollBox, FitModeTakesTheWholeArea) {
    ScrollBoxInput in;
    in.top = 30;
    in.clientWidth = 640;
    in.visibleHeight = 400;
    in.surfaceWidth = 5000;
    in.surfaceHeight = 5000;
    in.thumbSize = 16;
    in.alignment = 3;
    in.fitMode = true;
    const ScrollBoxLayout l = LayOutScrollBox(in);
    EXPECT_EQ(l.box, (TRect{0, 30, 640, 430}));
    EXPECT_FALSE(l.scrollBarsShown);
    EXPECT_FALSE(l.handReady);
}

// A bar appears only when the surface exceeds the area on that axis, and the box grows by the
// thumb size on that side so the visible part stays 640 by 400; one extra column, 641, adds a
// horizontal bar and a bottom of 416.
TEST(ScrollBox, BarsLieOutsideTheVisibleArea) {
    struct Case {
        int sw, sh;
        TRect box;
        bool h, v, ready;
    } cases[] = {
        {100, 100, {0, 0, 640, 400}, false, false, false},
        {640, 400, {0, 0, 640, 400}, false, false, false},
        {641, 400, {0, 0, 640, 416}, true, false, true},
        {640, 401, {0, 0, 656, 400}, false, true, true},
        {2000, 2000, {0, 0, 656, 416}, true, true, true},
    };
    for (const Case& c : cases) {
        ScrollBoxInput in;
        in.clientWidth = 640;
        in.visibleHeight = 400;
        in.surfaceWidth = c.sw;
        in.surfaceHeight = c.sh;
        in.thumbSize = 16;
        const ScrollBoxLayout l = LayOutScrollBox(in);
        EXPECT_EQ(l.box, c.box) << c.sw << "x" << c.sh;
        EXPECT_EQ(l.horizontalBar, c.h);
        EXPECT_EQ(l.verticalBar, c.v);
        EXPECT_EQ(l.handReady, c.ready);
        EXPECT_EQ(l.VisibleWidth(), 640);
        EXPECT_EQ(l.VisibleHeight(), 400);
    }
}

// For every factor the box is pushed right and down by the remainder of the area, so the visible
// part is a whole multiple of f and less than f short of the area.
TEST(ScrollBox, VisibleSizeIsAWholeMultipleOfTheFactor) {
    for (int f = 2; f <= 8; ++f)
        for (int thumb : {0, 15, 16, 17})
            for (int cw = 300; cw < 320; ++cw)
                for (int vh = 200; vh < 210; ++vh) {
                    ScrollBoxInput in;
                    in.top = 24;
                    in.clientWidth = cw;
                    in.visibleHeight = vh;
                    in.surfaceWidth = 1000 * f;
                    in.surfaceHeight = 1000 * f;
                    in.thumbSize = thumb;
                    in.alignment = f;
                    const ScrollBoxLayout l = LayOutScrollBox(in);
                    ASSERT_EQ(l.VisibleWidth() % f, 0) << f << " " << cw;
                    ASSERT_EQ(l.VisibleHeight() % f, 0) << f << " " << vh;
                    // The box ends where the area ends plus the bars, so they stay hidden.
                    ASSERT_EQ(l.box.Right, cw + thumb);
                    ASSERT_EQ(l.box.Bottom, 24 + vh + thumb);
                    ASSERT_EQ(l.box.Left, cw % f);
                    ASSERT_EQ(l.box.Top, 24 + vh % f);
                    ASSERT_GT(l.VisibleWidth(), cw - f);
                }
}

// 1001 % 3 is 2, so the left edge moves to 2 and 999 columns show; 700 % 3 is 1, giving top 1 and
// 699 rows; the box then ends at 1001 + 17 and 700 + 17.
TEST(ScrollBox, ThreeHundredPercent) {
    ScrollBoxInput in;
    in.clientWidth = 1001;
    in.visibleHeight = 700;
    in.surfaceWidth = 3000;
    in.surfaceHeight = 3000;
    in.thumbSize = 17;
    in.alignment = IntegerZoomFactor(300);
    const ScrollBoxLayout l = LayOutScrollBox(in);
    EXPECT_EQ(l.VisibleWidth(), 999);
    EXPECT_EQ(l.VisibleHeight(), 699);
    EXPECT_EQ(l.box, (TRect{2, 1, 1018, 717}));
}

// In media mode the box is just the area, 320 by 240 below top 10, with no room for bars although
// the surface is 900 wide, and the cursor is left alone.
TEST(ScrollBox, MediaModeLeavesBarsAndCursor) {
    ScrollBoxInput in;
    in.top = 10;
    in.clientWidth = 320;
    in.visibleHeight = 240;
    in.surfaceWidth = 900;
    in.mediaMode = true;
    const ScrollBoxLayout l = LayOutScrollBox(in);
    EXPECT_EQ(l.box, (TRect{0, 10, 320, 250}));
    EXPECT_FALSE(l.changeCursor);
}

// The percentage is rounded to nearest, 33.5 giving 34, and an empty range gives 0 rather than
// dividing by zero.
TEST(Scroll, PercentOfRange) {
    EXPECT_EQ(ScrollPercent(0, 1000), 0);
    EXPECT_EQ(ScrollPercent(500, 1000), 50);
    EXPECT_EQ(ScrollPercent(333, 1000), 33);
    EXPECT_EQ(ScrollPercent(335, 1000), 34); // rounded
    EXPECT_EQ(ScrollPercent(10, 0), 0);
}

// The old percentage is applied to the new range; with a factor above 1 the result is clamped to
// range minus visible and then rounded down to the factor, e.g. 90 percent of 3001 is 2700,
// clamped to 3001 − 999 = 2002, then 2001.
TEST(Scroll, PositionsAfterAZoom) {
    struct Case {
        int ph, pv, rw, rh, vw, vh, f;
        ScrollPositions pos;
    } cases[] = {
        {50, 50, 2000, 1000, 500, 400, 1, {1000, 500}},
        {90, 90, 2000, 1000, 500, 400, 1, {1800, 900}},  // no clamp without a factor
        {90, 90, 2000, 1000, 500, 400, 2, {1500, 600}},  // clamped to range − visible
        {33, 33, 3000, 3000, 999, 699, 3, {990, 990}},   // rounded down to 3
        {90, 90, 3001, 3001, 999, 699, 3, {2001, 2301}}, // clamp, then round down
        {50, 50, 300, 200, 999, 699, 3, {0, 0}},         // image smaller than the view
    };
    for (const Case& c : cases)
        EXPECT_EQ(RescrollPositions(c.ph, c.pv, c.rw, c.rh, c.vw, c.vh, c.f), c.pos)
            << c.ph << " " << c.rw << " f" << c.f;
}

// Without auto size the window keeps its top left and may run off the screen; with it the window
// is moved back, 1024 − 600 = 424; auto centre gives (1024 − 600) / 2 = 212; maximised or
// minimised gives no change.
TEST(Window, SizingRule) {
    const TRect screen{0, 0, 1024, 768};
    const TRect at{600, 500, 900, 700};
    struct Case {
        int w, h;
        bool autoSize, autoCenter, maximised, minimised;
        std::optional<TRect> out;
    } cases[] = {
        {300, 200, false, false, false, false, TRect{600, 500, 900, 700}},
        {600, 400, false, false, false, false, TRect{600, 500, 1200, 900}}, // stays put
        {600, 400, true, false, false, false, TRect{424, 368, 1024, 768}},  // back on screen
        {600, 400, true, true, false, false, TRect{212, 184, 812, 584}},    // centred
        {1200, 900, true, false, false, false, TRect{0, 0, 1200, 900}},     // never above 0
        {300, 200, true, true, true, false, std::nullopt},
        {300, 200, true, true, false, true, std::nullopt},
    };
    // The centre is measured from the screen's own left edge: 1024 + (1024 − 100) / 2 = 1486.
    for (const Case& c : cases)
        EXPECT_EQ(WindowSizingRule(at, c.w, c.h, screen, c.autoSize, c.autoCenter, c.maximised,
                                   c.minimised),
                  c.out)
            << c.w << "x" << c.h;
    // A screen that does not start at the origin.
    EXPECT_EQ(
        WindowSizingRule({0, 0, 10, 10}, 100, 100, {1024, 0, 2048, 768}, true, true, false, false),
        (TRect{1486, 334, 1586, 434}));
}

TEST(Window, SizeForTheImageIsLimitedToTheScreen) {
    // The frame extra is added to the image, 640 + 8 and 480 + 60, and the result is capped at the
    // screen.
    EXPECT_EQ(WindowSizeFor(640, 480, {8, 60}, {1024, 768}), (TSize{648, 540}));
    EXPECT_EQ(WindowSizeFor(3000, 2000, {8, 60}, {1024, 768}), (TSize{1024, 768}));
}

// Without the flag the minimum is 360 whatever the widths; with it, 16 plus the sum of the widths.
TEST(Window, MinimumWidth) {
    EXPECT_EQ(MinimumWindowWidth(false, {50, 60}), 360);
    EXPECT_EQ(MinimumWindowWidth(true, {50, 60, 70}), 16 + 60 + 70);
    EXPECT_EQ(MinimumWindowWidth(true, {}), 16);
    struct Case {
        int width;
        bool fit, fitTo, menu;
        int out;
    } cases[] = {
        {100, false, true, false, 200}, {100, false, true, true, 360}, {100, true, true, true, 100},
        {100, false, false, true, 100}, {500, false, true, true, 500},
    };
    // A width below the minimum is raised either to the passed 200 or to 360, depending on the
    // flags; with fit set or fitTo clear it is unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(ApplyMinimumWidth(c.width, c.fit, c.fitTo, c.menu, 200), c.out) << c.width;
}

TEST(Window, FitToFraction) {
    const TSize extra{8, 90}, screen{1024, 768};
    // A 3000 by 2000 image at 1:2 needs more than the screen.
    EXPECT_EQ(FractionWindowSize(3000, 2000, 2, extra, screen), (TSize{1024, 768}));
    // The image is divided by the fraction and the frame added: 3000 / 4 + 8 = 758, 2000 / 4 + 90
    // = 590; at 1:2 the result exceeds the screen and is capped.
    EXPECT_EQ(FractionWindowSize(3000, 2000, 4, extra, screen), (TSize{758, 590}));
    // Division truncates: 1000 / 3 = 333 plus 8 is 341, and 700 / 3 = 233 plus 90 is 323.
    EXPECT_EQ(FractionWindowSize(1000, 700, 3, extra, screen), (TSize{341, 323}));
    // Too small in one direction: nothing.
    EXPECT_EQ(FractionWindowSize(200, 20, 4, {0, 0}, screen), std::nullopt);
    EXPECT_EQ(FractionWindowSize(200, 256, 4, {0, 0}, screen), std::nullopt);
    // A side of 50 after dividing is refused and 64 is accepted, so either side too small gives no
    // size.
    EXPECT_EQ(FractionWindowSize(256, 256, 4, {0, 0}, screen), (TSize{64, 64}));
    // On a double-density screen the image's device pixels take half the room.
    EXPECT_EQ(FractionWindowSize(3000, 2000, 4, extra, screen, 2.0), (TSize{383, 340}));
}

// Below 8 bits panning goes in steps of 8 and the anchor step is 8 for 1 bit or the factor for 4
// bits; from 8 bits on both equal the factor, at least 1.
TEST(HandTool, RoundingSteps) {
    struct Case {
        int bpp, zoom, anchor, pan;
    } cases[] = {
        {1, 100, 8, 8}, {1, 300, 8, 8},  {4, 100, 1, 8},  {4, 300, 3, 8},  {8, 100, 1, 1},
        {8, 200, 2, 2}, {24, 150, 1, 1}, {24, 300, 3, 3}, {24, 800, 8, 8},
    };
    for (const Case& c : cases) {
        const int f = IntegerZoomFactor(c.zoom);
        EXPECT_EQ(AnchorStep(c.bpp, f), c.anchor) << c.bpp << "@" << c.zoom;
        EXPECT_EQ(PanStep(c.bpp, f), c.pan) << c.bpp << "@" << c.zoom;
    }
    EXPECT_EQ(RoundDownTo(17, 8), 16);
    EXPECT_EQ(RoundDownTo(17, 1), 17);
    // Rounding goes toward minus infinity, so −1 becomes −2, not 0.
    EXPECT_EQ(RoundDownTo(-1, 2), -2);
}

TEST(HandTool, PanningAtTwoHundredPercentMovesInStepsOfTwo) {
    // The image sits at -400, -300 (scrolled); the mouse grabbed it at 600, 500.
    int anchorX = 600, anchorY = 500, left = -400, top = -300;
    // The expected position is minus left less the rounded mouse movement, e.g. dx 0: 601 rounds
    // to 600, giving 400 − 600 + 600 = 400; the anchor never moves.
    for (int dx = -9; dx <= 9; ++dx) {
        const auto m = PanTo(601 + dx, 501 - dx, PanStep(24, 2), anchorX, anchorY, left, top);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->positions.horizontal % 2, 0);
        EXPECT_EQ(m->positions.vertical % 2, 0);
        EXPECT_EQ(m->positions.horizontal, 400 - RoundDownTo(601 + dx, 2) + 600);
        EXPECT_EQ(m->anchorX, 600);
    }
}

TEST(HandTool, PanningStopsAtTheOrigin) {
    // Dragging right past the left edge: the anchor follows the mouse.
    const auto m = PanTo(150, 40, 1, 100, 50, -20, 0);
    // Horizontally 20 − (150 − 100) = −30 is clamped to 0 and the anchor takes the mouse x;
    // vertically 0 − (40 − 50) = 10 with the anchor kept.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->positions, (ScrollPositions{0, 10}));
    EXPECT_EQ(m->anchorX, 150);
    EXPECT_EQ(m->anchorY, 50);
    // A negative coordinate changes nothing.
    EXPECT_FALSE(PanTo(-1, 40, 1, 100, 50, -20, 0));
    EXPECT_FALSE(PanTo(5, -3, 1, 100, 50, -20, 0));
    // Positions of images below 8 bits go in steps of 8.
    const auto four = PanTo(107, 50, PanStep(4, 1), 96, 48, -200, -100);
    ASSERT_TRUE(four);
    // The 11-pixel move rounds down to 8 and the 2-pixel one to 0.
    EXPECT_EQ(four->positions, (ScrollPositions{200 - 8, 100 - 0}));
}

TEST(HiDpi, LogicalAlignment) {
    struct Case {
        int step;
        double dpr;
        int out;
    } cases[] = {{1, 2.0, 1}, {2, 1.0, 2}, {3, 1.0, 3}, {2, 2.0, 1}, {3, 2.0, 3},
                 {4, 2.0, 2}, {8, 2.0, 4}, {3, 1.5, 2}, {6, 1.5, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(LogicalAlignment(c.step, c.dpr), c.out) << c.step << "@" << c.dpr;
    // Device to logical rounds up, 101 / 2 = 50.5 giving 51, so a logical size covers every device
    // pixel.
    EXPECT_EQ(DeviceToLogical(101, 2.0), 51);
    EXPECT_EQ(DeviceToLogical(100, 2.0), 50);
    EXPECT_EQ(DeviceToLogical(100, 1.0), 100);
    EXPECT_EQ(LogicalToDevice(51, 2.0), 102);
    // 3 × 1.5 = 4.5 becomes 4 device pixels.
    EXPECT_EQ(LogicalToDevice(3, 1.5), 4);
}
