/*
 * Keeps the selection as a rectangle of picture pixels with exclusive right and bottom edges. It
 * converts the selection to and from view pixels with floor division for starts and ceiling
 * division for ends. That way a drag covers every picture pixel it touches, and a drawn frame
 * covers every view pixel that shows a selected one. Drags, the Mask dialog and grid cells all
 * pass through ClampSelection, which normalises corners and drops empty results. The CROP batch
 * line packs a rectangle into two 64-bit numbers. PerformCropLine parses, decodes and checks those
 * numbers before cropping the surface, and only then updates the document's size and modified
 * flag.
 */
#include "Selection.h"

#include "document/Document.h"
#include "processing/geometry/Trim.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace lumara {

namespace {

// Integer division truncates toward zero, so the quotient is lowered by one when the signs differ
// and there is a remainder: -7 / 2 gives -4, not -3. b must not be 0; the scale conversions divide
// only by sizes ValidScale has shown positive.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Ceiling by negating around FloorDiv: 7 / 2 gives -FloorDiv(-7, 2) = 4.
int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

// Also keeps the scale conversions from dividing by zero.
bool ValidScale(const ViewScale& s) {
    return s.pictureWidth > 0 && s.pictureHeight > 0 && s.viewWidth > 0 && s.viewHeight > 0;
}

// Clamps in 64 bits before narrowing, so an out-of-range value cannot wrap.
int ClampInt(int64_t v, int64_t lo, int64_t hi) {
    return int(std::clamp(v, lo, hi));
}

// One axis of a drag: view pixels lo..hi inclusive to picture [first, end).
std::pair<int, int> DragAxis(int a, int b, int view, int picture) {
    // Both ends are clamped to the frame first. Example at 50 percent (view 500, picture 1000):
    // view pixels 10..20 give picture [floor(10000/500), ceil(21000/500)) = [20, 42). Enlarged
    // (view 2000, picture 1000): view pixels 3..6 give [1, 4).
    const int64_t lo = std::clamp(std::min(a, b), 0, view - 1);
    const int64_t hi = std::clamp(std::max(a, b), 0, view - 1);
    return {ClampInt(FloorDiv(lo * picture, view), 0, picture),
            ClampInt(CeilDiv((hi + 1) * picture, view), 0, picture)};
}

// The multiplier of top and bottom in the CROP fields; left and right sit in the remainder below
// it.
constexpr int64_t kCropUnit = 65536;

} // namespace

std::optional<TRect> SelectionFromDrag(int ax, int ay, int bx, int by, const ViewScale& scale) {
    if (!ValidScale(scale)) return std::nullopt;
    // The differences are taken in 64 bits so extreme coordinates cannot overflow.
    if (std::abs(int64_t(bx) - ax) <= 3 || std::abs(int64_t(by) - ay) <= 3) return std::nullopt;
    const auto [left, right] = DragAxis(ax, bx, scale.viewWidth, scale.pictureWidth);
    const auto [top, bottom] = DragAxis(ay, by, scale.viewHeight, scale.pictureHeight);
    return ClampSelection({left, top, right, bottom}, scale.pictureWidth, scale.pictureHeight);
}

// Starts use floor and ends use ceiling, so the frame covers every view pixel that shows any part
// of the selection. At view 500 for picture 1000, [20, 42) draws as [10, 21). An unusable scale
// gives an empty rectangle.
TRect SelectionToView(const TRect& r, const ViewScale& s) {
    if (!ValidScale(s)) return {};
    const auto x = [&s](int v, bool end) {
        const int64_t n = int64_t(v) * s.viewWidth;
        return int(end ? CeilDiv(n, s.pictureWidth) : FloorDiv(n, s.pictureWidth));
    };
    const auto y = [&s](int v, bool end) {
        const int64_t n = int64_t(v) * s.viewHeight;
        return int(end ? CeilDiv(n, s.pictureHeight) : FloorDiv(n, s.pictureHeight));
    };
    return {x(r.Left, false), y(r.Top, false), x(r.Right, true), y(r.Bottom, true)};
}

std::optional<TRect> ClampSelection(const TRect& area, int width, int height) {
    const TRect r = ClipRect({std::min(area.Left, area.Right), std::min(area.Top, area.Bottom),
                              std::max(area.Left, area.Right), std::max(area.Top, area.Bottom)},
                             width, height);
    // Both sides must be positive after clipping; a rectangle that only touches the picture's edge
    // is nothing.
    if (r.Width() <= 0 || r.Height() <= 0) return std::nullopt;
    return r;
}

