#pragma once
// The neighbourhood filters: each output pixel computed from a window of
// source pixels around it, in integer arithmetic, every result clamped to
// 0..255. All work in place on a 24-bit picture (bytes blue, green, red) and
// read only original values: no result feeds a later window. Rows are split
// over the cores as ParallelRows allows; the result never depends on it.
//
// The fixed-window engines (3x3 and 5x5) leave a border unprocessed: 3x3
// rows 1 .. height-3 and columns 1 .. width-2; 5x5 rows 2 .. height-4 and
// columns 2 .. width-3. The median processes every pixel and reads the
// nearest pixel inside the picture where its window reaches out.

#include "codecs/model/Bitmap.h"

#include <array>
#include <cstdint>

namespace lumara {

// Nine weights, rows top to bottom, columns left to right, and the divisor
// (the sum of the weights for every kernel built here).
struct Kernel3x3 {
    std::array<int, 9> weights{};
    int divisor = 1;
};

// Kernel builders; arguments outside their ranges are brought to the
// nearest end.
Kernel3x3 MeanRemovalKernel(int strength);    // 1..8
Kernel3x3 HighPassMediumKernel(int strength); // 1..4
Kernel3x3 HighPassLightKernel(int strength);  // 1..4
Kernel3x3 SoftenKernel(int strength);         // 1..10
Kernel3x3 DeFocusKernel(int t);               // 0..254, t = 255 - slider

// sum of weight x value over the window, per channel; sum div divisor
// truncating toward zero, clamped. Pictures other than 24-bit are left alone.
void Spatial3x3(Bitmap& picture, const Kernel3x3& kernel);

void MeanRemoval(Bitmap& picture, int strength);
void HighPassMedium(Bitmap& picture, int strength);
void HighPassLight(Bitmap& picture, int strength);
void Soften(Bitmap& picture, int strength);
void DeFocus(Bitmap& picture, int t);

// m = min(255, (sum of the eight neighbours, plus the centre unless
// excludeCentre) div divisor); a byte becomes m only when |m - byte| >
// threshold.
void GaussianBlur3x3(Bitmap& picture, int threshold, bool excludeCentre, int divisor);

// Clean: where the lightness of a pixel and of its 5x5 mean colour differ by
// less than threshold, each channel moves towards the mean by strength/255.
void SharpGaussianBlur5x5(Bitmap& picture, int threshold, int strength);
// Unsharp mask: where they differ by more than threshold, the pixel's
// lightness moves away from the mean's by strength x 2 x difference div 255;
// hue and saturation stay.
void UnSharpGaussianBlur5x5(Bitmap& picture, int threshold, int strength);

// Fixed 5x5 descreening kernels: 0 medium (divisor 21), 1 strong (31), 2 high
// resolution (31).
void DeScreen5x5(Bitmap& picture, int level);

// Median over a window shaped by level 1..9 (5 to 49 cells). spot 0 takes the
// median everywhere; spot < 0 only where a byte is above 4 x |spot| and below
// the median (pepper), spot > 0 where above 4 x spot and above the median
// (salt).
void Median(Bitmap& picture, int level, int spot);
// Cells of the median's window at a level, and how far it reaches.
int MedianCells(int level);
int MedianReach(int level);

// Enlarge 2.5 times by pixel replication, Clean (239, 96), reduce back with
// averaging. Enlarge 1.5 times, Median (4, 0), reduce back. The picture is
// replaced only when every step succeeded; on failure it is kept as it was
// and EOutOfMemory says why.
void Enrich(Bitmap& picture);
void DeLace(Bitmap& picture);

} // namespace lumara
