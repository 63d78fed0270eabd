#pragma once
// JPEG XL files through libjxl: every frame of an animation is a page (as
// composed by the decoder), a still file has one. Decoding gives 24-bit
// pictures with transparency composed over white, turned by the file's
// orientation unless asked not to.

#include "codecs/model/Bitmap.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumara::jxl {

// A libjxl failure, with the step that failed.
class JxlError : public std::runtime_error {
  public:
    explicit JxlError(const std::string& text) : std::runtime_error(text) {}
};

// True when the bytes begin with a JPEG XL codestream or container signature.
bool LooksLikeJxl(const uint8_t* data, size_t size);

struct JxlPicture {
    Bitmap pixels;
    std::vector<uint8_t> iccProfile; // the colour profile of the pixels; empty when sRGB
};

class JxlFile {
  public:
    // Reads the header and counts the frames; the bytes must outlive the
    // object. Pictures declared larger than maxPixels are refused.
    JxlFile(std::shared_ptr<const std::vector<uint8_t>> data, uint64_t maxPixels);

    int PageCount() const { return frames_; }
    int Width() const { return width_; }   // as shown (after orientation)
    int Height() const { return height_; } // as shown (after orientation)
    // Raises JxlError.
    JxlPicture Decode(int page, bool applyOrientation) const;

  private:
    std::shared_ptr<const std::vector<uint8_t>> data_;
    int width_ = 0;
    int height_ = 0;
    int frames_ = 0;
};

// The colour profile of the pixels Decode gives (lossy files come as sRGB);
// empty when sRGB, none or unreadable.
std::vector<uint8_t> DataProfile(const std::vector<uint8_t>& file);

// A JPEG XL file of the picture (any depth), quality 1..100 (100 is lossless).
std::vector<uint8_t> EncodeJxl(const Bitmap& picture, int quality);

} // namespace lumara::jxl
