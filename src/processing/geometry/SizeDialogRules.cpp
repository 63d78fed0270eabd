/*
 * Stateless arithmetic that the size dialog applies to typed values. KeepAspect goes through
 * AspectSide, so the dialog and the resize round the same way.
 */
#include "SizeDialogRules.h"

#include "Resize.h"

#include <algorithm>
#include <cmath>

namespace lumara {

LimitedSide LimitSide(int64_t typed, int maximum) {
    // A maximum below 1 is treated as 1; limited is set whenever the value had to move.
    const int64_t v = std::clamp<int64_t>(typed, 1, std::max(1, maximum));
    return {int(v), v != typed};
}

LimitedSide SideFromScale(double percent, int start, int maximum) {
    // Clamped before the conversion: beyond this every side is at its maximum.
    constexpr double kMaxPercent = 1e9;
    // NaN and minus infinity become 0; plus infinity becomes the largest scale.
    if (!std::isfinite(percent)) percent = percent > 0 ? kMaxPercent : 0;
    percent = std::clamp(percent, 0.0, kMaxPercent);
    const int64_t hundredths = int64_t(std::trunc(percent * 100));
    // Rounds half up in hundredths. E.g. 150.5% of 640 is (15050 * 640 + 5000) / 10000 = 963.
    const int64_t side = (hundredths * int64_t(std::max(start, 0)) + 5000) / 10000;
    return LimitSide(side, maximum);
}

int ScaleOf(int side, int start) {
    if (start <= 0) return 0;
    return int(std::min<int64_t>(int64_t(side) * 100 / start, INT32_MAX));
}

AspectPair KeepAspect(int changed, int start, int otherStart, int otherMaximum, int maximum) {
    int64_t other = AspectSide(changed, start, otherStart);
    if (other > otherMaximum) {
        // E.g. changed 2000 of start 1000, with otherStart 500 and otherMaximum 800: other would
        // be 1000, so it becomes 800 and changed becomes 1600.
        other = otherMaximum;
        changed = int(std::clamp<int64_t>(AspectSide(other, otherStart, start), 1, maximum));
    }
    return {changed, int(std::max<int64_t>(other, 1))};
}

double ScaleUp(double percent) {
    // Goes to the next whole number plus 0.9, so 101.9 goes up to 102.9.
    return std::floor(percent) + 1 + 0.9;
}

double ScaleDown(double percent) {
    return std::max(0.0, std::floor(percent) - 1);
}

} // namespace lumara
