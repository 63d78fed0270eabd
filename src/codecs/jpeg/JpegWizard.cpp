/*
 * Runs the wizard's test encode of a picture through TJPEGImage, decodes the result again, and
 * formats the size and compression-ratio lines.
 */
#include "JpegWizard.h"

#include "codecs/jpeg/TJPEGImage.h"
#include "codecs/model/Exceptions.h"

namespace lumara {

JpegWizardPreview JpegWizardTest(const Bitmap& picture, const TJpegSettings& settings,
                                 int smoothingAmount) {
    JpegWizardPreview preview;
    TJPEGImage jpeg;
    jpeg.Grayscale = false;
    jpeg.PixelFormat = JpegPixelFormat::Bits24;
    jpeg.ProgressiveEncoding = settings.Progressive;
    // Smoothing is applied only for SmoothingType 0; any other type encodes without it.
    const int smoothing = settings.SmoothingType == 0 ? smoothingAmount : 0;
    jpeg.CompressJpeg(picture, settings.Subsample, settings.OptimizeCoding, settings.HighAccuracy,
                      settings.Scale, smoothing);
    if (jpeg.Empty()) throw EJpegError("The JPEG encoder gave no data.");
    preview.data = jpeg.Data();
    jpeg.DecodeToBitmap(preview.decoded, 2);
    return preview;
}

std::string WizardFileSizeText(int64_t bytes) {
    return "File size: " + std::to_string(bytes) + " bytes";
}

std::string WizardRatioText(int64_t width, int64_t height, int64_t bytes) {
    if (bytes <= 0) return "Compression ratio: ";
    // Example: 100x50 gives 15000 bytes uncompressed; against 2000 bytes, 15000/2000 = 7, then
    // 1000*10/2000 = 5, giving "7.5 to 1"; the tenths digit is truncated.
    const int64_t original = width * height * 3;
    return "Compression ratio: " + std::to_string(original / bytes) + "." +
           std::to_string(original % bytes * 10 / bytes) + " to 1";
}

} // namespace lumara
