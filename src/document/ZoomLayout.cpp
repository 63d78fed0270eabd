/*
 * Works out the viewer's layout arithmetic without holding any state. It covers zoom percentages
 * and the size a zoom draws at, fitting a picture into a box and centring it, and the scroll box
 * with its bars. It also keeps scroll positions across a relayout as percentages, places and sizes
 * the window, and sets the pan and anchor steps. Conversion between device and logical pixels is
 * here too. Callers pass in every size, so each function stands on its own.
 */
#include "ZoomLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace lumara {

namespace {

// MulDiv's rounding (half away from zero) over 64-bit operands, for the
// aspect fit, whose doubled sizes may pass an int; the result is clamped to int.
int64_t mulDiv64(int64_t a, int64_t b, int64_t c) {
    // A zero divisor gives 0. The product is formed in __int128 so two 64-bit operands cannot
    // overflow. Half the divisor is added to the magnitude before dividing and the sign is then
    // restored, so 7*1/2 gives 4 and -7*1/2 gives -4.
    if (c == 0) return 0;
    __int128 num = static_cast<__int128>(a) * b;
    const bool neg = (num < 0) != (c < 0);
    if (num < 0) num = -num;
    const __int128 d = c < 0 ? -static_cast<__int128>(c) : c;
    __int128 q = (num + d / 2) / d;
    if (neg) q = -q;
    if (q > INT_MAX) return INT_MAX;
    if (q < INT_MIN) return INT_MIN;
    return static_cast<int64_t>(q);
}

int atLeastOne(int64_t v) {
    // Keeps every fitted side at least one pixel.
    return v < 1 ? 1 : int(v);
}

} // namespace

int IntegerZoomFactor(int zoomPercent) {
    // Truncates: 250 gives 2, and 50 gives 0.
    return zoomPercent / 100;
}

int ZoomIn(int zoomPercent) {
    // Steps only while below the limit; at or above it the zoom stays where it is.
    return zoomPercent < kZoomMaximum ? zoomPercent + kZoomStep : zoomPercent;
}

int ZoomOut(int zoomPercent) {
    return zoomPercent > kZoomMinimum ? zoomPercent - kZoomStep : zoomPercent;
}

int ZoomFromDialogValue(int value) {
    // Clamped to the range, then rounded down to a multiple of kZoomStep.
    const int v = std::clamp(value, kZoomMinimum, kZoomMaximum);
    return v - v % kZoomStep;
}

TSize DisplayedSize(int imageWidth, int imageHeight, int zoomPercent) {
    // The product with the 0.01 of the real type is never below the exact
    // quotient and far too close to it to reach the next integer, so the
    // truncation equals the integer quotient of non-negative operands.
    auto scaled = [zoomPercent](int v) {
        // Example: 333 at 150 percent is 49950 / 100 = 499. The product is 64-bit so large zooms
        // cannot overflow.
        const int64_t p = int64_t(v) * zoomPercent;
        const int64_t q = p >= 0 ? p / 100 : -((-p) / 100);
        return int(std::clamp<int64_t>(q, INT_MIN, INT_MAX));
    };
    return {scaled(imageWidth), scaled(imageHeight)};
}

TSize AspectFit(int width, int height, int boxWidth, int boxHeight) {
    int64_t w = std::max(width, 1), h = std::max(height, 1);
    const int64_t bw = boxWidth, bh = boxHeight;
    int64_t outW = bw, outH = bh;
    // Enlarge a small image first so the proportions are taken at a size at
    // least as large as the box.
    while (bw > w || h < bh) {
        w *= 2;
        h *= 2;
    }
    // Doubling keeps the ratio. A landscape picture fills the box's width, and a portrait or
    // square one its height. Example: 100 x 50 in a 400 x 300 box doubles to 800 x 400, then
    // height = 400*400/800 = 200, giving 400 x 200.
    if (h < w)
        outH = mulDiv64(h, bw, w);
    else
        outW = mulDiv64(w, bh, h);
    if (outW > bw) {
        outH = mulDiv64(outH, bw, outW);
        outW = bw;
    }
    // When the first fit overflows the other side, it is scaled down again. For example, 1000 x
    // 900 in 400 x 100 first gives 400 x 360, then 400*100/360 rounds to 111, giving 111 x 100.
    if (outH > bh) {
        outW = mulDiv64(outW, bh, outH);
        outH = bh;
    }
    return {atLeastOne(outW), atLeastOne(outH)};
}

