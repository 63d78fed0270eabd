/*
 * Reads HEIF-family files through libheif. LooksLikeHeif sniffs the file-type box for a known
 * brand. HeifFile reads the shared bytes in place, lists the top-level pictures and moves the
 * primary one to page 0. PageSize and Decode both fetch a handle for a page id. Decode refuses a
 * declared size above the pixel limit before decoding anything. It then asks libheif for
 * interleaved 8-bit RGB or RGBA, composes any alpha over white into a BGR bitmap and attaches the
 * raw ICC profile. PrimaryProfile builds a short-lived context of its own just to read that
 * profile.
 */
#include "HeifCodec.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumara::heif {

namespace {

// A null or empty message from libheif is reported as "unknown error" so the text is never blank.
void check(const heif_error& error, const char* what) {
    if (error.code == heif_error_Ok) return;
    std::string reason = error.message && *error.message ? error.message : "unknown error";
    throw HeifError(std::string(what) + ": " + reason);
}

// The brands of the file-type box that name a still picture or a sequence
// libheif reads.
constexpr const char* kBrands[] = {"heic", "heix", "heim", "heis", "hevc",
                                   "hevx", "mif1", "msf1", "avif", "avis"};

// Compares exactly four bytes; brands are fixed four-character codes without a terminator.
bool knownBrand(const uint8_t* brand) {
    return std::any_of(std::begin(kBrands), std::end(kBrands),
                       [brand](const char* b) { return std::memcmp(brand, b, 4) == 0; });
}

struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;

// A row of red, green, blue (and alpha) onto a 24-bit row, over white.
void storeRow(const uint8_t* src, uint8_t* dst, int width, bool alpha) {
    if (!alpha) {
        for (int x = 0; x < width; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
        return;
    }
    for (int x = 0; x < width; ++x, src += 4, dst += 3) {
        const int a = src[3];
        const int white = 255 * (255 - a);
        // Swaps R and B into the bitmap's order while blending over white. Alpha 0 gives 255, and
        // alpha 255 keeps the sample.
        dst[0] = uint8_t((src[2] * a + white + 127) / 255);
        dst[1] = uint8_t((src[1] * a + white + 127) / 255);
        dst[2] = uint8_t((src[0] * a + white + 127) / 255);
    }
}

std::vector<uint8_t> rawProfile(heif_image_handle* handle) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    // Only embedded ICC data is wanted; any other profile type yields an empty result, as does a
    // failing read below.
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
    std::vector<uint8_t> profile(heif_image_handle_get_raw_color_profile_size(handle));
    if (profile.empty()) return {};
    if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
        return {};
    return profile;
}

} // namespace

