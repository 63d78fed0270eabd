/*
 * Loads a picture file into the document in two calls. OpenByType finds the file type from the
 * extension or the first bytes, probes the header, fills the size and depth in doc_.state and
 * returns a pr code; for JPEG it already reads the file into SharedJpeg. Decode then reads the
 * picture into doc_.surface through the JPEG codec, one of the own codecs or the imaging library,
 * and runs the load corrections. useLibraryForTiff_, jpegReadError_ and the state's JpegPreloaded
 * and JpegDecodeFailed carry the probe's findings into Decode. Fail rolls the state back to the
 * previous file.
 */
#include "Loader.h"

#include "ContentType.h"
#include "LoadCorrections.h"

#include "codecs/gbm/TBmpGraphic.h"
#include "codecs/gbm/TPcxGraphic.h"
#include "codecs/gbm/TTgaGraphic.h"
#include "codecs/imglib/ImgLib.h"
#include "codecs/jpeg/TJPEGImage.h"
#include "codecs/model/Exceptions.h"
#include "codecs/model/Stream.h"
#include "codecs/png/TPngGraphic.h"
#include "codecs/tiff/TTiffGraphic.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace lumara {

namespace {

// Deflate, as the old and the registered tag values have it.
constexpr uint32_t kCompressionDeflate = 8;
// Together with kCompressionDeflate, these mark the TIFFs the own codec always takes; see
// ProbeOwnCodec.
constexpr uint32_t kCompressionAdobeDeflate = 32946;

// The depth recorded for the picture: 16 becomes 8 and anything above 24 becomes 24, so 32 or 48
// gives 24, while 1, 4, 8 and 24 pass unchanged.
int recordedDepth(int bits) {
    if (bits == 16) return 8;
    if (bits > 24) return 24;
    return bits;
}

} // namespace

// One codec object of each kind lives as long as the loader and is reused for each file;
// SharedJpeg also carries a file from OpenByType into Decode.
TLoader::TLoader(Document& document)
    : Bmp(std::make_unique<TBmpGraphic>()), Pcx(std::make_unique<TPcxGraphic>()),
      Tga(std::make_unique<TTgaGraphic>()), Tiff(std::make_unique<TTiffGraphic>()),
      Png(std::make_unique<TPngGraphic>()), SharedJpeg(std::make_unique<TJPEGImage>()),
      doc_(document) {}

TLoader::~TLoader() = default;

// The message names the failing file before CurrentFile is put back to PreviousFile. The depth
// that OpenByType remembered is restored, so the state describes the earlier picture again.
void TLoader::Fail(const std::string& reason) {
    DocumentState& s = doc_.state;
    lastError_ = s.CurrentFile + ": " + reason;
    s.JpegDecodeFailed = false;
    s.ImageBitsPerPixel = int16_t(rememberedBitsPerPixel_);
    s.CurrentFile = s.PreviousFile;
    s.ImageLoaded = false;
}

