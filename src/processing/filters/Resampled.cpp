// Enrich and DeLace: a filter run on an enlarged copy, then reduced back.
// Everything happens in new bitmaps; the picture is replaced only at the end,
// so a failure at 24 megapixels (a 150-megapixel intermediate) leaves it as it
// was.

#include "NeighbourhoodFilters.h"

#include "codecs/imglib/ImgResample.h"
#include "codecs/model/Exceptions.h"
#include "processing/lut/ParallelRows.h"

#include <new>
#include <string>

namespace lumara {

namespace {

// The largest intermediate the enlargement may ask for.
constexpr uint64_t kMaxIntermediateBytes = uint64_t(4) << 30;

std::string NoMemory(int width, int height) {
    return "Not enough memory to enlarge the picture to " + std::to_string(width) + "x" +
           std::to_string(height) + "; it is left as it was.";
}

template <class Filter> void FilterEnlarged(Bitmap& picture, int width, int height, Filter filter) {
    if (picture.Empty() || picture.Width() < 1 || picture.Height() < 1) return;
    if (picture.Depth() != 24) picture.SetDepth(24);
    const int w = picture.Width(), h = picture.Height();
    const int64_t rowBytes = Bitmap::RowBytesFor(width, 24);
    if (width < 1 || height < 1 || rowBytes < 0 ||
        uint64_t(rowBytes) * uint64_t(height) > kMaxIntermediateBytes)
        throw EOutOfMemory("The picture is too large to enlarge to " + std::to_string(width) + "x" +
                           std::to_string(height) + ".");
    const TRect all{0, 0, w, h};
    const TRect enlargedAll{0, 0, width, height};
    try {
        const int threads = RowBandCount(height, int64_t(width) * height);
        Bitmap enlarged = ScaleNearest(picture, all, width, height, threads);
        filter(enlarged);
        Bitmap reduced = ScaleFiltered(enlarged, enlargedAll, w, h, ResampleKind::Smooth,
                                       RowBandCount(h, int64_t(width) * height));
        reduced.xPelsPerMeter = picture.xPelsPerMeter;
        reduced.yPelsPerMeter = picture.yPelsPerMeter;
        picture = std::move(reduced);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(NoMemory(width, height));
    } catch (const EOutOfMemory&) {
        throw EOutOfMemory(NoMemory(width, height));
    }
}

} // namespace

void Enrich(Bitmap& picture) {
    const int w = picture.Width(), h = picture.Height();
    FilterEnlarged(picture, 2 * w + w / 2, 2 * h + h / 2,
                   [](Bitmap& big) { SharpGaussianBlur5x5(big, 239, 96); });
}

void DeLace(Bitmap& picture) {
    const int w = picture.Width(), h = picture.Height();
    FilterEnlarged(picture, w + w / 2, h + h / 2, [](Bitmap& big) { Median(big, 4, 0); });
}

} // namespace lumara