MaskProposal ProposeMask(const std::optional<TRect>& last, int width, int height) {
    // The last selection is offered only when it lies wholly inside the picture and is not empty;
    // otherwise the whole picture is offered.
    if (last && last->Left >= 0 && last->Top >= 0 && last->Right <= width &&
        last->Bottom <= height && last->Width() > 0 && last->Height() > 0)
        return {last->Left, last->Top, last->Width(), last->Height()};
    return {0, 0, width, height};
}

std::optional<TRect> MaskSelection(int left, int top, int width, int height, int pictureWidth,
                                   int pictureHeight) {
    if (width <= 0 || height <= 0) return std::nullopt;
    // The far edges are computed in 64 bits so left + width cannot overflow, and each edge is
    // clamped before ClampSelection. For example, left 900 with width 300 in a 1000-wide picture
    // gives [900, 1000).
    const int64_t right = int64_t(left) + width, bottom = int64_t(top) + height;
    const TRect r{ClampInt(left, 0, pictureWidth), ClampInt(top, 0, pictureHeight),
                  ClampInt(right, 0, pictureWidth), ClampInt(bottom, 0, pictureHeight)};
    return ClampSelection(r, pictureWidth, pictureHeight);
}

GridCellSize GridCell(int pictureWidth, int pictureHeight, int columns, int rows) {
    if (columns < 1 || rows < 1) return {};
    // Integer division leaves the remainder outside every cell. For example, 1000 x 750 in 3 x 3
    // gives 333 x 250 cells, and pixel column 999 belongs to none. A count below 1 gives a 0 x 0
    // cell.
    return {pictureWidth / columns, pictureHeight / rows};
}

std::optional<TRect> GridSelection(int pictureWidth, int pictureHeight, int columns, int rows,
                                   int column, int row) {
    const GridCellSize cell = GridCell(pictureWidth, pictureHeight, columns, rows);
    // An index out of range gives nullopt, and so does a cell of 0 size (more columns than
    // pixels), through ClampSelection.
    if (column < 0 || column >= columns || row < 0 || row >= rows) return std::nullopt;
    const int left = column * cell.width, top = row * cell.height;
    return ClampSelection({left, top, left + cell.width, top + cell.height}, pictureWidth,
                          pictureHeight);
}

std::string GridCaption(const GridCellSize& cell, int left, int top) {
    return "Grid Select " + std::to_string(cell.width) + "x" + std::to_string(cell.height) +
           "  Left=" + std::to_string(left) + "  Top=" + std::to_string(top);
}

CropFields EncodeCrop(const TRect& r) {
    // Example: Left 10, Top 20, Right 110, Bottom 220 give 20*65536 + 10 = 1,310,730 and 220*65536
    // + 110 = 14,418,030.
    return {int64_t(r.Top) * kCropUnit + r.Left, int64_t(r.Bottom) * kCropUnit + r.Right};
}

std::string CropLine(const TRect& r) {
    const CropFields f = EncodeCrop(r);
    return "CROP=" + std::to_string(f.first) + "," + std::to_string(f.second);
}

std::optional<CropFields> ParseCropFields(std::string_view argument) {
    // Only the first comma splits the argument, so "1,2,3" fails because "2,3" is not a whole
    // number.
    const size_t comma = argument.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto field = [](std::string_view text, int64_t& value) {
        // Leading spaces and one '+' are skipped, and from_chars must then consume every remaining
        // character, so trailing spaces or text fail. A leading '-' parses here; DecodeCrop then
        // refuses the value.
        const size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) return false;
        text.remove_prefix(start);
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        return ec == std::errc() && end == text.data() + text.size();
    };
    CropFields f;
    if (!field(argument.substr(0, comma), f.first) || !field(argument.substr(comma + 1), f.second))
        return std::nullopt;
    return f;
}

