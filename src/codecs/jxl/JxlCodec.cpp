/*
 * Wraps libjxl to recognise, read and write JPEG XL files, and turns decoded pixels into 24-bit
 * Bitmaps. JxlFile's constructor makes one quick pass over the headers to check the picture size
 * and to count frames. It keeps only the shared bytes and those counts, so each Decode call builds
 * a fresh decoder and thread pool, skips to the wanted frame, and converts its rows with storeRow.
 * DataProfile repeats only the colour steps of Decode, so it reports the same profile without
 * decoding pixels. EncodeJxl goes the other way: it packs a Bitmap into RGB bytes and drains the
 * encoder into a buffer that grows as needed.
 */
#include "JxlCodec.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <algorithm>
#include <cmath>

namespace lumara::jxl {

namespace {

// Frames past this count are still walked through, so the header scan reaches the end of the file,
// but they are not counted and cannot be asked for.
constexpr int kMaxFrames = 65536; // pages offered at most

JxlThreadParallelRunnerPtr makeRunner() {
    // The null memory manager means libjxl's default allocator is used; the thread count is
    // libjxl's own default for this machine.
    return JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
}

// The decoder reads the bytes where they lie, so data must outlive the returned decoder; runner
// may be null for passes that decode no pixels.
JxlDecoderPtr makeDecoder(const std::vector<uint8_t>& data, int events, void* runner) {
    JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    if (!decoder) throw JxlError("out of memory");
    if (JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS)
        throw JxlError("decoder setup failed");
    if (runner && JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner) !=
                      JXL_DEC_SUCCESS)
        throw JxlError("decoder setup failed");
    if (JxlDecoderSetInput(decoder.get(), data.data(), data.size()) != JXL_DEC_SUCCESS)
        throw JxlError("decoder setup failed");
    // Marks the buffer as all the input there will be, so a short file ends in a status that
    // failed() can report instead of a wait for more data.
    JxlDecoderCloseInput(decoder.get());
    return decoder;
}

// Every caller passes the status it did not expect here; only NEED_MORE_INPUT is told apart as
// truncation.
[[noreturn]] void failed(JxlDecoderStatus status) {
    throw JxlError(status == JXL_DEC_NEED_MORE_INPUT ? "the file is truncated"
                                                     : "the data cannot be decoded");
}

// The orientations from transpose onward are the four that swap the axes, so width and height
// trade places for them.
bool turnsSideways(JxlOrientation orientation) {
    return orientation >= JXL_ORIENT_TRANSPOSE;
}

// The || stops at the first failing test, so the product is only formed when both sides are at
// most INT32_MAX; it is then below 2^62 and cannot overflow.
void checkSize(uint64_t width, uint64_t height, uint64_t maxPixels) {
    if (width == 0 || height == 0) throw JxlError("invalid image size");
    if (width > INT32_MAX || height > INT32_MAX || width * height > maxPixels)
        throw JxlError("the picture is too large");
}

// Grey has no primaries, so that test is skipped for it; D65 and the sRGB transfer curve are
// required in both cases.
bool isSrgb(const JxlColorEncoding& e) {
    return (e.color_space == JXL_COLOR_SPACE_RGB || e.color_space == JXL_COLOR_SPACE_GRAY) &&
           e.white_point == JXL_WHITE_POINT_D65 &&
           (e.color_space == JXL_COLOR_SPACE_GRAY || e.primaries == JXL_PRIMARIES_SRGB) &&
           e.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// Lossy files are turned to sRGB by the decoder itself.
void preferSrgb(JxlDecoder* decoder, bool grey) {
    // Files already in sRGB are left to the decoder's own path.
    JxlColorEncoding original;
    // If the original encoding cannot be read, the code goes on as if it were not sRGB and asks
    // for sRGB output.
    if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                           &original) == JXL_DEC_SUCCESS &&
        isSrgb(original))
        return;
    JxlColorEncoding srgb;
    // The grey form of sRGB is asked for when there are one or two channels, so the channel count
    // the caller chose stays valid.
    JxlColorEncodingSetToSRGB(&srgb, grey ? JXL_TRUE : JXL_FALSE);
    JxlDecoderSetPreferredColorProfile(decoder, &srgb);
}

