/*
 * Fits the batch editor's stored rectangle to the screen: the size is capped, a too-small size is
 * replaced, and the corner is clamped inside.
 */
#include "EditorPlacement.h"

#include <algorithm>

namespace lumara {

TRect PlaceBatchEditor(const TRect& stored, int screenWidth, int screenHeight) {
    int width = std::min(stored.Width(), screenWidth);
    int height = std::min(stored.Height(), screenHeight);
    if (width < 64 || height < 64) {
        width = screenWidth / 2;
        height = screenHeight * 3 / 4;
    }
    // Left 1500 and width 800 on a 1920 screen: min(1500, 1120) gives 1120.
    const int left = std::max(0, std::min(stored.Left, screenWidth - width));
    const int top = std::max(0, std::min(stored.Top, screenHeight - height));
    return TRect{left, top, left + width, top + height};
}

} // namespace lumara
