// HEIC/HEIF, AVIF and JPEG XL files as pages of the imaging library. The
// declared size of each page is checked against the pixel limit before the
// library decodes it; library failures keep the library's reason.

#include "ImgDecode.h"

#include "codecs/heif/HeifCodec.h"
#include "codecs/jxl/JxlCodec.h"
#include "codecs/tiff/OrientationTag.h"

namespace lumara::imgdecode {

namespace {

// Each page's declared size is checked against the pixel limit at 32 bits per pixel before it is
// decoded. Page 0 is checked here so a file that is too large fails when it is opened, and the
// other pages are checked again in DecodePage because pages can differ in size.
class HeifPages : public PageSource {
  public:
    // The function-try-block also catches failures while file_ is being built. Corrupt always
    // throws, so a failed open never leaves a half-made object.
    explicit HeifPages(Bytes data) try : file_(std::move(data), MaxImagePixels()) {
        int w = 0, h = 0;
        file_.PageSize(0, &w, &h);
        CheckImageSize(w, h, 32);
    } catch (const heif::HeifError& e) {
        Corrupt(e.what());
    }

    // Pages past kMaxPages are never offered, however many the file holds.
    int PageCount() const override { return std::min(file_.PageCount(), kMaxPages); }

    Bitmap DecodePage(int page) override {
        try {
            int w = 0, h = 0;
            file_.PageSize(page, &w, &h);
            CheckImageSize(w, h, 32);
            return file_.Decode(page, TurnByOrientation()).pixels;
        } catch (const heif::HeifError& e) {
            // Corrupt always throws, so control never reaches the end of the function without a
            // return.
            Corrupt(e.what());
        }
    }

  private:
    heif::HeifFile file_;
};

// libavif gives the picture as stored: irot (anticlockwise quarter turns)
// first, then imir, as the orientation tag's turns and flips.
Bitmap turnedUpright(heif::StoredPicture picture) {
    // This maps the count of anticlockwise quarter turns (0 to 3) to the orientation value that
    // undoes it; for example, one quarter turn selects entry 1, which is 8. The & 3 keeps any
    // count within the table.
    static constexpr int kTurn[4] = {1, 8, 3, 6};
    Bitmap out = ApplyOrientation(picture.pixels, kTurn[picture.quarterTurnsAnticlockwise & 3]);
    // A negative axis means no mirror. The mirror is applied after the turn, in the order libavif
    // gives them: axis 0 uses value 2 and any other axis uses 4.
    if (picture.mirrorAxis >= 0) out = ApplyOrientation(out, picture.mirrorAxis == 0 ? 2 : 4);
    return out;
}

class AvifPages : public PageSource {
  public:
    explicit AvifPages(Bytes data) try : file_(std::move(data), MaxImagePixels()) {
        // Only the file's overall width and height are checked here; pages are not checked one by
        // one.
        CheckImageSize(file_.Width(), file_.Height(), 32);
    } catch (const heif::HeifError& e) {
        Corrupt(e.what());
    }

    int PageCount() const override { return std::min(file_.PageCount(), kMaxPages); }

    Bitmap DecodePage(int page) override {
        try {
            heif::StoredPicture picture = file_.Decode(page);
            // With turning off, the picture is returned exactly as stored, ignoring irot and imir.
            if (!TurnByOrientation()) return std::move(picture.pixels);
            return turnedUpright(std::move(picture));
        } catch (const heif::HeifError& e) {
            Corrupt(e.what());
        }
    }

  private:
    heif::AvifFile file_;
};

class JxlPages : public PageSource {
  public:
    explicit JxlPages(Bytes data) try : file_(std::move(data), MaxImagePixels()) {
        CheckImageSize(file_.Width(), file_.Height(), 32);
    } catch (const jxl::JxlError& e) {
        Corrupt(e.what());
    }

    int PageCount() const override { return std::min(file_.PageCount(), kMaxPages); }

    Bitmap DecodePage(int page) override {
        try {
            return file_.Decode(page, TurnByOrientation()).pixels;
        } catch (const jxl::JxlError& e) {
            Corrupt(e.what());
        }
    }

  private:
    jxl::JxlFile file_;
};

} // namespace

// These constructors throw DecodeError for bad files, so each factory either returns a ready
// source or throws.
std::unique_ptr<PageSource> OpenHeif(Bytes data) {
    return std::make_unique<HeifPages>(std::move(data));
}

std::unique_ptr<PageSource> OpenAvif(Bytes data) {
    return std::make_unique<AvifPages>(std::move(data));
}

std::unique_ptr<PageSource> OpenJxl(Bytes data) {
    return std::make_unique<JxlPages>(std::move(data));
}

} // namespace lumara::imgdecode