// The colour profile of the decoded pixels when it is not plain sRGB.
std::vector<uint8_t> dataProfile(JxlDecoder* decoder, const JxlPixelFormat& format) {
    // The encoding is asked for the actual output format, so it reflects what the
    // preferred-profile request in preferSrgb produced.
    JxlColorEncoding encoding;
    if (JxlDecoderGetColorAsEncodedProfile(decoder, &format, JXL_COLOR_PROFILE_TARGET_DATA,
                                           &encoding) == JXL_DEC_SUCCESS &&
        isSrgb(encoding))
        return {};
    // The ICC profile is read in two steps, size then bytes; any failure or an empty size yields
    // an empty result, which callers read as sRGB.
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, &format, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0)
        return {};
    std::vector<uint8_t> profile(size);
    if (JxlDecoderGetColorAsICCProfile(decoder, &format, JXL_COLOR_PROFILE_TARGET_DATA,
                                       profile.data(), size) != JXL_DEC_SUCCESS)
        return {};
    return profile;
}

// Writes B, G, R bytes from decoded R, G, B samples (or grey, with optional alpha); alpha is
// blended over white with rounding, so for value 0 at alpha 128, (0 + 255·127 + 127)/255 = 127,
// alpha 255 keeps the value and alpha 0 gives 255.
void storeRow(const uint8_t* src, uint8_t* dst, int width, int channels) {
    for (int x = 0; x < width; ++x, src += channels, dst += 3) {
        if (channels == 1) {
            dst[0] = dst[1] = dst[2] = src[0];
        } else if (channels == 2) {
            const int a = src[1];
            // Grey plus alpha: the blended grey goes into all three bytes.
            dst[0] = dst[1] = dst[2] = uint8_t((src[0] * a + 255 * (255 - a) + 127) / 255);
        } else if (channels == 3) {
            // The decoder gives R first, while the bitmap stores blue first, so the first and
            // third bytes trade places.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        } else {
            const int a = src[3];
            // The white share, 255·(255−a), is the same for all three channels, so it is worked
            // out once per pixel.
            const int white = 255 * (255 - a);
            dst[0] = uint8_t((src[2] * a + white + 127) / 255);
            dst[1] = uint8_t((src[1] * a + white + 127) / 255);
            dst[2] = uint8_t((src[0] * a + white + 127) / 255);
        }
    }
}

} // namespace

bool LooksLikeJxl(const uint8_t* data, size_t size) {
    const JxlSignature signature = JxlSignatureCheck(data, size);
    // Too few bytes or an unknown signature both give false.
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

JxlFile::JxlFile(std::shared_ptr<const std::vector<uint8_t>> data, uint64_t maxPixels)
    : data_(std::move(data)) {
    // The signature is checked before any decoder is set up, so bytes of other formats fail with
    // this message rather than a decoder error.
    if (!LooksLikeJxl(data_->data(), data_->size())) throw JxlError("not a JPEG XL file");
    // Frames are counted from their headers; no pixels are decoded here.
    JxlDecoderPtr decoder = makeDecoder(*data_, JXL_DEC_BASIC_INFO | JXL_DEC_FRAME, nullptr);
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                throw JxlError("unreadable header");
            // The size is checked before orientation is applied; swapping the axes does not change
            // the pixel count.
            checkSize(info.xsize, info.ysize, maxPixels);
            const bool sideways = turnsSideways(info.orientation);
            // Width and height are stored as the picture is shown; Decode with applyOrientation
            // false gives the stored axes instead.
            width_ = int(sideways ? info.ysize : info.xsize);
            height_ = int(sideways ? info.xsize : info.ysize);
        } else if (status == JXL_DEC_FRAME) {
            // Each FRAME event is one frame header; the constructor never asks for pixels.
            if (frames_ < kMaxFrames) ++frames_;
        } else if (status == JXL_DEC_SUCCESS) {
            break;
        } else {
            // A damaged later frame still leaves the ones before it.
            if (frames_ > 0) break;
            // A failure before any frame is counted makes the file unusable, so it is raised.
            failed(status);
        }
    }
    // A header with no frame, or a stream that ended before its first frame, leaves the count at
    // zero.
    if (frames_ == 0) throw JxlError("no picture in the file");
}

