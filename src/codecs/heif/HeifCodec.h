#pragma once
// HEIF files (HEIC phone photos and AVIF) through libheif: the top-level
// pictures of a file are its pages. Decoding gives 24-bit pictures with
// transparency composed over white; the file's rotation and mirroring are
// applied unless asked not to. AVIF is written through libavif, whose AV1
// encoder set-up takes pictures of any size.

#include "codecs/model/Bitmap.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct heif_context;
struct avifDecoder;

namespace lumara::heif {

// A libheif failure; the text is libheif's own reason.
class HeifError : public std::runtime_error {
  public:
    explicit HeifError(const std::string& text) : std::runtime_error(text) {}
};

// True when the bytes begin with the file-type box of a HEIF or AVIF file.
bool LooksLikeHeif(const uint8_t* data, size_t size);

struct HeifPicture {
    Bitmap pixels;
    std::vector<uint8_t> iccProfile; // the embedded colour profile; empty when none
};

class HeifFile {
  public:
    // Reads the file's structure; the bytes must outlive the object.
    // maxPixels: pictures declared larger are refused before decoding.
    HeifFile(std::shared_ptr<const std::vector<uint8_t>> data, uint64_t maxPixels);
    ~HeifFile();
    HeifFile(const HeifFile&) = delete;
    HeifFile& operator=(const HeifFile&) = delete;

    int PageCount() const { return int(ids_.size()); }
    // The page's size as shown (after rotation).
    void PageSize(int page, int* width, int* height) const;
    // Raises HeifError.
    HeifPicture Decode(int page, bool applyOrientation) const;

  private:
    std::shared_ptr<const std::vector<uint8_t>> data_;
    heif_context* context_ = nullptr;
    std::vector<uint32_t> ids_;
    uint64_t maxPixels_ = 0;
};

// The colour profile of the file's primary picture; empty when none or
// the file cannot be read.
std::vector<uint8_t> PrimaryProfile(const std::vector<uint8_t>& file);

// AVIF files through libavif (dav1d, threads, libyuv's colour conversion),
// which decodes them several times faster than libheif's route. Every
// picture of a sequence is a page. Decode gives the picture as stored with
// the file's rotation and mirroring for the caller to apply.
bool LooksLikeAvif(const uint8_t* data, size_t size);

struct StoredPicture {
    Bitmap pixels;
    int quarterTurnsAnticlockwise = 0; // irot, applied first
    int mirrorAxis = -1;               // imir: 0 vertical axis, 1 horizontal; -1 none
    std::vector<uint8_t> iccProfile;
};

class AvifFile {
  public:
    AvifFile(std::shared_ptr<const std::vector<uint8_t>> data, uint64_t maxPixels);
    ~AvifFile();
    AvifFile(const AvifFile&) = delete;
    AvifFile& operator=(const AvifFile&) = delete;

    int PageCount() const { return pages_; }
    int Width() const { return width_; }   // as stored
    int Height() const { return height_; } // as stored
    StoredPicture Decode(int page);

  private:
    std::shared_ptr<const std::vector<uint8_t>> data_;
    ::avifDecoder* decoder_ = nullptr;
    int pages_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// An AVIF file of the picture (any depth), quality 1..100.
std::vector<uint8_t> EncodeAvif(const Bitmap& picture, int quality);

} // namespace lumara::heif