int TLoader::OpenByType(const LoadSettings& settings, bool* deferOpen) {
    DocumentState& s = doc_.state;
    // Both are reset so that nothing from the previous file reaches this one.
    useLibraryForTiff_ = false;
    lastError_.clear();
    // The extension keeps its dot and is upper-cased for the table, e.g. "a.jpeg" gives ".JPEG".
    s.CurrentExt = std::filesystem::path(s.CurrentFile).extension().string();
    for (auto& c : s.CurrentExt)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const FileType* type = FindFileType(s.CurrentExt);
    if (!type) {
        // A name without an extension the table knows: the first bytes decide.
        type = FileTypeOfContent(s.CurrentFile);
        // Taking the type's first extension lets Decode's own FindFileType call find the same
        // type.
        if (type) s.CurrentExt = type->extensions.front();
    }

    if (!type) {
        lastError_ = s.CurrentFile + ": unknown file type";
        s.CurrentFile = s.PreviousFile;
        return prUnknown;
    }
    switch (type->reader) {
    // These kinds return before the imaging library is set up or any state is changed.
    case FileReader::TextImport:
        return prText;
    case FileReader::MetafileImport:
        return prMetafile;
    case FileReader::Media:
        return prMedia;
    default:
        break;
    }

    ImgInit();
    s.PageCount = 1;
    // Saved here so that Fail can restore the old depth if this load fails.
    rememberedBitsPerPixel_ = s.ImageBitsPerPixel;
    s.JpegPreloaded = false;

    switch (type->reader) {
    case FileReader::PhotoCd:
        lastError_ = s.CurrentFile + ": Photo CD images cannot be opened yet";
        return prUnknown;
    case FileReader::Jpeg:
        try {
            // The whole JPEG is read at open time, and JpegPreloaded tells DecodeJpeg it need not
            // read it again.
            SharedJpeg->LoadFromFile(s.CurrentFile);
            s.ImageWidth = SharedJpeg->Width();
            s.ImageHeight = SharedJpeg->Height();
            s.ImageBitsPerPixel = int16_t(SharedJpeg->BitsPerPixel());
            s.JpegPreloaded = true;
            return prImage;
        } catch (const std::exception& e) {
            SharedJpeg->Clear();
            s.JpegDecodeFailed = true;
            jpegReadError_ = e.what();
            lastError_ = s.CurrentFile + ": " + e.what();
            // Only a load before the window is first activated is deferred, and only once in the
            // loader's life. Other failures return prJpegUnread with JpegDecodeFailed set, so
            // Decode reports jpegReadError_.
            if (settings.BeforeFirstActivation && !deferredOnce_) {
                // Tried again once the window is up, where the failure is shown.
                deferredOnce_ = true;
                if (deferOpen) *deferOpen = true;
                return prUnknown;
            }
            return prJpegUnread;
        }
    case FileReader::OwnCodec:
        return ProbeOwnCodec(*type);
    case FileReader::ImagingLibrary:
        return ProbeLibrary();
    case FileReader::Album:
        lastError_ = s.CurrentFile + ": album slideshows cannot be played yet";
        return prUnknown;
    default:
        break;
    }
    lastError_ = s.CurrentFile + ": unknown file type";
    return prUnknown;
}

int TLoader::ProbeOwnCodec(const FileType& type) {
    DocumentState& s = doc_.state;
    const std::string& name = type.name;
    int w = 0, h = 0, bits = 0;
    try {
        if (name == "TIFF") {
            Tiff->ReadFileHeader(s.CurrentFile, -1);
            w = Tiff->HeaderWidth();
            h = Tiff->HeaderHeight();
            bits = Tiff->HeaderBitsPerPixel();
            const uint32_t c = Tiff->FileCompression();
            const bool deflate = c == kCompressionDeflate || c == kCompressionAdobeDeflate;
            // The own codec takes deflate TIFFs of any kind, and other TIFFs whose header gives a
            // size and more than 2 bits per pixel. The rest, e.g. a 1-bit page with another
            // compression, go to the library.
            useLibraryForTiff_ = !(deflate || (w != 0 && h != 0 && bits > 2));
        } else if (name == "PNG") {
            Png->ReadFileHeader(s.CurrentFile, true);
            w = Png->HeaderWidth;
            h = Png->HeaderHeight;
            bits = Png->HeaderBitsPerPixel;
        } else if (name == "PCX") {
            Pcx->ReadFileHeader(s.CurrentFile);
            w = Pcx->HeaderWidth;
            h = Pcx->HeaderHeight;
            bits = Pcx->HeaderBitsPerPixel;
        } else if (name == "TGA") {
            Tga->ReadFileHeader(s.CurrentFile);
            w = Tga->HeaderWidth;
            h = Tga->HeaderHeight;
            bits = Tga->HeaderBitsPerPixel;
        } else if (name == "BMP") {
            Bmp->ReadFileHeader(s.CurrentFile);
            w = Bmp->HeaderWidth;
            h = Bmp->HeaderHeight;
            bits = Bmp->HeaderBitsPerPixel;
        } else {
            lastError_ = s.CurrentFile + ": " + name + " images cannot be opened yet";
            return prUnknown;
        }
    } catch (const std::exception& e) {
        // Every TIFF header failure falls back to the library with a fresh codec object, while the
        // other types report the error. The final else covers BMP only, since other names leave
        // the try without throwing.
        if (name == "TIFF") {
            // A TIFF our codec cannot read goes to the library, which reads
            // what libtiff reads (LZW and the rest).
            Tiff = std::make_unique<TTiffGraphic>();
            useLibraryForTiff_ = true;
            return ProbeLibrary();
        }
        // A header error leaves the codec object in an unknown state: start afresh.
        if (name == "PNG")
            Png = std::make_unique<TPngGraphic>();
        else if (name == "PCX")
            Pcx = std::make_unique<TPcxGraphic>();
        else if (name == "TGA")
            Tga = std::make_unique<TTgaGraphic>();
        else
            Bmp = std::make_unique<TBmpGraphic>();
        lastError_ = s.CurrentFile + ": " + e.what();
        return prUnknown;
    }
    // The library probe then fills the state instead.
    if (useLibraryForTiff_) return ProbeLibrary();
    s.ImageWidth = w;
    s.ImageHeight = h;
    s.ImageBitsPerPixel = int16_t(recordedDepth(bits));
    return prImage;
}