TSize FitSize(int imageWidth, int imageHeight, int boxWidth, int boxHeight, bool slideshowRunning) {
    // During a slideshow a picture smaller than the box on both sides is shown at its own size
    // instead of being enlarged.
    if (slideshowRunning && imageWidth < boxWidth && imageHeight < boxHeight)
        return {imageWidth, imageHeight};
    return AspectFit(imageWidth, imageHeight, boxWidth, boxHeight);
}

TRect FitPlacement(TSize size, int clientWidth, int visibleHeight) {
    const int w = std::min(size.Width, clientWidth), h = std::min(size.Height, visibleHeight);
    // Centred, with an odd leftover pixel falling on the right or the bottom.
    const int left = (clientWidth - w) / 2, top = (visibleHeight - h) / 2;
    return {left, top, left + w, top + h};
}

ScrollBoxLayout LayOutScrollBox(const ScrollBoxInput& in) {
    ScrollBoxLayout out;
    const int cw = std::max(in.clientWidth, 0), vh = std::max(in.visibleHeight, 0);
    out.thumb = in.thumbSize;
    // Media mode takes the whole visible area and leaves the cursor alone.
    if (in.mediaMode) {
        out.box = {0, in.top, cw, in.top + vh};
        out.changeCursor = false;
        return out;
    }
    if (in.fitMode) {
        out.scrollBarsShown = false;
        out.box = {0, in.top, cw, in.top + vh};
        return out;
    }
    // The remainders are taken from the visible part itself, so what shows
    // is a whole number of enlarged pixels whatever the scroll-bar thickness.
    int rw = 0, rb = 0;
    // Example at alignment 3 with an area 1000 pixels wide: rw = 1, so the box starts one pixel in
    // and shows 333 whole enlarged pixels in 999.
    if (in.alignment >= 2) {
        rw = cw % in.alignment;
        rb = vh % in.alignment;
    }
    const int aw = cw - rw, ah = vh - rb;
    // The bars are decided against the aligned area, and the box then grows by thumbSize for each
    // bar shown.
    out.verticalBar = in.surfaceHeight > ah;
    out.horizontalBar = in.surfaceWidth > aw;
    out.handReady = out.verticalBar || out.horizontalBar;
    const int extraWidth = out.verticalBar ? in.thumbSize : 0;
    const int extraHeight = out.horizontalBar ? in.thumbSize : 0;
    out.box = {rw, in.top + rb, rw + aw + extraWidth, in.top + rb + ah + extraHeight};
    return out;
}

int ScrollPercent(int position, int range) {
    // An empty range gives 0 instead of dividing by it.
    if (range <= 0) return 0;
    return MulDiv(position, 100, range);
}

int RoundDownTo(int value, int step) {
    // Steps below 2 leave the value alone. Negative values go further down: -5 to step 4 gives -8,
    // while 7 gives 4.
    if (step < 2) return value;
    const int r = value % step;
    return r < 0 ? value - r - step : value - r;
}

ScrollPositions RescrollPositions(int percentHorizontal, int percentVertical, int rangeWidth,
                                  int rangeHeight, int visibleWidth, int visibleHeight,
                                  int alignment) {
    auto one = [alignment](int percent, int range, int visible) {
        // With alignment, the position is first pulled back so the visible part ends within the
        // range, then aligned, then kept non-negative. For example, 80 percent of 1000 with 400
        // visible gives 800, pulled back to 600, and alignment 7 makes that 595.
        int pos = MulDiv(percent, range, 100);
        if (alignment > 1) {
            if (pos + visible > range) pos = range - visible;
            pos = RoundDownTo(pos, alignment);
        }
        return std::max(pos, 0);
    };
    return {one(percentHorizontal, rangeWidth, visibleWidth),
            one(percentVertical, rangeHeight, visibleHeight)};
}

std::optional<TRect> WindowSizingRule(const TRect& current, int w, int h, const TRect& screen,
                                      bool autoSize, bool autoCenter, bool maximised,
                                      bool minimised) {
    // A maximised or minimised window is not moved.
    if (maximised || minimised) return std::nullopt;
    int left = current.Left, top = current.Top;
    if (autoSize) {
        // Pulls the window back so its right and bottom edges stay on screen.
        if (left + w > screen.Right) left = screen.Right - w;
        if (top + h > screen.Bottom) top = screen.Bottom - h;
    }
    if (autoCenter) {
        // Centring replaces the pulled-back position.
        left = screen.Left + (screen.Width() - w) / 2;
        top = screen.Top + (screen.Height() - h) / 2;
    }
    // Applied last, so a window larger than the screen keeps its top-left corner on screen.
    left = std::max(left, screen.Left);
    top = std::max(top, screen.Top);
    return TRect{left, top, left + w, top + h};
}