// The file is decoded from its start on each call; only the wanted frame is turned into pixels,
// because the first FULL_IMAGE ends the loop.
JxlPicture JxlFile::Decode(int page, bool applyOrientation) const {
    if (page < 0 || page >= frames_) throw JxlError("no such picture");
    JxlThreadParallelRunnerPtr runner = makeRunner();
    JxlDecoderPtr decoder = makeDecoder(
        *data_, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE, runner.get());
    // When orientation is not applied, the decoder is told to keep the stored orientation, and the
    // sideways test at basic info is skipped to match.
    JxlDecoderSetKeepOrientation(decoder.get(), applyOrientation ? JXL_FALSE : JXL_TRUE);
    // Skipping by page lands on frame number page, counted from zero; page 0 needs no skip.
    if (page > 0) JxlDecoderSkipFrames(decoder.get(), size_t(page));
    // Three channels is only a start; the basic info sets the real count before the colour or
    // buffer steps use it.
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlPicture picture;
    std::vector<uint8_t> buffer;
    int w = 0, h = 0;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                throw JxlError("unreadable header");
            const bool sideways = applyOrientation && turnsSideways(info.orientation);
            w = int(sideways ? info.ysize : info.xsize);
            h = int(sideways ? info.xsize : info.ysize);
            const bool grey = info.num_color_channels == 1;
            // Gives 1 (grey), 2 (grey and alpha), 3 (RGB) or 4 (RGBA), the four cases storeRow
            // handles.
            format.num_channels = (grey ? 1 : 3) + (info.alpha_bits ? 1 : 0);
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            preferSrgb(decoder.get(), format.num_channels <= 2);
            // The profile is read with the final channel count, so it describes the pixels as they
            // come out.
            picture.iccProfile = dataProfile(decoder.get(), format);
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t size = 0;
            // The size must be exactly w·h·channels, which means rows have no padding; for 100×50
            // RGBA that is 20000 bytes.
            if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &size) != JXL_DEC_SUCCESS ||
                size != size_t(w) * size_t(h) * format.num_channels)
                throw JxlError("unexpected picture size");
            buffer.resize(size);
            if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, buffer.data(), size) !=
                JXL_DEC_SUCCESS)
                throw JxlError("decoder setup failed");
        } else if (status == JXL_DEC_FULL_IMAGE) {
            break;
        } else {
            failed(status);
        }
    }
    // An empty buffer means the loop never reached the output-buffer step.
    if (buffer.empty()) throw JxlError("no picture in the file");
    // Always 24 bits, whatever the source channels, since storeRow writes three bytes per pixel.
    picture.pixels.Create(w, h, 24);
    const size_t stride = size_t(w) * format.num_channels;
    for (int y = 0; y < h; ++y)
        storeRow(buffer.data() + size_t(y) * stride, picture.pixels.ScanLine(y), w,
                 int(format.num_channels));
    return picture;
}

