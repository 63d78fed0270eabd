/*
 * Decodes AVIF files through libavif over a byte buffer that the object shares, so the bytes stay
 * alive as long as the decoder reads from them. The constructor parses the file and records the
 * page count and the size of the first picture. Decode seeks to one page and converts it to 8-bit
 * BGR. Without alpha it writes straight into the bitmap; with alpha it converts to BGRA and
 * composes over white. It passes on the rotation, mirroring and ICC profile untouched. The single
 * decoder is reused by every Decode call, so pages of one object decode one after another.
 */
#include "HeifCodec.h"

#include <avif/avif.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace lumara::heif {

namespace {

// Turns any result other than success into a HeifError carrying libavif's own text for it.
void check(avifResult result, const char* what) {
    if (result != AVIF_RESULT_OK)
        throw HeifError(std::string(what) + ": " + avifResultToString(result));
}

void composeOverWhite(const uint8_t* bgra, uint8_t* dst, int width) {
    for (int x = 0; x < width; ++x, bgra += 4, dst += 3) {
        const int a = bgra[3];
        // Blends each channel over white with rounding: a = 0 gives 255, a = 255 gives the colour,
        // and c = 0 at a = 128 gives (0 + 32385 + 127) / 255 = 127.
        const int white = 255 * (255 - a);
        for (int c = 0; c < 3; ++c)
            dst[c] = uint8_t((bgra[c] * a + white + 127) / 255);
    }
}

} // namespace

bool LooksLikeAvif(const uint8_t* data, size_t size) {
    // The file-type box name sits at offset 4 and the major brand at 8: "avif" for a still
    // picture, "avis" for a sequence.
    return size >= 12 && std::memcmp(data + 4, "ftyp", 4) == 0 &&
           (std::memcmp(data + 8, "avif", 4) == 0 || std::memcmp(data + 8, "avis", 4) == 0);
}

AvifFile::AvifFile(std::shared_ptr<const std::vector<uint8_t>> data, uint64_t maxPixels)
    : data_(std::move(data)) {
    decoder_ = avifDecoderCreate();
    if (!decoder_) throw HeifError("out of memory");
    try {
        // hardware_concurrency may report 0, so at least one thread is asked for.
        decoder_->maxThreads = int(std::max(1u, std::thread::hardware_concurrency()));
        // libavif refuses larger pictures before it takes memory for them.
        decoder_->imageSizeLimit =
            uint32_t(std::min<uint64_t>(maxPixels, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
        check(avifDecoderSetIOMemory(decoder_, data_->data(), data_->size()),
              "cannot read the file");
        check(avifDecoderParse(decoder_), "cannot read the file");
        // A file reporting no images still offers one page.
        pages_ = std::max(1, decoder_->imageCount);
        width_ = int(decoder_->image->width);
        height_ = int(decoder_->image->height);
        if (width_ <= 0 || height_ <= 0) throw HeifError("invalid image size");
    } catch (...) {
        // A throwing constructor never reaches the destructor, so the decoder is freed here before
        // the failure goes on.
        avifDecoderDestroy(decoder_);
        throw;
    }
}

AvifFile::~AvifFile() {
    avifDecoderDestroy(decoder_);
}

StoredPicture AvifFile::Decode(int page) {
    if (page < 0 || page >= pages_) throw HeifError("no such picture");
    check(avifDecoderNthImage(decoder_, uint32_t(page)), "cannot decode picture");
    const avifImage* image = decoder_->image;
    StoredPicture picture;
    const int w = int(image->width), h = int(image->height);
    // Every page must match the size taken from the first parse, since Width and Height report
    // only that one.
    if (w != width_ || h != height_) throw HeifError("pictures of different sizes");
    picture.pixels.Create(w, h, 24);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.depth = 8;
    const bool alpha = image->alphaPlane != nullptr;
    std::vector<uint8_t> bgra;
    if (alpha) {
        rgb.format = AVIF_RGB_FORMAT_BGRA;
        bgra.resize(size_t(w) * size_t(h) * 4);
        rgb.pixels = bgra.data();
        rgb.rowBytes = uint32_t(w) * 4;
    } else {
        // Straight into the picture's rows.
        rgb.format = AVIF_RGB_FORMAT_BGR;
        // Using the bitmap's own row length lets libavif step over any row padding.
        rgb.pixels = picture.pixels.Bits();
        rgb.rowBytes = uint32_t(picture.pixels.RowBytes());
    }
    check(avifImageYUVToRGB(image, &rgb), "cannot convert the picture");
    if (alpha)
        for (int y = 0; y < h; ++y)
            composeOverWhite(bgra.data() + size_t(y) * size_t(w) * 4, picture.pixels.ScanLine(y),
                             w);
    if (image->transformFlags & AVIF_TRANSFORM_IROT)
        picture.quarterTurnsAnticlockwise = image->irot.angle & 3;
    if (image->transformFlags & AVIF_TRANSFORM_IMIR) picture.mirrorAxis = image->imir.mode & 1;
    if (image->icc.size > 0)
        picture.iccProfile.assign(image->icc.data, image->icc.data + image->icc.size);
    return picture;
}

} // namespace lumara::heif