TSize WindowSizeFor(int contentWidth, int contentHeight, TSize extra, TSize screen) {
    // The content plus the frame around it, capped at the screen size.
    return {std::min(contentWidth + extra.Width, screen.Width),
            std::min(contentHeight + extra.Height, screen.Height)};
}

int MinimumWindowWidth(bool toolBarShown, const std::vector<int>& buttonWidths) {
    if (!toolBarShown) return kMenuBarMinimumWidth;
    int w = 16;
    // Starts at 16 and adds every button width except the first.
    for (size_t i = 1; i < buttonWidths.size(); ++i)
        w += buttonWidths[i];
    return w;
}

int ApplyMinimumWidth(int width, bool fitMode, bool fitToEnabled, bool menuBarShown,
                      int minimumWidth) {
    // Fit mode and a disabled fit-to both leave the width as it is.
    if (fitMode || !fitToEnabled) return width;
    if (width < minimumWidth) width = minimumWidth;
    if (menuBarShown && width < kMenuBarMinimumWidth) width = kMenuBarMinimumWidth;
    return width;
}

std::optional<TSize> FractionWindowSize(int imageWidth, int imageHeight, int n, TSize extra,
                                        TSize screen, double dpr) {
    // n must be at least 1 to divide by. A window below kSmallestFractionWindow on either side is
    // refused.
    if (n < 1) return std::nullopt;
    const TSize size = WindowSizeFor(DeviceToLogical(imageWidth / n, dpr),
                                     DeviceToLogical(imageHeight / n, dpr), extra, screen);
    if (size.Width < kSmallestFractionWindow || size.Height < kSmallestFractionWindow)
        return std::nullopt;
    return size;
}

int AnchorStep(int bitsPerPixel, int zoomFactor) {
    // 1-bit pictures anchor in steps of 8. Other depths use the integer zoom factor when it is 2
    // or more, else 1.
    if (bitsPerPixel == 1) return 8;
    return zoomFactor >= 2 ? zoomFactor : 1;
}

int PanStep(int bitsPerPixel, int zoomFactor) {
    // Any depth below 8 pans in steps of 8.
    if (bitsPerPixel < 8) return 8;
    return zoomFactor >= 2 ? zoomFactor : 1;
}

std::optional<PanMove> PanTo(int x, int y, int step, int anchorX, int anchorY, int surfaceLeft,
                             int surfaceTop) {
    // Negative coordinates are ignored, and the point is rounded down to the step.
    if (x < 0 || y < 0) return std::nullopt;
    x = std::max(RoundDownTo(x, step), 0);
    y = std::max(RoundDownTo(y, step), 0);
    PanMove move{{}, anchorX, anchorY};
    int left = surfaceLeft + (x - anchorX);
    // Dragging past the surface's left or top edge stops at 0 and moves the anchor to the current
    // point, so later moves count from there. Example: surfaceLeft -100, anchor 50 and x 80 give
    // left -70, a scroll position of 70.
    if (left > 0) {
        move.anchorX = x;
        left = 0;
    }
    int top = surfaceTop + (y - anchorY);
    if (top > 0) {
        move.anchorY = y;
        top = 0;
    }
    move.positions = {-left, -top};
    return move;
}

// Finds the smallest logical step whose device size is a whole number of step-sized units. For
// example, step 2 at ratio 1.5 tries 1, 2 and 3, then returns 4, since 4 logical pixels are 6
// device pixels. With no match within 4*step it returns step.
int LogicalAlignment(int step, double dpr) {
    if (step < 2) return 1;
    if (!(dpr > 0) || dpr == 1.0) return step;
    for (int m = 1; m <= 4 * step; ++m) {
        const double devices = m * dpr / step;
        if (std::fabs(devices - std::round(devices)) < 1e-6) return m;
    }
    return step;
}

int DeviceToLogical(int devicePixels, double dpr) {
    if (!(dpr > 0) || dpr == 1.0) return devicePixels;
    // Rounded up, with a small margin so an exact quotient that comes out a hair high does not
    // gain a pixel: 301 device pixels at 1.5 give 201, and 300 give 200.
    return int(std::ceil(devicePixels / dpr - 1e-9));
}

int LogicalToDevice(int logicalPixels, double dpr) {
    if (!(dpr > 0) || dpr == 1.0) return logicalPixels;
    // Rounded down, with a small margin so an exact product that comes out a hair low does not
    // lose a pixel: 201 logical pixels at 1.5 give 301.
    return int(std::floor(logicalPixels * dpr + 1e-9));
}

} // namespace lumara
