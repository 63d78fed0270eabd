// `lumara-cli reduce IN OUT COLOURS [CODE]`: the quantiser on a file, as the
// Colors menu's Reduce to runs it, with the time of the reduction alone.

#include "Reduce.h"

#include "codecs/imglib/ImgLib.h"
#include "document/ImageWriter.h"
#include "processing/colour/Quantiser.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace lumara {

int cmdReduce(const std::vector<std::string>& args) {
    // Three or four arguments are accepted; any other count is a usage error with exit status 2.
    if (args.size() < 3 || args.size() > 4) {
        std::fprintf(stderr, "lumara-cli: reduce needs IN, OUT, COLOURS and optionally a method "
                             "code (default 68)\n");
        return 2;
    }
    char* end = nullptr;
    // The end pointer must reach the terminator, so "16x" is refused. An empty argument parses as
    // 0 and then fails the range check.
    const long colours = std::strtol(args[2].c_str(), &end, 10);
    if (*end || colours < 2 || colours > 256) {
        std::fprintf(stderr, "lumara-cli: reduce: COLOURS '%s' is not a number from 2 to 256\n",
                     args[2].c_str());
        return 2;
    }
    // 68 is used when no code is given, and it goes through ReductionMethodFromFlags like any
    // other code.
    long code = 68;
    if (args.size() == 4) {
        code = std::strtol(args[3].c_str(), &end, 10);
        if (*end || code < 0 || code > 127) {
            std::fprintf(stderr, "lumara-cli: reduce: CODE '%s' is not a number from 0 to 127\n",
                         args[3].c_str());
            return 2;
        }
    }
    const HIMG image = ImgOpenSolo(args[0], 0);
    const Bitmap* pixels = image ? ImgPixels(image) : nullptr;
    // A file that cannot be opened, or that yields no pixels, exits 1 with the library's status
    // text.
    if (!pixels) {
        std::fprintf(stderr, "%s: %s\n", args[0].c_str(), ImgGetStatus().c_str());
        return 1;
    }
    try {
        // Only ReduceColours is timed; opening, and writing the result, stay outside the measured
        // span.
        const auto start = std::chrono::steady_clock::now();
        const Bitmap reduced =
            ReduceColours(*pixels, int(colours), ReductionMethodFromFlags(int(code)));
        const auto took = std::chrono::steady_clock::now() - start;
        std::printf("reduced in %.1f ms\n",
                    std::chrono::duration<double, std::milli>(took).count());
        const int type = SaveTypeForExtension(args[1]);
        // When OUT's extension names no known type, the result is written as PNG.
        WriteImageFile(reduced, args[1], type ? type : stPng);
    } catch (const std::exception& e) {
        // Both a failed reduction and a failed write end here, and the image is closed on this
        // path as on the normal one.
        std::fprintf(stderr, "%s: %s\n", args[1].c_str(), e.what());
        ImgClose(image);
        return 1;
    }
    ImgClose(image);
    return 0;
}

} // namespace lumara
