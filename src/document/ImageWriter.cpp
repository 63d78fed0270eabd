/*
 * Writes a bitmap to a file in one of the Save As types. The type is checked against the table and
 * an empty bitmap is refused; then a switch picks a codec object made for this call, sets its
 * options and saves. The own codecs write through their objects, while AVIF, JPEG XL and WebP are
 * encoded into memory and written whole; JPEG takes either path, depending on whether segments
 * must be inserted.
 */
#include "ImageWriter.h"

#include "codecs/gbm/TBmpGraphic.h"
#include "codecs/gbm/TPcxGraphic.h"
#include "codecs/gbm/TTgaGraphic.h"
#include "codecs/heif/HeifCodec.h"
#include "codecs/jpeg/JpegMarkers.h"
#include "codecs/jpeg/TJPEGImage.h"
#include "codecs/jpeg/TJpegSettings.h"
#include "codecs/jxl/JxlCodec.h"
#include "codecs/model/Exceptions.h"
#include "codecs/model/Stream.h"
#include "codecs/png/TPngGraphic.h"
#include "codecs/tiff/TTiffGraphic.h"

#include <webp/encode.h>

#include <algorithm>

namespace lumara {

int SaveTypeForExtension(const std::string& path) {
    const FileType* type = FileTypeOfPath(path);
    return type ? type->defaultSaveAs : 0;
}

const char* SaveTypeExtension(int type) {
    const SaveAsEntry* entry = FindSaveAsEntry(type);
    // An unknown index falls back to "tif".
    return entry ? entry->extension.c_str() : "tif";
}

namespace {

// The codec's copy of the picture is freed whether the save returns or throws, and the exception
// goes on unchanged.
void writeWith(TDibGraphic& codec, const Bitmap& bitmap, const std::string& path) {
    codec.Assign(bitmap);
    try {
        codec.SaveToFile(path);
    } catch (...) {
        codec.FreeImage();
        throw;
    }
    codec.FreeImage();
}

// A WebP file of the picture at quality 1..100.
std::vector<uint8_t> encodeWebp(const Bitmap& bitmap, int quality) {
    Bitmap rgb;
    const Bitmap* source = &bitmap;
    // Only 24-bit data is handed to the encoder, so other depths are converted in a copy and the
    // caller's bitmap is untouched.
    if (bitmap.Depth() != 24) {
        rgb = bitmap;
        rgb.SetDepth(24);
        source = &rgb;
    }
    uint8_t* output = nullptr;
    const size_t size = WebPEncodeBGR(source->Bits(), source->Width(), source->Height(),
                                      source->RowBytes(), float(quality), &output);
    if (size == 0 || !output) throw EInvalidGraphic("The WebP encoder gave no data.");
    // The encoder's buffer is copied out and then released with WebPFree.
    std::vector<uint8_t> data(output, output + size);
    WebPFree(output);
    return data;
}

// The encoders of the library types: whole files in memory, written in one go.
std::vector<uint8_t> encodeLibraryType(const Bitmap& bitmap, int type, int quality) {
    try {
        // Their runtime errors become EInvalidGraphic with the reason appended; any other type
        // reaching here, which from the switch is WebP, is encoded as WebP.
        if (type == stAvif) return heif::EncodeAvif(bitmap, quality);
        if (type == stJxl) return jxl::EncodeJxl(bitmap, quality);
    } catch (const std::runtime_error& e) {
        throw EInvalidGraphic(std::string("The picture cannot be encoded: ") + e.what() + ".");
    }
    return encodeWebp(bitmap, quality);
}

} // namespace

void WriteImageFile(const Bitmap& bitmap, const std::string& path, int type,
                    const SaveOptions& options) {
    if (!FindSaveAsEntry(type))
        throw EInvalidGraphic("Unknown file type " + std::to_string(type) + ".");
    if (bitmap.Empty()) throw EInvalidGraphic("There is no picture to save.");
    switch (type) {
    case stBmp: {
        TBmpGraphic bmp;
        writeWith(bmp, bitmap, path);
        return;
    }
    case stPcx: {
        TPcxGraphic pcx;
        writeWith(pcx, bitmap, path);
        return;
    }
    case stPng: {
        TPngGraphic png;
        png.Interlaced = options.Progressive;
        png.CompressionLevel = 1;
        png.SaveBitmapToFile(bitmap, path);
        return;
    }
    case stTga: {
        TTgaGraphic tga;
        // The TGA row holds 8 and 24 bits only, so 1 and 4 bit pictures are widened to 8 in a
        // copy.
        if (bitmap.Depth() < 8) {
            Bitmap eight = bitmap;
            eight.SetDepth(8);
            writeWith(tga, eight, path);
        } else {
            writeWith(tga, bitmap, path);
        }
        return;
    }
    case stTiffNone:
    case stTiffDeflate:
    case stTiffDeflateAdobe:
    case stTiffFax3:
    case stTiffFax4:
    case stTiffPackbits: {
        static constexpr int kCompression[] = {tcNone,         tcZLib,      tcZLibAdobe,
                                               tcFaxGroup3_1D, tcFaxGroup4, tcPackbits};
        TTiffGraphic tiff;
        tiff.Assign(bitmap);
        try {
            // The table follows the SaveType order from stTiffNone (7) to stTiffPackbits (12):
            // Deflate, 8, takes entry 1, tcZLib.
            tiff.SetCompression(kCompression[type - stTiffNone]);
            tiff.SaveToFile(path);
        } catch (...) {
            tiff.FreeImage();
            throw;
        }
        tiff.FreeImage();
        return;
    }
    case stJpegGray:
    case stJpegColor: {
        TJPEGImage jpeg;
        const bool gray = type == stJpegGray;
        jpeg.Grayscale = gray;
        jpeg.PixelFormat = gray ? JpegPixelFormat::Bits8 : JpegPixelFormat::Bits24;
        jpeg.ProgressiveEncoding = options.Progressive;
        jpeg.CompressJpeg(bitmap, false, true, true, SaveAsJpegScale(options.CompressQuality), 0);
        // An encode that was stopped leaves no data: never write an empty file.
        if (jpeg.Empty()) throw EJpegError("The JPEG encoder gave no data.");
        if (options.JpegSegments.empty()) {
            jpeg.SaveToFile(path);
        } else {
            // Segments are spliced into the encoded bytes, and the result is written whole rather
            // than through the codec's own save.
            const std::vector<uint8_t> data = InsertJpegSegments(jpeg.Data(), options.JpegSegments);
            WriteWholeFile(path, data.data(), data.size());
        }
        return;
    }
    case stAvif:
    case stJxl:
    case stWebp: {
        const std::vector<uint8_t> data =
            encodeLibraryType(bitmap, type, std::clamp(options.CompressQuality, 1, 100));
        WriteWholeFile(path, data.data(), data.size());
        return;
    }
    default:
        // Reached only for an index that has a Save As entry but no case above.
        throw EInvalidGraphic("Unknown file type " + std::to_string(type) + ".");
    }
}

} // namespace lumara
