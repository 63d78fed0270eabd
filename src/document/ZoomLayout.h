#pragma once
// The arithmetic of the image view: the displayed size at a magnification,
// the aspect fit into the window, the scroll box layout that keeps enlarged
// pixels whole, the scroll positions kept across a change of magnification,
// the window sizes for the image and the rounding of the hand tool. Pure
// functions; the main window supplies the measurements and applies the
// results.

#include "codecs/model/Geometry.h"

#include <optional>
#include <vector>

namespace lumara {

inline constexpr int kZoomMinimum = 25;
inline constexpr int kZoomMaximum = 800;
inline constexpr int kZoomStep = 25;
// Windows smaller than this in either direction are not made by Fit to 1:n.
inline constexpr int kSmallestFractionWindow = 64;
// Width a window keeps while its menu bar is shown (and without a tool bar).
inline constexpr int kMenuBarMinimumWidth = 360;

struct TSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TSize&) const = default;
};

// ZoomPercent / 100; callers treat values below 2 as no integer factor.
int IntegerZoomFactor(int zoomPercent);

// Zoom + and Zoom −: one step, nothing at the ends of the range.
int ZoomIn(int zoomPercent);
int ZoomOut(int zoomPercent);
// A value typed into Zoom to, rounded down to a whole step and kept in range.
int ZoomFromDialogValue(int value);

// trunc(size × zoomPercent × 0.01).
TSize DisplayedSize(int imageWidth, int imageHeight, int zoomPercent);

// W by H scaled into a box of boxWidth by boxHeight keeping its proportions;
// small images are enlarged. Both results at least 1.
TSize AspectFit(int width, int height, int boxWidth, int boxHeight);

// The size fit mode gives the image: the aspect fit, except that during a
// slideshow an image smaller than the box in both directions keeps its size.
TSize FitSize(int imageWidth, int imageHeight, int boxWidth, int boxHeight, bool slideshowRunning);

// The surface's rectangle in fit mode: size limited to the box and centred.
TRect FitPlacement(TSize size, int clientWidth, int visibleHeight);

// What the scroll box layout needs to know.
struct ScrollBoxInput {
    int top = 0;           // below the visible tool-bar and path-box panels
    int clientWidth = 0;   // the window's client width
    int visibleHeight = 0; // client height less the visible bars
    int surfaceWidth = 0;  // the surface's displayed size
    int surfaceHeight = 0;
    int alignment = 1; // the visible size becomes a multiple of this (1: any)
    int thumbSize = 0; // scroll-bar thickness
    bool mediaMode = false;
    bool fitMode = false;
};

struct ScrollBoxLayout {
    TRect box;                   // the scroll box, scroll bars included
    bool scrollBarsShown = true; // false in fit mode
    bool horizontalBar = false;  // the image is wider than the visible area
    bool verticalBar = false;    // the image is taller than the visible area
    bool handReady = false;      // the hand tool can pan
    bool changeCursor = true;    // false in media mode: the layout leaves the cursor alone
    int thumb = 0;
    // The part of the box that shows the image.
    int VisibleWidth() const { return box.Width() - (verticalBar ? thumb : 0); }
    int VisibleHeight() const { return box.Height() - (horizontalBar ? thumb : 0); }
};

// Outside fit mode the scroll bars sit just outside the visible area, so the
// whole area shows the image and panning is done with the hand tool. With an
// alignment of 2 or more the box gives up the remainder at its left and top
// so that the visible part is a whole multiple of it.
ScrollBoxLayout LayOutScrollBox(const ScrollBoxInput& in);

// A scroll position as a whole percentage of its range.
int ScrollPercent(int position, int range);

struct ScrollPositions {
    int horizontal = 0;
    int vertical = 0;
    bool operator==(const ScrollPositions&) const = default;
};

// The positions after a change of magnification: the kept percentages of
// the new ranges; with an alignment of 2 or more kept inside the range and
// rounded down to the alignment; never negative.
ScrollPositions RescrollPositions(int percentHorizontal, int percentVertical, int rangeWidth,
                                  int rangeHeight, int visibleWidth, int visibleHeight,
                                  int alignment);

// Window-sizing rule: the bounds a window of w by h gets, or none when it is
// maximised or minimised. Left and top stay unless Auto Size moves the window
// back onto the screen or Auto Center centres it.
std::optional<TRect> WindowSizingRule(const TRect& current, int w, int h, const TRect& screen,
                                      bool autoSize, bool autoCenter, bool maximised,
                                      bool minimised);

// Outer window size for a content area of width by height: the extras are
// what the window has beside its image area (frame, menu bar, panels, status
// bar); each result limited to the screen.
TSize WindowSizeFor(int contentWidth, int contentHeight, TSize extra, TSize screen);

// The width below which Adjust window and sizing to the image do not go:
// with the tool bar, 16 plus the widths of all its buttons but the first.
int MinimumWindowWidth(bool toolBarShown, const std::vector<int>& buttonWidths);

// The width rule of sizing the window to the image and of Adjust window.
int ApplyMinimumWidth(int width, bool fitMode, bool fitToEnabled, bool menuBarShown,
                      int minimumWidth);

// Fit to 1:n: the window size for 1/n of the image, or none when it would be
// smaller than 64 in either direction.
// dpr: device pixels per logical pixel (the image is counted in device pixels).
std::optional<TSize> FractionWindowSize(int imageWidth, int imageHeight, int n, TSize extra,
                                        TSize screen, double dpr = 1.0);

// Rounding of the hand tool. The anchor: to 8 for 1-bit images, otherwise to
// the integer factor when it is 2 or more. A position: to 8 below 8 bits per
// pixel, otherwise to the integer factor when 2 or more; never negative.
int AnchorStep(int bitsPerPixel, int zoomFactor);
int PanStep(int bitsPerPixel, int zoomFactor);
int RoundDownTo(int value, int step);

struct PanMove {
    ScrollPositions positions; // the new scroll positions
    int anchorX = 0;
    int anchorY = 0;
};

// One mouse move of the hand tool. x, y: the mouse in surface coordinates,
// rounded down to step here; anchor: the last position; surfaceLeft,
// surfaceTop: the surface's position in the scroll box (minus the scroll
// positions). None for a negative coordinate.
std::optional<PanMove> PanTo(int x, int y, int step, int anchorX, int anchorY, int surfaceLeft,
                             int surfaceTop);

// On a screen with devicePixelRatio dpr, the smallest number of logical
// pixels that is a whole multiple of step device pixels (1 when step is
// below 2; step itself when dpr is 1; at most step).
int LogicalAlignment(int step, double dpr);

// Device pixels to the logical pixels that cover them.
int DeviceToLogical(int devicePixels, double dpr);
// Logical pixels to the device pixels they hold.
int LogicalToDevice(int logicalPixels, double dpr);

} // namespace lumara