std::optional<TRect> DecodeCrop(const CropFields& f) {
    if (f.first < 0 || f.second <= 0) return std::nullopt;
    int64_t top = f.first / kCropUnit, left = f.first % kCropUnit;
    int64_t bottom = f.second / kCropUnit, right = f.second % kCropUnit;
    // An exclusive right edge is never 0, so a 0 remainder is a full unit.
    if (right == 0) {
        right = kCropUnit;
        --bottom;
    }
    constexpr int64_t kMax = INT32_MAX;
    // Keeps the narrowing to int exact; left and right are at most 65536 by construction.
    if (top > kMax || bottom > kMax) return std::nullopt;
    // Only emptiness is checked here; whether the rectangle fits the picture is left to
    // CropFitsPicture.
    if (left >= right || top >= bottom) return std::nullopt;
    return TRect{int(left), int(top), int(right), int(bottom)};
}

bool CropFitsPicture(const TRect& r, int width, int height) {
    return 0 <= r.Left && r.Left < r.Right && r.Right <= width && 0 <= r.Top && r.Top < r.Bottom &&
           r.Bottom <= height;
}

Bitmap CopySelectionPixels(const Bitmap& surface, const TRect& selection) {
    const std::optional<TRect> r = ClampSelection(selection, surface.Width(), surface.Height());
    // A selection with nothing inside the surface raises an error instead of giving an empty
    // picture.
    if (!r) throw SelectionError("The selection lies outside the picture.");
    return CropPicture(surface, *r);
}

TRect PasteIntoSelection(Bitmap& surface, const Bitmap& picture, const TRect& selection) {
    // The conversion comes before any check, so the surface becomes 24-bit even when nothing is
    // pasted.
    if (surface.Depth() != 24) surface.SetDepth(24);
    const TRect sel{
        std::min(selection.Left, selection.Right), std::min(selection.Top, selection.Bottom),
        std::max(selection.Left, selection.Right), std::max(selection.Top, selection.Bottom)};
    const std::optional<TRect> target = ClampSelection(sel, surface.Width(), surface.Height());
    if (!target || picture.Empty()) return {};
    // The picture is laid from its top-left corner at the selection's; a
    // selection reaching outside the surface skips the part of the picture
    // that would fall there.
    const int sx = target->Left - sel.Left, sy = target->Top - sel.Top;
    const int w = std::min(target->Width(), picture.Width() - sx);
    const int h = std::min(target->Height(), picture.Height() - sy);
    if (w <= 0 || h <= 0) return {};
    for (int y = 0; y < h; ++y) {
        // Three bytes per pixel, since the surface is now 24-bit.
        uint8_t* d = surface.ScanLine(target->Top + y) + size_t(target->Left) * 3;
        if (picture.Depth() == 24) {
            std::memcpy(d, picture.ScanLine(sy + y) + size_t(sx) * 3, size_t(w) * 3);
            continue;
        }
        for (int x = 0; x < w; ++x, d += 3) {
            const uint32_t c = picture.PixelColor(sx + x, sy + y);
            // The low byte of the colour goes first, then the next two.
            d[0] = uint8_t(c), d[1] = uint8_t(c >> 8), d[2] = uint8_t(c >> 16);
        }
    }
    // The result can be smaller than the selection when the picture is smaller.
    return {target->Left, target->Top, target->Left + w, target->Top + h};
}

void CropToRectangle(Bitmap& picture, const TRect& r) {
    // Checked before anything changes, and the cropped copy replaces the picture only once it is
    // built.
    if (!CropFitsPicture(r, picture.Width(), picture.Height()))
        throw SelectionError(
            "The rectangle " + std::to_string(r.Left) + "," + std::to_string(r.Top) + " to " +
            std::to_string(r.Right) + "," + std::to_string(r.Bottom) + " does not lie inside the " +
            std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()) + " picture.");
    Bitmap cropped = CropPicture(picture, r);
    picture = std::move(cropped);
}

void PerformCropLine(Document& doc, std::string_view argument) {
    const std::optional<CropFields> fields = ParseCropFields(argument);
    if (!fields)
        throw SelectionError("CROP needs two whole numbers, top*65536+left and "
                             "bottom*65536+right, not \"" +
                             std::string(argument) + "\".");
    const std::optional<TRect> r = DecodeCrop(*fields);
    if (!r) throw SelectionError("CROP=" + std::string(argument) + " names an empty rectangle.");
    CropToRectangle(doc.surface, *r);
    // The state is updated only after the crop succeeds, so any throw above leaves the document as
    // it was.
    doc.state.ImageWidth = doc.surface.Width();
    doc.state.ImageHeight = doc.surface.Height();
    doc.state.ImageModified = true;
}

} // namespace lumara