bool LooksLikeHeif(const uint8_t* data, size_t size) {
    if (size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
    // The box size is big-endian and bounds the compatible-brand list that follows.
    const uint32_t boxSize = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 |
                             uint32_t(data[2]) << 8 | uint32_t(data[3]);
    if (knownBrand(data + 8)) return true;
    // Compatible brands follow the major brand and its version.
    const size_t end = std::min<size_t>(size, boxSize);
    for (size_t at = 16; at + 4 <= end; at += 4)
        if (knownBrand(data + at)) return true;
    return false;
}

HeifFile::HeifFile(std::shared_ptr<const std::vector<uint8_t>> data, uint64_t maxPixels)
    : data_(std::move(data)) {
    context_ = heif_context_alloc();
    if (!context_) throw HeifError("out of memory");
    maxPixels_ = maxPixels;
    try {
        // libheif reads these bytes without copying them, which is why data_ keeps the buffer
        // alive for the object's lifetime.
        check(heif_context_read_from_memory_without_copy(context_, data_->data(), data_->size(),
                                                         nullptr),
              "cannot read the file");
        const int count = heif_context_get_number_of_top_level_images(context_);
        if (count <= 0) throw HeifError("no picture in the file");
        ids_.resize(size_t(count));
        // The list is shrunk to the number of ids libheif actually wrote, which may be fewer than
        // the count.
        ids_.resize(
            size_t(heif_context_get_list_of_top_level_image_IDs(context_, ids_.data(), count)));
        if (ids_.empty()) throw HeifError("no picture in the file");
        // The primary picture is the one a viewer shows first.
        heif_item_id primary = 0;
        if (heif_context_get_primary_image_ID(context_, &primary).code == heif_error_Ok) {
            auto it = std::find(ids_.begin(), ids_.end(), primary);
            // The rotation moves the primary id to the front and keeps the others in order: [5, 7,
            // 9] with primary 9 becomes [9, 5, 7].
            if (it != ids_.end()) std::rotate(ids_.begin(), it, it + 1);
        }
    } catch (...) {
        // The destructor will not run after a throwing constructor, so the context is freed here.
        heif_context_free(context_);
        throw;
    }
}

HeifFile::~HeifFile() {
    heif_context_free(context_);
}

void HeifFile::PageSize(int page, int* width, int* height) const {
    if (page < 0 || page >= PageCount()) throw HeifError("no such picture");
    heif_image_handle* raw = nullptr;
    check(heif_context_get_image_handle(context_, ids_[size_t(page)], &raw), "cannot read picture");
    // Owning the handle releases it when the function returns.
    Handle handle(raw);
    *width = heif_image_handle_get_width(raw);
    *height = heif_image_handle_get_height(raw);
}

HeifPicture HeifFile::Decode(int page, bool applyOrientation) const {
    if (page < 0 || page >= PageCount()) throw HeifError("no such picture");
    heif_image_handle* rawHandle = nullptr;
    check(heif_context_get_image_handle(context_, ids_[size_t(page)], &rawHandle),
          "cannot read picture");
    Handle handle(rawHandle);
    // Checked here, before libheif takes memory for the picture.
    const uint64_t w0 = uint64_t(std::max(0, heif_image_handle_get_width(rawHandle)));
    const uint64_t h0 = uint64_t(std::max(0, heif_image_handle_get_height(rawHandle)));
    if (w0 == 0 || h0 == 0) throw HeifError("invalid image size");
    if (w0 * h0 > maxPixels_) throw HeifError("the picture is too large");
    const bool alpha = heif_image_handle_has_alpha_channel(rawHandle);
    heif_decoding_options* options = heif_decoding_options_alloc();
    if (!options) throw HeifError("out of memory");
    // With applyOrientation false, libheif returns the picture as stored, without rotation or
    // mirroring.
    options->ignore_transformations = applyOrientation ? 0 : 1;
    options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    const heif_error decoded = heif_decode_image(
        rawHandle, &rawImage, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
    // The options are freed before the result is checked, so a failed decode does not leak them.
    heif_decoding_options_free(options);
    // The image is owned before check can throw, so a partly made image is released too.
    Image image(rawImage);
    check(decoded, "cannot decode picture");
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(rawImage, heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(rawImage, heif_channel_interleaved);
    const int h = heif_image_get_height(rawImage, heif_channel_interleaved);
    // storeRow assumes one byte per sample, so any other depth is refused here.
    if (!plane || w <= 0 || h <= 0 ||
        heif_image_get_bits_per_pixel_range(rawImage, heif_channel_interleaved) != 8)
        throw HeifError("the decoder gave no 8-bit picture");
    HeifPicture picture;
    picture.pixels.Create(w, h, 24);
    for (int y = 0; y < h; ++y)
        storeRow(plane + size_t(y) * size_t(stride), picture.pixels.ScanLine(y), w, alpha);
    picture.iccProfile = rawProfile(rawHandle);
    return picture;
}

std::vector<uint8_t> PrimaryProfile(const std::vector<uint8_t>& file) {
    if (!LooksLikeHeif(file.data(), file.size())) return {};
    heif_context* context = heif_context_alloc();
    if (!context) return {};
    std::vector<uint8_t> profile;
    heif_image_handle* handle = nullptr;
    // The profile is read only when both the file and its primary handle load; any failure leaves
    // it empty.
    if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr)
                .code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        profile = rawProfile(handle);
        heif_image_handle_release(handle);
    }
    // The context is freed on every path, whether or not a handle was obtained.
    heif_context_free(context);
    return profile;
}

} // namespace lumara::heif
