#pragma once
// The selection: a rectangle of picture pixels (right and bottom exclusive)
// that Crop, Copy and Paste into Selection, Trim and Red Eye work on. It is
// kept in picture coordinates whatever the zoom; the view converts it only to
// draw it and to turn a mouse drag into it, so every command reaches the same
// pixels at every zoom and in fit mode.

#include "codecs/model/Bitmap.h"
#include "codecs/model/Geometry.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumara {

// How the picture is shown: picture size and the size it is drawn at (in
// device pixels). 100 percent is view == picture.
struct ViewScale {
    int pictureWidth = 0;
    int pictureHeight = 0;
    int viewWidth = 0;
    int viewHeight = 0;
};

// The selection a drag from view pixel (ax, ay) to view pixel (bx, by) makes
// (both ends inside the frame): every picture pixel any framed view pixel
// shows, clamped to the picture. nullopt for a frame of 3 view pixels or less
// across or down, which is a click rather than a selection.
std::optional<TRect> SelectionFromDrag(int ax, int ay, int bx, int by, const ViewScale& scale);

// The view rectangle (right and bottom exclusive) that shows exactly the
// picture pixels of selection.
TRect SelectionToView(const TRect& selection, const ViewScale& scale);

// area normalised (corners in any order) and clamped to a width x height
// picture; nullopt when nothing of it is left.
std::optional<TRect> ClampSelection(const TRect& area, int width, int height);

// What the Mask dialog proposes: the last selection when it lies in the
// picture, otherwise the whole picture.
struct MaskProposal {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
MaskProposal ProposeMask(const std::optional<TRect>& last, int width, int height);

// The selection a position and size typed in the Mask dialog make, clamped
// to the picture (a size reaching past the picture stops at its edge).
std::optional<TRect> MaskSelection(int left, int top, int width, int height, int pictureWidth,
                                   int pictureHeight);

// Grid cells: the picture cut into columns x rows cells of width div columns
// by height div rows pixels.
struct GridCellSize {
    int width = 0;
    int height = 0;
};
GridCellSize GridCell(int pictureWidth, int pictureHeight, int columns, int rows);
// The cell at column, row (from 0) as a selection.
std::optional<TRect> GridSelection(int pictureWidth, int pictureHeight, int columns, int rows,
                                   int column, int row);
// "Grid Select 333x250  Left=333  Top=0"
std::string GridCaption(const GridCellSize& cell, int left, int top);

// The CROP batch line: "CROP=" top·65536 + left "," bottom·65536 + right,
// each field a 64-bit value so tall pictures do not wrap. right and bottom
// are exclusive, so a remainder of 0 in the second field means 65536.
struct CropFields {
    int64_t first = 0;
    int64_t second = 0;
};
CropFields EncodeCrop(const TRect& selection);
std::string CropLine(const TRect& selection);
// The two fields of a CROP line's argument ("123,456"); nullopt when it is
// not two decimal integers.
std::optional<CropFields> ParseCropFields(std::string_view argument);
// The rectangle the fields name; nullopt for negative fields or an empty
// rectangle.
std::optional<TRect> DecodeCrop(const CropFields& fields);
// 0 <= left < right <= width and 0 <= top < bottom <= height.
bool CropFitsPicture(const TRect& r, int width, int height);

// Raised by the selection commands' core when a request cannot be met.
class SelectionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The selected pixels as a new picture at the surface's depth and palette.
Bitmap CopySelectionPixels(const Bitmap& surface, const TRect& selection);

// Paste into Selection: the top-left part of picture (at most the size of
// selection) drawn 1:1 into selection of the surface, which becomes 24-bit
// if it is not. Only what lies inside the surface, the selection and the
// picture is written; returns the rectangle written.
TRect PasteIntoSelection(Bitmap& surface, const Bitmap& picture, const TRect& selection);

// The CROP line's work on a picture: checks the rectangle against it and
// crops; throws SelectionError naming the rectangle and the picture's size
// when it does not fit.
void CropToRectangle(Bitmap& picture, const TRect& rect);

class Document;
// The CROP line on the current picture: argument is the text after "=".
// Parses the 64-bit fields, checks the rectangle against the picture, crops
// and updates the picture's size; throws SelectionError saying what was wrong
// (the picture is unchanged then).
void PerformCropLine(Document& doc, std::string_view argument);

// What the selection commands remember between commands.
struct SelectionState {
    std::optional<TRect> current; // the selection the commands use
    std::optional<TRect> last;    // kept for the Mask dialog
    bool selectMode = false;      // the Select tool is active
    bool dragging = false;
    int anchorX = 0; // view pixels of the drag's start
    int anchorY = 0;
    std::optional<TRect> dragFrame; // view rectangle while dragging
    int gridColumns = 2;
    int gridRows = 2;

    void Clear() {
        current.reset();
        dragging = false;
        dragFrame.reset();
    }
};

} // namespace lumara
