#pragma once
// The arithmetic of the size dialog, apart from its widgets: what a typed
// scale, a typed side and Keep Aspect Ratio make of the width and height.
// Every result is 64-bit before it is limited, so no input wraps.

#include <cstdint>

namespace lumara {

struct LimitedSide {
    int value = 1;
    bool limited = false; // the input had to be brought into 1..maximum (a beep)
};

// A typed side held to 1..maximum.
LimitedSide LimitSide(int64_t typed, int maximum);

// A typed scale s percent of start: (trunc(s * 100) * start + 5000) div 10000,
// held to 1..maximum. Non-numbers and absurd scales are limited first.
LimitedSide SideFromScale(double percent, int start, int maximum);

// The scale field's text for a side: side * 100 / start, truncated.
int ScaleOf(int side, int start);

struct AspectPair {
    int changed = 1; // the side typed (possibly limited back)
    int other = 1;   // the side derived from it
};

// Keep Aspect Ratio: the other side becomes changed / start * otherStart,
// rounded, at least 1; above otherMaximum it becomes that maximum and the
// typed side is derived back from it.
AspectPair KeepAspect(int changed, int start, int otherStart, int otherMaximum, int maximum);

// The scale field's up and down buttons: 100.0 -> 101.9 up, 101.9 -> 100 down.
double ScaleUp(double percent);
double ScaleDown(double percent);

} // namespace lumara
