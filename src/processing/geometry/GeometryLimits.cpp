/*
 * Size checks that run before a geometry command allocates its result, so a refused size throws
 * before anything is taken or changed.
 */
#include "GeometryLimits.h"

#include "codecs/imglib/ImgLib.h"
#include "codecs/imglib/ImgParallel.h"
#include "codecs/model/Bitmap.h"

namespace lumara {

void CheckOutputSize(int64_t width, int64_t height, int depth) {
    if (width < 1 || height < 1)
        throw EGeometryError("Invalid image size " + std::to_string(width) + "x" +
                             std::to_string(height) + ".");
    const uint64_t limit = ImgMaxImagePixels();
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    // A side above INT32_MAX already throws in this same test, so a wrapped pixel product never
    // decides the outcome. A negative RowBytesFor counts as a row that does not fit.
    if (width > INT32_MAX || height > INT32_MAX || pixels > limit ||
        Bitmap::RowBytesFor(width, depth) < 0)
        throw EGeometryError("Image too large: " + std::to_string(width) + "x" +
                             std::to_string(height) + " is more than the " + std::to_string(limit) +
                             " pixels a picture may have.");
}

int GeometryThreads(int64_t work) {
    return ImgThreadsFor(work);
}

} // namespace lumara
