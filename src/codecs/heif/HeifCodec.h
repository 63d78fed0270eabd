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

// An AVIF file of the picture (any depth), quality 1..100.
std::vector<uint8_t> EncodeAvif(const Bitmap& picture, int quality);

} // namespace lumara::heif