int TLoader::ProbeLibrary() {
    DocumentState& s = doc_.state;
    // Any library image the document holds is closed first; the probe's own handle is closed again
    // right after its facts are read.
    doc_.CloseLibraryImage();
    const HIMG image = ImgOpenSolo(s.CurrentFile, 0);
    if (image == 0) {
        lastError_ = s.CurrentFile + ": " + ImgGetStatus();
        return prUnknown;
    }
    int pages = 1;
    // A failed page count leaves pages at 1.
    ImgPageCount(image, &pages);
    BitmapInfoHeader info;
    ImgGetInfoStruct(image, &info);
    ImgClose(image);
    s.PageCount = pages;
    s.ImageWidth = info.biWidth;
    // A negative height marks a top-down bitmap; the state keeps only the size.
    s.ImageHeight = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    int bits = info.biBitCount;
    // Planar pictures of up to 8 bits are counted across their planes, so 4 planes of 1 bit record
    // 4 bits per pixel.
    if (info.biPlanes > 1 && bits <= 8) bits *= info.biPlanes;
    s.ImageBitsPerPixel = int16_t(bits);
    s.ColorPlanes = int16_t(info.biPlanes);
    return prImage;
}

bool TLoader::Decode(const LoadSettings& settings) {
    DocumentState& s = doc_.state;
    lastError_.clear();
    doc_.CloseLibraryImage();
    s.StatusText = "Loading...";
    // The probed size stands as the full size until a decoder or a turn replaces it.
    s.FullWidth = s.ImageWidth;
    s.FullHeight = s.ImageHeight;
    s.ReducedDecode = false;
    s.ReductionFactor = 1;
    s.LoadTurned = s.LoadProfileConverted = false;
    const FileType* type = FindFileType(s.CurrentExt);
    // An unknown extension matches no reader, which ends in the failure branch below.
    const auto readBy = [type](FileReader reader) { return type && type->reader == reader; };

    bool ok = false;
    if (readBy(FileReader::Jpeg)) {
        // A JPEG that failed at open is not tried again, and the open's reason is shown.
        if (s.JpegDecodeFailed) {
            Fail(jpegReadError_.empty() ? "the JPEG file could not be read" : jpegReadError_);
            return false;
        }
        SetDecoderOrientation(settings.TurnByOrientation);
        if (!DecodeJpeg(settings)) return false;
        CorrectLoadedPicture(settings, true);
        s.ImageLoaded = true;
        s.JpegDecodeFailed = false;
        return true;
    }
    // JPEG loads leave "Loading..." for DecodeJpeg to replace with the load time; every other path
    // shows "Ready." now.
    s.StatusText = "Ready.";
    SetDecoderOrientation(settings.TurnByOrientation);
    // TIFFs that the probe sent to the library go this way too, starting at page 0.
    if (readBy(FileReader::ImagingLibrary) || useLibraryForTiff_) {
        ok = MultiPageLoad(0, settings);
        if (!ok) {
            Fail(lastError_.empty() ? ImgGetStatus() : lastError_);
            return false;
        }
        CorrectLoadedPicture(settings, false);
    } else if (readBy(FileReader::OwnCodec)) {
        ok = DecodeOwnCodec(settings);
        if (!ok) return false;
        CorrectLoadedPicture(settings, false);
        // A deep picture on a deep screen becomes device-dependent only when both fast refresh and
        // automatic reduction are on.
        if (s.ImageBitsPerPixel > 8 && s.DisplayBitsPerPixel > 8 && settings.FastRefresh &&
            settings.AutoReduce)
            doc_.MakeDeviceDependent();
    } else {
        Fail("this kind of file cannot be opened yet");
        return false;
    }
    s.ImageLoaded = true;
    s.JpegDecodeFailed = false;
    // Only non-JPEG loads reset the zoom here.
    s.ZoomPercent = 100;
    return true;
}

