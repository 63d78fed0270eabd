/*
 * Scales whole pictures and works out aspect-kept sizes. ResizePicture checks the output size
 * first, then sends 1-bit pictures with a preserving copy to ScaleBilevel and everything else to
 * ScaleFiltered. FitIntoBox and the size dialog share AspectSide's rounding.
 */
#include "Resize.h"

#include "GeometryLimits.h"
#include "codecs/imglib/ImgResample.h"

#include <algorithm>

namespace lumara {

Bitmap ResizePicture(const Bitmap& picture, int width, int height, ResizeCopy copy) {
    const bool bilevel = copy != ResizeCopy::Normal && picture.Depth() == 1;
    const bool same = width == picture.Width() && height == picture.Height();
    // The check uses the depth the result will have: the source depth for an unchanged size or a
    // bilevel scale, and 24 otherwise.
    CheckOutputSize(width, height, bilevel || same ? picture.Depth() : 24);
    if (same) return picture;
    const TRect whole{0, 0, picture.Width(), picture.Height()};
    Bitmap out;
    if (bilevel) {
        const int64_t work = int64_t(height) * picture.Width() + int64_t(width) * height;
        out = ScaleBilevel(picture, whole, width, height, copy == ResizeCopy::PreserveBlack,
                           GeometryThreads(work));
    } else {
        out = ScaleFiltered(
            picture, whole, width, height, ResampleKind::Smooth,
            GeometryThreads(FilteredWork(picture.Width(), picture.Height(), width, height)));
    }
    out.handleType = picture.handleType;
    return out;
}

int64_t AspectSide(int64_t side, int64_t from, int64_t to) {
    if (from <= 0) return 1;
    // Rounds half up. E.g. side 100, from 3, to 2 gives (400 + 3) / 6 = 67. A non-positive from
    // gives 1.
    return std::max<int64_t>(1, (side * to * 2 + from) / (from * 2));
}

FittedSize FitIntoBox(int width, int height, int boxWidth, int boxHeight) {
    // Width-bound when width / height >= boxWidth / boxHeight.
    if (int64_t(width) * boxHeight >= int64_t(boxWidth) * height)
        return {std::max(1, boxWidth),
                int(std::clamp<int64_t>(AspectSide(boxWidth, width, height), 1, boxHeight))};
    return {int(std::clamp<int64_t>(AspectSide(boxHeight, height, width), 1, boxWidth)),
            std::max(1, boxHeight)};
}

} // namespace lumara
