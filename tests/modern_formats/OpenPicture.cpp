// Opens each file named in the imaging library at full size and prints its
// size: the side of our decoder in bench/modern_vs_tools.sh.
#include "codecs/imglib/ImgLib.h"

#include <cstdio>

using namespace lumara;

int main(int argc, char** argv) {
    ImgInit();
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const HIMG image = ImgOpenSolo(argv[i], 0);
        if (!image) {
            std::fprintf(stderr, "%s: %s\n", argv[i], ImgGetStatus().c_str());
            ++failures;
            continue;
        }
        const Bitmap* pixels = ImgPixels(image);
        std::printf("%s: %d x %d\n", argv[i], pixels->Width(), pixels->Height());
        ImgClose(image);
    }
    return failures ? 1 : 0;
}
