/*
 * Bitmap holds pixel rows at 1, 4, 8 or 24 bits, each row padded to a multiple of 4 bytes, with a
 * palette for the indexed depths. Every allocation goes through allocate and AllocatePixels, which
 * apply a limit set for tests and, on Linux, ask for large pages. Create zeroes the whole block,
 * while CreateUninitialized zeroes only the row padding. Pixels are read and written through
 * ScanLine, PixelIndex and PixelColor. SetDepth converts by building a second Bitmap and moving it
 * in, so a failed allocation leaves the original untouched.
 */
#include "Bitmap.h"

#include "Exceptions.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lumara {

namespace {
// Zero means no limit; it is atomic so tests can set it while other threads allocate.
std::atomic<size_t> gAllocationLimit{0};

int normalDepth(int depth) {
    // Any depth other than 1, 4 or 8 is treated as 24, so depth_ only ever holds those four
    // values.
    return depth == 1 || depth == 4 || depth == 8 ? depth : 24;
}

Palette defaultPaletteFor(int depth) {
    switch (depth) {
    case 1:
        return {0x000000, 0xFFFFFF};
    case 4:
        // Four- and eight-bit pictures start from the shared 16- and 256-entry default palettes;
        // at 24 bits the palette is empty.
        return Palette(DefaultPalette16().begin(), DefaultPalette16().end());
    case 8:
        return Palette(DefaultPalette256().begin(), DefaultPalette256().end());
    default:
        return {};
    }
}
} // namespace

void Bitmap::SetAllocationLimitForTesting(size_t bytes) {
    gAllocationLimit = bytes;
}