void TLoader::CorrectLoadedPicture(const LoadSettings& settings, bool jpeg) {
    // With both corrections off, the file is not read again.
    if (!settings.TurnByOrientation && !settings.ConvertColourProfiles) return;
    // The corrections work only on a non-empty in-memory DIB surface.
    if (doc_.surface.Empty() || doc_.surface.handleType != HandleType::DIB) return;
    DocumentState& s = doc_.state;
    // Only these kinds carry a colour profile the step reads; others are not read again.
    static const std::set<std::string> kProfileKinds = {"JPEG", "PNG",  "TIFF",   "WebP",
                                                        "HEIF", "AVIF", "JPEG XL"};
    const FileType* type = FindFileType(s.CurrentExt);
    // A JPEG is always read again, for its orientation or its profile. Other kinds are read again
    // only when profile conversion is on and their format can carry a profile.
    if (!jpeg && !(settings.ConvertColourProfiles && type && kProfileKinds.count(type->name)))
        return;
    std::vector<uint8_t> file;
    try {
        file = ReadWholeFile(s.CurrentFile);
    } catch (const std::exception&) {
        // A failed read leaves the state as set so far, with both load flags still false.
        return; // the picture was read; only its corrections are lost
    }
    LoadCorrectionOptions options;
    options.TurnByOrientation = settings.TurnByOrientation;
    options.ConvertColourProfiles = settings.ConvertColourProfiles;
    const int storedWidth = doc_.surface.Width();
    // Nothing is recorded when no correction changed the picture.
    if (!ApplyLoadCorrections(doc_.surface, file, jpeg, options)) return;
    // The flags record the options in force for a picture that changed, not which of the two steps
    // changed it.
    s.LoadTurned = jpeg && options.TurnByOrientation;
    s.LoadProfileConverted = options.ConvertColourProfiles;
    // A quarter turn swaps the sides, of the full size too.
    if (doc_.surface.Width() != storedWidth) std::swap(s.FullWidth, s.FullHeight);
    s.ImageWidth = doc_.surface.Width();
    s.ImageHeight = doc_.surface.Height();
}

