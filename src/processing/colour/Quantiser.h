#pragma once
// Colour reduction: a palette for a picture (fixed, gray or chosen by median
// cut) and the mapping of its pixels onto that palette, by nearest colour,
// ordered dither or Floyd-Steinberg error diffusion. The imaging library's
// ImgReduceColors, the Colors menu's Reduce to and Gray shades, the
// 256-colour display path and the benchmarks all come through ReduceColours.

#include "codecs/model/Bitmap.h"

namespace lumara {

// The method codes the imaging library takes (ImgReduceColors flags). Codes
// combine: the palette is fixed when any of FixedNearest, FixedOrdered, Fixed
// or Ordered is set, else gray with Gray, else chosen by median cut; the
// dither is ordered with FixedOrdered or Ordered, Floyd-Steinberg with Diffuse
// (or a code of 0), else none.
enum ReduceFlags : int {
    kReduceFixedNearest = 1, // the depth's fixed palette (black and white for 2), nearest colour
    kReduceFixedOrdered = 2, // the fixed palette with ordered dither
    kReduceMedianCut = 4,    // a palette chosen for the picture
    kReduceGray = 8,         // gray levels
    kReduceFixed = 16,       // the fixed palette
    kReduceOrdered = 32,     // ordered dither (on the fixed palette)
    kReduceDiffuse = 64,     // Floyd-Steinberg error diffusion
};

enum class PaletteChoice { Fixed, MedianCut, Gray };
enum class DitherKind { None, Ordered, FloydSteinberg };

struct ReductionMethod {
    PaletteChoice palette = PaletteChoice::MedianCut;
    DitherKind dither = DitherKind::FloydSteinberg;
    bool operator==(const ReductionMethod&) const = default;
};

ReductionMethod ReductionMethodFromFlags(int flags);

// 1 for 2 colours, 4 for up to 16, 8 above.
int DepthForColours(int colours);

// The fixed palette of a colour count: black and white (2), the 16 standard
// colours (up to 16), or a colour cube with gray levels filling up.
Palette FixedColours(int colours);

// At most colours entries (2..256) chosen for the picture (any depth): boxes
// of its colour histogram split where the squared error drops most, then
// refined by a few rounds of moving each entry to the mean of its colours.
// Fewer entries when the picture has fewer colours. Deterministic.
Palette MedianCutColours(const Bitmap& picture, int colours);

// The picture (any depth) as a palette bitmap of depth (1, 4 or 8) on
// palette (at most 1 << depth entries). Floyd-Steinberg carries 15/16 of
// each error, only to pixels inside the row and the image, and clamps every
// corrected component to 0..255; the rows are scanned in alternating
// directions.
Bitmap MapColours(const Bitmap& picture, const Palette& palette, int depth, DitherKind dither);

// The quantiser: a palette bitmap of at most colours (2..256) colours, of the
// depth DepthForColours gives. A picture that already has no more colours
// keeps them exactly (except for the gray palette, which makes it gray). The
// resolution is kept. Raises EInvalidGraphic for a colour count outside
// 2..256 and EOutOfMemory when the result cannot be had.
Bitmap ReduceColours(const Bitmap& picture, int colours, ReductionMethod method);

} // namespace lumara
