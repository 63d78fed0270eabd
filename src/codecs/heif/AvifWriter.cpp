/*
 * Encodes a Bitmap as an AVIF file through libavif. A picture not at 24 bits is first converted in
 * a copy, so the caller's bitmap is untouched. The rows are handed to libavif as BGR for
 * conversion to full-range 4:4:4 YUV with stated colour signals. The quality is mapped to one
 * fixed quantiser, and the encoded bytes are copied into a vector. The image and encoder sit in
 * unique_ptrs with these deleters, so both are destroyed on every return or throw.
 */
#include "HeifCodec.h"

#include <avif/avif.h>

#include <algorithm>
#include <thread>

namespace lumara::heif {

namespace {

struct ImageDestroy {
    void operator()(avifImage* i) const { avifImageDestroy(i); }
};
struct EncoderDestroy {
    void operator()(avifEncoder* e) const { avifEncoderDestroy(e); }
};

// Any non-success result becomes a HeifError with libavif's text appended.
void check(avifResult result, const char* what) {
    if (result != AVIF_RESULT_OK)
        throw HeifError(std::string(what) + ": " + avifResultToString(result));
}

} // namespace

std::vector<uint8_t> EncodeAvif(const Bitmap& picture, int quality) {
    if (picture.Empty()) throw HeifError("there is no picture to save");
    Bitmap rgb;
    const Bitmap* source = &picture;
    if (picture.Depth() != 24) {
        rgb = picture;
        rgb.SetDepth(24);
        source = &rgb;
    }
    std::unique_ptr<avifImage, ImageDestroy> image(avifImageCreate(
        uint32_t(source->Width()), uint32_t(source->Height()), 8, AVIF_PIXEL_FORMAT_YUV444));
    if (!image) throw HeifError("out of memory");
    // Say what the samples are: with "unspecified" colour signals, decoders
    // that guess (libheif among them) show other colours than libavif does.
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    // These four values travel in the file, so decoders convert the samples back with the same
    // primaries, transfer, matrix and full range.
    image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    image->yuvRange = AVIF_RANGE_FULL;
    avifRGBImage pixels;
    avifRGBImageSetDefaults(&pixels, image.get());
    pixels.format = AVIF_RGB_FORMAT_BGR;
    pixels.depth = 8;
    // The conversion only reads these rows; the cast lets them fill the pixel pointer without a
    // copy.
    pixels.pixels = const_cast<uint8_t*>(source->Bits());
    pixels.rowBytes = uint32_t(source->RowBytes());
    check(avifImageRGBToYUV(image.get(), &pixels), "cannot convert the picture");

    std::unique_ptr<avifEncoder, EncoderDestroy> encoder(avifEncoderCreate());
    if (!encoder) throw HeifError("out of memory");
    // Quality 100 is the finest quantiser, 1 the coarsest.
    const int q = AVIF_QUANTIZER_WORST_QUALITY * (100 - std::clamp(quality, 1, 100)) / 99;
    // Equal minimum and maximum pin the quantiser to q instead of letting the encoder choose
    // within a range.
    encoder->minQuantizer = encoder->maxQuantizer = q;
    encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
    encoder->speed = 6;
    encoder->maxThreads = int(std::max(1u, std::thread::hardware_concurrency()));
    avifRWData output = AVIF_DATA_EMPTY;
    const avifResult written = avifEncoderWrite(encoder.get(), image.get(), &output);
    if (written != AVIF_RESULT_OK) {
        // The output is freed before check throws, so a part-written buffer does not leak.
        avifRWDataFree(&output);
        check(written, "cannot encode the picture");
    }
    // The bytes are copied out because output belongs to libavif and is released next.
    std::vector<uint8_t> data(output.data, output.data + output.size);
    avifRWDataFree(&output);
    return data;
}

} // namespace lumara::heif