JpegDecodeKind TLoader::ChooseJpegDecode(const LoadSettings& settings, int* scale) const {
    const DocumentState& s = doc_.state;
    // scale is the power of two the JPEG is reduced by: 0 is full size, and 3 gives 1/8.
    if (scale) *scale = 0;
    if (s.FitToWindow || s.SlideshowRunning) {
        // Halve until the picture fits into twice the visible area (at most 1/8).
        int k = 0;
        const int vw = std::max(1, settings.VisibleWidth), vh = std::max(1, settings.VisibleHeight);
        // E.g. 6000×4000 in a 1000×800 view: 6000 and then 3000 exceed 2000, while 1500 and 1000
        // fit, so k is 2 and the picture is decoded at a quarter size.
        while (k < 3 && ((s.ImageWidth >> k) > 2 * vw || (s.ImageHeight >> k) > 2 * vh))
            ++k;
        if (scale) *scale = k;
        return JpegDecodeKind::Reduced;
    }
    // On a palette screen, or with automatic reduction off, the full picture is decoded.
    if (s.DisplayBitsPerPixel <= 8 || !settings.AutoReduce) return JpegDecodeKind::Full;
    // Either side small enough suffices, but pictures recorded as 8 bits are always decoded in
    // full.
    if ((s.ImageWidth <= 2048 || s.ImageHeight <= 1536) && s.ImageBitsPerPixel != 8)
        return JpegDecodeKind::Direct;
    return JpegDecodeKind::Full;
}

bool TLoader::DecodeJpeg(const LoadSettings& settings) {
    DocumentState& s = doc_.state;
    const auto start = std::chrono::steady_clock::now();
    TJPEGImage& jpeg = *SharedJpeg;
    try {
        // The JPEG read at open time is reused unless it was never read or has since been cleared.
        if (!s.JpegPreloaded || jpeg.Empty()) jpeg.LoadFromFile(s.CurrentFile);
        s.FullWidth = jpeg.Width();
        s.FullHeight = jpeg.Height();
        int scale = 0;
        const JpegDecodeKind kind = ChooseJpegDecode(settings, &scale);
        const bool eightBitScreen = s.DisplayBitsPerPixel <= 8;
        jpeg.Scale = JpegScale(scale);
        // Every setting is set afresh, since the codec object is shared between loads.
        jpeg.Grayscale = false;
        jpeg.ColorMap.clear();
        jpeg.PixelFormat = JpegPixelFormat::Bits24;
        int dither = 2;
        // On a palette screen with automatic reduction, the codec reduces to 8 bits itself, with
        // the user's palette setting as its dither mode. Palette settings of 0 or 1 also pick the
        // faster decode.
        if (eightBitScreen && settings.AutoReduce && kind != JpegDecodeKind::Direct) {
            jpeg.PixelFormat = JpegPixelFormat::Bits8;
            dither = settings.JpegPalette;
            jpeg.Speed = settings.JpegPalette <= 1;
        } else {
            jpeg.Speed = false;
        }
        // Slideshow reductions run without a progress callback.
        jpeg.OnProgress = kind == JpegDecodeKind::Reduced && s.SlideshowRunning
                              ? std::function<void(int)>()
                              : OnProgress;
        jpeg.AbortRequested = AbortRequested;
        Bitmap image;
        jpeg.DecodeToBitmap(image, dither);
        // A Direct decode must end as 24-bit, whatever depth the codec produced.
        if (kind == JpegDecodeKind::Direct && image.Depth() != 24) image.SetDepth(24);
        image.handleType = HandleType::DIB;
        doc_.surface = std::move(image);
        s.ImageWidth = doc_.surface.Width();
        s.ImageHeight = doc_.surface.Height();
        s.ImageBitsPerPixel = int16_t(doc_.surface.Depth());
        s.ReducedDecode = scale != 0;
        // E.g. scale 2 gives a factor of 4.
        s.ReductionFactor = 1 << scale;
        s.FullSizeSource = s.CurrentFile;
    } catch (const std::exception& e) {
        // The callbacks are cleared on both paths, so the shared codec holds none between loads.
        jpeg.OnProgress = nullptr;
        jpeg.AbortRequested = nullptr;
        s.JpegDecodeFailed = true;
        Fail(e.what());
        return false;
    }
    jpeg.OnProgress = nullptr;
    jpeg.AbortRequested = nullptr;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    // Times over 200 ms are shown 100 ms shorter. The text gives whole seconds and tenths, e.g.
    // 1530 ms gives "Loaded 1.4s" and 150 ms gives "Loaded 0.1s".
    if (ms > 200) ms -= 100;
    char text[32];
    std::snprintf(text, sizeof text, "Loaded %d.%ds", int(ms / 1000), int(ms % 1000 / 100));
    s.StatusText = text;
    return true;
}

