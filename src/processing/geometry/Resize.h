#pragma once
// Scaling a whole picture. One resampler serves the menu and the batch lines
// alike: area averaging when a side shrinks, Catmull-Rom cubic when it grows,
// so a recorded RESIZE replays exactly as it was performed.

#include "codecs/model/Bitmap.h"

namespace lumara {

// Copy operations of the size dialog.
enum class ResizeCopy {
    Normal = 0,        // the resampler above; the result is 24-bit
    PreserveBlack = 1, // 1-bit pictures: thin dark lines survive a reduction
    PreserveWhite = 2, // 1-bit pictures: thin light lines survive a reduction
};

// The picture scaled to width x height. An unchanged size is a copy; the
// preserving copies keep a 1-bit picture 1-bit (other depths scale as
// Normal). Raises EGeometryError for a size below 1 or above the pixel limit.
Bitmap ResizePicture(const Bitmap& picture, int width, int height,
                     ResizeCopy copy = ResizeCopy::Normal);

struct FittedSize {
    int width = 1;
    int height = 1;
};

// The largest size of the picture's shape inside the box (enlarging a small
// picture too); every side at least 1.
FittedSize FitIntoBox(int width, int height, int boxWidth, int boxHeight);

// The side that keeps the aspect ratio when the other becomes `side`:
// side / from * to, rounded, at least 1 (64-bit, never wraps).
int64_t AspectSide(int64_t side, int64_t from, int64_t to);

} // namespace lumara