// Takes the same colour steps as Decode but stops at the colour encoding, so no pixels are
// decoded; every failure returns an empty profile.
std::vector<uint8_t> DataProfile(const std::vector<uint8_t>& file) {
    if (!LooksLikeJxl(file.data(), file.size())) return {};
    JxlDecoderPtr decoder;
    try {
        decoder = makeDecoder(file, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING, nullptr);
    } catch (const JxlError&) {
        return {};
    }
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) return {};
            // Alpha is left out of the format here, so only grey or colour decides the format used
            // for the profile.
            format.num_channels = info.num_color_channels == 1 ? 1 : 3;
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            preferSrgb(decoder.get(), format.num_channels == 1);
            return dataProfile(decoder.get(), format);
        } else {
            // Any other status, errors and end of stream included, gives no profile.
            return {};
        }
    }
}

namespace {

// The Butteraugli distance cjxl takes for a quality.
float distanceFor(int quality) {
    // From quality 30 up, the distance falls in a straight line: quality 90 gives 0.1 + 10·0.09 =
    // 1.0, and quality 30 gives 6.4.
    if (quality >= 30) return 0.1f + float(100 - quality) * 0.09f;
    // Below 30, the added part grows by a factor of 2.5 every 5 steps: quality 20 gives 6.4 +
    // 2.5²/6.25 = 7.4.
    return 6.4f + float(std::pow(2.5, (30 - quality) / 5.0) / 6.25);
}

} // namespace

std::vector<uint8_t> EncodeJxl(const Bitmap& picture, int quality) {
    if (picture.Empty()) throw JxlError("there is no picture to save");
    // Out-of-range values are pulled in: 0 becomes 1, and 150 becomes 100, which is lossless.
    quality = std::clamp(quality, 1, 100);
    const bool lossless = quality == 100;
    const int w = picture.Width(), h = picture.Height();
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    uint8_t* dst = rgb.data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, dst += 3) {
            // PixelColor goes through the palette at indexed depths, so every depth ends up as
            // three bytes per pixel here.
            const uint32_t c = picture.PixelColor(x, y);
            // Bits 16–23 of the packed colour go into the first byte, the one the RGB pixel format
            // reads first.
            dst[0] = uint8_t(c >> 16);
            dst[1] = uint8_t(c >> 8);
            dst[2] = uint8_t(c);
        }

    JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
    JxlThreadParallelRunnerPtr runner = makeRunner();
    if (!encoder || !runner) throw JxlError("out of memory");
    JxlEncoder* enc = encoder.get();
    if (JxlEncoderSetParallelRunner(enc, JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS)
        throw JxlError("encoder setup failed");
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(w);
    info.ysize = uint32_t(h);
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    // A lossless frame must keep the original colour space; a lossy one lets the encoder store its
    // internal one.
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    if (JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS ||
        JxlEncoderSetColorEncoding(enc, &srgb) != JXL_ENC_SUCCESS)
        throw JxlError("encoder setup failed");
    // The settings belong to the encoder and are freed with it.
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
    const JxlEncoderStatus set = lossless
                                     ? JxlEncoderSetFrameLossless(settings, JXL_TRUE)
                                     : JxlEncoderSetFrameDistance(settings, distanceFor(quality));
    if (set != JXL_ENC_SUCCESS) throw JxlError("cannot set the quality");
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    if (JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size()) != JXL_ENC_SUCCESS)
        throw JxlError("cannot encode the picture");
    // Closing the input tells the encoder that no more frames follow, so ProcessOutput can finish
    // the file.
    JxlEncoderCloseInput(enc);

    std::vector<uint8_t> out(64 * 1024);
    uint8_t* next = out.data();
    size_t avail = out.size();
    for (;;) {
        const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &avail);
        if (status == JXL_ENC_SUCCESS) break;
        if (status != JXL_ENC_NEED_MORE_OUTPUT) throw JxlError("cannot encode the picture");
        // The offset is saved first because resize may move the buffer, which would leave next
        // pointing at freed memory.
        const size_t used = size_t(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used;
        avail = out.size() - used;
    }
    // Trims the buffer to the bytes actually written.
    out.resize(size_t(next - out.data()));
    return out;
}

} // namespace lumara::jxl
