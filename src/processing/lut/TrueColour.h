#pragma once
// The one check every pixel pass of this folder makes before touching a bitmap.

#include "ParallelRows.h"
#include "codecs/model/Bitmap.h"

namespace lumara {

// Raises EInvalidGraphic naming the caller when the bitmap holds pixels that
// are not 24-bit; an empty bitmap passes (there is nothing to do).
void RequireTrueColour(const Bitmap& bitmap, const char* caller);

// Pixels in the bitmap (0 when empty), as the threading threshold counts them.
inline int64_t PixelCount(const Bitmap& bitmap) {
    return bitmap.Empty() ? 0 : int64_t{bitmap.Width()} * bitmap.Height();
}

// Runs rowFn(row, width) over every row of a 24-bit bitmap (after the check
// above), split over the cores when the image is large.
template <class RowFn> void ForEachRow(Bitmap& bitmap, const char* caller, RowFn rowFn) {
    RequireTrueColour(bitmap, caller);
    if (bitmap.Empty()) return;
    const int width = bitmap.Width();
    ParallelRows(bitmap.Height(), PixelCount(bitmap), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            rowFn(bitmap.ScanLine(y), width);
    });
}

} // namespace lumara
