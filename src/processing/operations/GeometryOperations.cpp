/*
 * Holds the rows that change a picture's geometry: rotation, three resizes, mosaic tiling and two
 * borders. Rows wrapped in Resizing are marked as able to give the picture a new size; their
 * functions build a new bitmap and move it into c.picture through Replace, after which
 * RunOperation updates the document's size and depth. The mosaic and border rows call functions
 * that take the picture by reference, with no Replace.
 */
#include "processing/operations/OperationGroups.h"

#include "processing/geometry/Border.h"
#include "processing/geometry/FineRotation.h"
#include "processing/geometry/Mosaic.h"
#include "processing/geometry/Resize.h"

namespace lumara {

namespace {

// A side of a new size. The slider range is only what a test sweeps; lines
// may carry any side up to 16384.
constexpr OperationArgument SideParam(std::string_view name, int initial) {
    // The slider covers 1..1024; a batch line may carry any side from 1 to 16384.
    return OperationArgument{name, 1, 1024, initial, 1, 16384, 16, 1, "1", "16384", {}};
}

// A border band from 1 to 239, default 6, on both slider and batch line.
constexpr OperationArgument BandParam(std::string_view name) {
    return OperationArgument{name, 1, 239, 6, 1, 239, 8, 1, "1", "239", {}};
}

// The range covers every 24-bit value; a large step moves the value by 65536.
constexpr OperationArgument kColourParam{"colour", 0, 0xFFFFFF, 0,          0, 0xFFFFFF,
                                         0x10000,  1, "0",      "16777215", {}};

// Marks the row as changesSize, taking and returning the row by value.
constexpr Operation Resizing(Operation op) {
    op.changesSize = true;
    return op;
}

// Moving the result in avoids copying a freshly built bitmap.
void Replace(OperationContext& c, Bitmap&& result) {
    c.picture = std::move(result);
}

const Operation kGeometryOperations[] = {
    Resizing(Row("ROTATE", "Rotating...", {}, 1,
                 {OperationArgument{"degrees", 1, 359, 90, 1, 359, 3, 1, "1", "359", {}}},
                 [](OperationContext& c) {
                     // The angle is folded to 0..359 and multiplied by 100 (90 becomes 9000); the
                     // background setting goes along as the fill for the uncovered corners.
                     Replace(c, RotatePicture(c.picture, (c.values[0] % 360) * 100, c.background));
                 })),
    Resizing(Row("RESIZE", "Resizing...", {}, 2,
                 {SideParam("width", 640), SideParam("height", 480)},
                 [](OperationContext& c) {
                     // RESIZE and RESAMPLE make the same call with the width and height as given.
                     Replace(c, ResizePicture(c.picture, c.values[0], c.values[1]));
                 })),
    Resizing(Row("RESAMPLE", "Resampling...", {}, 2,
                 {SideParam("width", 640), SideParam("height", 480)},
                 [](OperationContext& c) {
                     Replace(c, ResizePicture(c.picture, c.values[0], c.values[1]));
                 })),
    Resizing(Row("DOWNSAMPLE", "Resampling...", {}, 2,
                 {SideParam("width", 640), SideParam("height", 480)},
                 [](OperationContext& c) {
                     // The target is the size FitIntoBox computes from the picture's own size and
                     // the box the line gives.
                     const FittedSize size = FitIntoBox(c.picture.Width(), c.picture.Height(),
                                                        c.values[0], c.values[1]);
                     Replace(c, ResizePicture(c.picture, size.width, size.height));
                 })),
    Row("MOSAIC", "Tiling ...", "Set Mosaic Tile to", 1,
        {OperationArgument{"size", 2, 16, 2, 2, 16, 1, 1, "2x2", "16x16", {}}},
        [](OperationContext& c) { Tile(c.picture, c.values[0]); }),
    Row("BORDER", {}, {}, 3, {kColourParam, BandParam("width"), BandParam("height")},
        [](OperationContext& c) {
            // Masking keeps the low 24 bits, so a colour of -1 arrives as 0xFFFFFF.
            MergeBorder(c.picture, uint32_t(c.values[0]) & 0xFFFFFF, c.values[1], c.values[2]);
        }),
    Row("BORDER_TOPBOT", {}, {}, 3, {kColourParam, BandParam("top"), BandParam("bottom")},
        [](OperationContext& c) {
            MergeBorder_TopBot(c.picture, uint32_t(c.values[0]) & 0xFFFFFF, c.values[1],
                               c.values[2]);
        }),
};

} // namespace

std::span<const Operation> GeometryOperations() {
    return kGeometryOperations;
}

} // namespace lumara
