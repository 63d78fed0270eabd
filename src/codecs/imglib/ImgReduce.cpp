// Colour reduction: the quantiser's result as a new library image.

#include "ImgHandles.h"
#include "ImgLib.h"

#include "codecs/model/Exceptions.h"
#include "processing/colour/Quantiser.h"

#include <new>
#include <shared_mutex>

namespace lumara {

// colors is checked before any work is done. The shared lock lets other readers go on while the
// quantiser runs, and it is released before RegisterImage. The source handle is left unchanged.
// Each failure sets a status and returns 0.
HIMG ImgReduceColors(HIMG image, int colors, int flags) {
    auto entry = LookupImage(image);
    if (!entry) return 0;
    if (colors < 2 || colors > 256) {
        SetImgStatus("Invalid number of colors");
        return 0;
    }
    try {
        std::shared_lock<std::shared_mutex> guard(entry->lock);
        Bitmap result = ReduceColours(entry->Current(), colors, ReductionMethodFromFlags(flags));
        guard.unlock();
        return RegisterImage(std::move(result));
    } catch (const EOutOfMemory&) {
        SetImgStatus("Out of memory");
    } catch (const std::bad_alloc&) {
        SetImgStatus("Out of memory");
    } catch (const Exception& e) {
        SetImgStatus(e.what());
    }
    return 0;
}

} // namespace lumara