std::unique_ptr<uint8_t[]> AllocatePixels(size_t size) {
    const size_t limit = gAllocationLimit;
    // A refused allocation returns null, as a failed new would, and callers raise EOutOfMemory.
    if (limit != 0 && size > limit) return nullptr;
    // A zero size still gets one byte, so an empty picture keeps a non-null block.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size ? size : 1]);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A photo's pixels are touched for the first time page by page; with 4 KB
    // pages a 24-megapixel picture costs 18,000 page faults, which on a virtual
    // machine take longer than decoding it. Large pages inside the block cut
    // that by 512. Only a hint: the kernel may refuse, nothing changes then.
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    // Only blocks of at least 8 MB get the hint; the range is rounded inward to 2 MB boundaries,
    // since only whole large pages inside the block can be marked.
    if (pixels && size >= 4 * kLargePage) {
        const auto begin = reinterpret_cast<uintptr_t>(pixels.get());
        const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
        const uintptr_t last = (begin + size) & ~(kLargePage - 1);
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    return pixels;
}

int64_t Bitmap::RowBytesFor(int64_t width, int depth) {
    if (width < 0) return -1;
    // Rows are rounded up to whole 32-bit words: a 3-pixel 24-bit row is (72 + 31)/32·4 = 12
    // bytes, and a 10-pixel 1-bit row is 4 bytes.
    const int64_t bytes = (width * normalDepth(depth) + 31) / 32 * 4;
    return bytes > 0x7fffffff ? -1 : bytes;
}

Bitmap::Bitmap(const Bitmap& other)
    : palette(other.palette), handleType(other.handleType), xPelsPerMeter(other.xPelsPerMeter),
      yPelsPerMeter(other.yPelsPerMeter), width_(other.width_), height_(other.height_),
      depth_(other.depth_), rowBytes_(other.rowBytes_) {
    // The pixels are copied deep; a source without pixels gives a copy without pixels, but its
    // sizes are kept.
    if (other.bits_) {
        bits_ = AllocatePixels(other.ImageSize());
        if (!bits_) throw EOutOfMemory("Out of memory");
        std::memcpy(bits_.get(), other.bits_.get(), other.ImageSize());
    }
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
    if (this != &other) {
        // The copy is made before anything is changed, so if it throws, *this stays as it was.
        Bitmap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : palette(std::move(other.palette)), handleType(other.handleType),
      xPelsPerMeter(other.xPelsPerMeter), yPelsPerMeter(other.yPelsPerMeter),
      bits_(std::move(other.bits_)), width_(other.width_), height_(other.height_),
      depth_(other.depth_), rowBytes_(other.rowBytes_) {
    // Release leaves other with no pixels and zero sizes, though its depth and resolution remain.
    other.Release();
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this != &other) {
        palette = std::move(other.palette);
        handleType = other.handleType;
        xPelsPerMeter = other.xPelsPerMeter;
        yPelsPerMeter = other.yPelsPerMeter;
        bits_ = std::move(other.bits_);
        width_ = other.width_;
        height_ = other.height_;
        depth_ = other.depth_;
        rowBytes_ = other.rowBytes_;
        other.Release();
    }
    return *this;
}

void Bitmap::allocate(int width, int height, int depth) {
    Release();
    depth = normalDepth(depth);
    const int64_t row = RowBytesFor(width, depth);
    // The division test makes sure row·height fits in 64 bits before it is computed.
    if (width < 0 || height < 0 || row < 0 || (height > 0 && row > INT64_MAX / height))
        throw EOutOfMemory("CreateDibSection failed");
    const uint64_t size = uint64_t(row) * uint64_t(height);
    // Requests over 2^40 bytes are refused before any allocation is tried.
    if (size > (uint64_t(1) << 40)) throw EOutOfMemory("CreateDibSection failed");
    auto bits = AllocatePixels(size_t(size));
    if (!bits) throw EOutOfMemory("CreateDibSection failed");
    bits_ = std::move(bits);
    width_ = width;
    height_ = height;
    depth_ = depth;
    rowBytes_ = int(row);
    // Each new allocation resets the palette to the default for its depth, so callers set a
    // palette only after creating.
    palette = defaultPaletteFor(depth);
}

void Bitmap::Create(int width, int height, int depth) {
    allocate(width, height, depth);
    std::memset(bits_.get(), 0, ImageSize());
}

void Bitmap::CreateUninitialized(int width, int height, int depth) {
    allocate(width, height, depth);
    // The bytes past the last pixel of a row reach files (BMP rows are
    // written whole): they stay zero as with Create, and so do the spare
    // bits of a row's last byte at 1 and 4 bits.
    const size_t whole = size_t(width_) * size_t(depth_) / 8;
    // The division rounds down, so a partly used last byte at 1 or 4 bits is zeroed whole: 10
    // pixels at 1 bit give whole = 1 and pad = 3.
    const size_t pad = size_t(rowBytes_) - whole;
    if (pad == 0) return;
    for (int y = 0; y < height_; ++y)
        std::memset(ScanLine(y) + whole, 0, pad);
}

void Bitmap::Release() {
    bits_.reset();
    // depth_ is kept, so an emptied bitmap still reports its depth.
    width_ = height_ = rowBytes_ = 0;
    palette.clear();
}

int Bitmap::PixelIndex(int x, int y) const {
    const uint8_t* row = ScanLine(y);
    switch (depth_) {
    case 1:
        // Pixels are packed from the most significant bit: x = 10 reads byte 1, shifted right by
        // 5.
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        // Even x uses the high nibble and odd x the low one.
        return (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
    case 8:
        return row[x];
    default:
        // At 24 bits there is no index, and 0 is returned.
        return 0;
    }
}

void Bitmap::SetPixelIndex(int x, int y, int index) {
    uint8_t* row = ScanLine(y);
    switch (depth_) {
    case 1: {
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        // Only the lowest bit of index is used; the other bits in the byte are kept.
        row[x >> 3] = (index & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
        break;
    }
    case 4:
        row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | (index & 15))
                              : uint8_t((row[x >> 1] & 0x0F) | ((index & 15) << 4));
        break;
    case 8:
        row[x] = uint8_t(index);
        break;
    default:
        break;
    }
}

uint32_t Bitmap::PixelColor(int x, int y) const {
    if (depth_ == 24) {
        const uint8_t* p = ScanLine(y) + 3 * x;
        return MakeColor(p[2], p[1], p[0]);
    }
    const int i = PixelIndex(x, y);
    // An index past the end of the palette reads as 0.
    return size_t(i) < palette.size() ? palette[size_t(i)] : 0;
}

void Bitmap::Fill(uint32_t color) {
    if (Empty()) return;
    if (depth_ != 24) {
        // Indexed pictures are filled with the nearest palette entry, not the exact colour.
        const int index = NearestPaletteIndex(palette.data(), int(palette.size()), color);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                SetPixelIndex(x, y, index);
        return;
    }
    for (int y = 0; y < height_; ++y) {
        uint8_t* p = ScanLine(y);
        for (int x = 0; x < width_; ++x, p += 3) {
            // Bytes are stored blue, green, red, as storeRow in the JPEG XL reader writes them.
            p[0] = uint8_t(BlueOf(color));
            p[1] = uint8_t(GreenOf(color));
            p[2] = uint8_t(RedOf(color));
        }
    }
}

void Bitmap::SetDepth(int depth) {
    depth = normalDepth(depth);
    if (depth == depth_) return;
    // With no pixels, only the depth and its default palette change.
    if (Empty()) {
        depth_ = depth;
        palette = defaultPaletteFor(depth);
        return;
    }
    Bitmap out;
    out.Create(width_, height_, depth);
    // Create gives a fresh handle type and resolution, so they are copied from the source by hand.
    out.handleType = handleType;
    out.xPelsPerMeter = xPelsPerMeter;
    out.yPelsPerMeter = yPelsPerMeter;
    if (depth == 24) {
        for (int y = 0; y < height_; ++y) {
            uint8_t* d = out.ScanLine(y);
            for (int x = 0; x < width_; ++x, d += 3) {
                const uint32_t c = PixelColor(x, y);
                d[0] = uint8_t(BlueOf(c));
                d[1] = uint8_t(GreenOf(c));
                d[2] = uint8_t(RedOf(c));
            }
        }
    } else if (depth > depth_ && depth_ != 24) {
        // Up from a smaller palette: the indices and the palette carry over.
        out.palette = palette;
        // Each index fits the larger depth, so the indices carry over unchanged.
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                out.SetPixelIndex(x, y, PixelIndex(x, y));
    } else {
        // Going down, or from 24 bits to indexed, each pixel is matched to the nearest entry of
        // the new depth's default palette.
        const Palette& pal = out.palette;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                out.SetPixelIndex(
                    x, y, NearestPaletteIndex(pal.data(), int(pal.size()), PixelColor(x, y)));
    }
    *this = std::move(out);
}

bool Bitmap::SamePixels(const Bitmap& other) const {
    if (width_ != other.width_ || height_ != other.height_ || depth_ != other.depth_) return false;
    // Palettes only matter at indexed depths; at 24 bits, pixels with equal bytes count as the
    // same.
    if (depth_ != 24 && palette != other.palette) return false;
    // Only the bytes holding pixels are compared, so row padding is ignored: 3 pixels at 24 bits
    // compare 9 of the 12 bytes.
    const int usedBytes = (width_ * depth_ + 7) / 8;
    for (int y = 0; y < height_; ++y) {
        if (depth_ >= 8) {
            if (std::memcmp(ScanLine(y), other.ScanLine(y), size_t(usedBytes)) != 0) return false;
        } else {
            // Below 8 bits, pixels are compared one by one, so spare bits in a row's last byte do
            // not count.
            for (int x = 0; x < width_; ++x)
                if (PixelIndex(x, y) != other.PixelIndex(x, y)) return false;
        }
    }
    return true;
}

} // namespace lumara