bool TLoader::TransferLibraryImage(const LoadSettings& settings) {
    DocumentState& s = doc_.state;
    BitmapInfoHeader info;
    if (!ImgGetInfoStruct(s.ImgHandle, &info)) return false;
    // Colours are reduced only for an 8-bit screen with automatic reduction and a picture above 8
    // bits. If the reduction fails, the original handle stays.
    if (settings.AutoReduce && s.DisplayBitsPerPixel == 8 && info.biBitCount > 8) {
        const HIMG reduced = ImgReduceColors(s.ImgHandle, 236, 68);
        if (reduced != 0) {
            // The reduced image replaces the original handle, which is closed so the state holds
            // only one.
            ImgClose(s.ImgHandle);
            s.ImgHandle = reduced;
        }
    }
    return doc_.TransferFromLibrary(true, false);
}

bool TLoader::TakeTrueColor(TDibGraphic& codec, const LoadSettings& settings) {
    DocumentState& s = doc_.state;
    // Palette pictures and pictures to be reduced for the screen take the
    // imaging library's way; a true-colour one is the surface as it is, so
    // its rows are copied once instead of through a packed DIB and a handle.
    const bool reduce = settings.AutoReduce && s.DisplayBitsPerPixel == 8;
    // Returning false sends the caller to the packed DIB path.
    if (codec.ImageFormat() != ifTrueColor || reduce) return false;
    Bitmap image;
    image.CreateUninitialized(codec.GetWidth(), codec.GetHeight(), 24);
    image.xPelsPerMeter = codec.InfoHeader().biXPelsPerMeter;
    image.yPelsPerMeter = codec.InfoHeader().biYPelsPerMeter;
    // Three bytes per pixel, copied row by row through each side's own ScanLine, so the two
    // strides need not match.
    const size_t bytes = size_t(image.Width()) * 3;
    for (int y = 0; y < image.Height(); ++y)
        std::memcpy(image.ScanLine(y), codec.ScanLine(y), bytes);
    // The codec's pixels and any library image are released once the surface holds the picture.
    codec.FreeImage();
    doc_.CloseLibraryImage();
    doc_.surface = std::move(image);
    s.ImageWidth = doc_.surface.Width();
    s.ImageHeight = doc_.surface.Height();
    s.ImageBitsPerPixel = 24;
    s.ColorPlanes = 1;
    return true;
}

bool TLoader::DecodeOwnCodec(const LoadSettings& settings) {
    DocumentState& s = doc_.state;
    const FileType* type = FindFileType(s.CurrentExt);
    const std::string name = type ? type->name : std::string();
    TDibGraphic* codec = nullptr;
    if (name == "TIFF")
        codec = Tiff.get();
    else if (name == "PNG")
        codec = Png.get();
    else if (name == "PCX")
        codec = Pcx.get();
    else if (name == "TGA")
        codec = Tga.get();
    else if (name == "BMP")
        codec = Bmp.get();
    if (!codec) {
        Fail("this kind of file cannot be opened yet");
        return false;
    }
    if (codec == Png.get()) {
        // The window's colour shows through transparent pixels; the codec
        // takes it red first.
        const uint32_t c = settings.BackColor;
        // Swaps the low and high bytes: 0x00112233 becomes 0x00332211.
        Png->BackgroundColor = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
        Png->UseBackground = true;
    }
    try {
        codec->LoadFromFile(s.CurrentFile);
        if (codec->GetEmpty()) throw EInvalidGraphic("the file holds no picture");
        // For TIFF, the decoded size and depth replace those from the header.
        if (codec == Tiff.get()) {
            s.ImageWidth = codec->GetWidth();
            s.ImageHeight = codec->GetHeight();
            s.ImageBitsPerPixel = int16_t(recordedDepth(codec->InfoHeader().biBitCount));
        }
        if (TakeTrueColor(*codec, settings)) return true;
        const PackedDib packed = codec->CreatePackedDib();
        // The codec's own pixels are freed as soon as the packed DIB has been made.
        codec->FreeImage();
        if (packed.empty()) throw EOutOfMemory("not enough memory for the picture");
        s.ImgHandle = ImgFromDIB(packed);
        if (s.ImgHandle == 0) throw EInvalidGraphic(ImgGetStatus());
        if (!TransferLibraryImage(settings)) {
            doc_.CloseLibraryImage();
            throw EInvalidGraphic(ImgGetStatus());
        }
    } catch (const std::exception& e) {
        // Cleanup covers every step that may have allocated: the codec's pixels and any library
        // handle.
        codec->FreeImage();
        doc_.CloseLibraryImage();
        Fail(e.what());
        return false;
    }
    return true;
}

bool TLoader::MultiPageLoad(int page, const LoadSettings& settings) {
    DocumentState& s = doc_.state;
    // The library file is opened only when no handle is open, so turning pages of an open file
    // reuses it and reads the page count only once.
    auto selectPage = [&]() {
        if (s.ImgHandle == 0) {
            s.ImgHandle = ImgOpenSolo(s.CurrentFile, 0);
            if (s.ImgHandle == 0) return false;
            int pages = 1;
            ImgPageCount(s.ImgHandle, &pages);
            s.PageCount = pages;
        }
        if (!ImgSetPage(s.ImgHandle, page)) return false;
        s.CurrentPage = page;
        return true;
    };
    if (!selectPage()) {
        lastError_ = s.CurrentFile + ": " + ImgGetStatus();
        return false;
    }
    BitmapInfoHeader info;
    if (!ImgGetInfoStruct(s.ImgHandle, &info)) return false;
    // FaxQuality 0 shows bilevel pages as they are.
    if (settings.FaxQuality != 0 && info.biBitCount == 1) {
        // A bilevel page shown in shades of gray: a reduced, filtered copy.
        int w = (info.biWidth - 1) / 8 * 8, h = (std::abs(info.biHeight) - 1) / 8 * 8;
        switch (settings.FaxQuality) {
        case 1:
            w /= 2;
            h /= 2;
            break;
        case 2:
            w = w * 3333 / 10000;
            h = h * 3333 / 10000;
            break;
        default:
            w /= 4;
            h /= 4;
            break;
        }
        const HIMG copy = w > 0 && h > 0 ? ImgCopy(s.ImgHandle, w, h, nullptr, kCopyPreview) : 0;
        if (copy != 0) {
            // The copy stands in the state's handle only during the transfer. The page handle is
            // put back so that later page changes use the open file.
            const HIMG pageHandle = s.ImgHandle;
            s.ImgHandle = copy;
            s.ImageWidth = w;
            s.ImageHeight = h;
            BitmapInfoHeader copyInfo;
            ImgGetInfoStruct(copy, &copyInfo);
            // A copy that is still 1 bit is recorded as 8 bits.
            s.ImageBitsPerPixel = int16_t(copyInfo.biBitCount == 1 ? 8 : copyInfo.biBitCount);
            const bool ok = doc_.TransferFromLibrary(false, true);
            ImgClose(copy);
            s.ImgHandle = pageHandle;
            // If the copy or its transfer fails, the page is transferred at full size below.
            if (ok) return true;
        }
    }
    if (!doc_.TransferFromLibrary(true, true)) {
        lastError_ = s.CurrentFile + ": " + ImgGetStatus();
        return false;
    }
    // Success also needs a nonzero depth in the state after the transfer.
    return s.ImageBitsPerPixel != 0;
}

} // namespace lumara
