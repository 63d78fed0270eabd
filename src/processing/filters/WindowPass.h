#pragma once
// The sliding window that every neighbourhood filter runs on. Rows are
// processed in place, top to bottom: before a row is overwritten its original
// is kept in a small ring of row copies, so the filter reads only original
// values without copying the whole picture. Each copy is padded with reach
// pixels on both sides repeating the edge pixel, and rows above or below the
// picture read its first or last row, so windows at the borders read the
// nearest pixel inside.
//
// Bands of rows run on separate threads; the rows a band reads from its
// neighbours are copied before any band starts writing, so the result is the
// same however the rows are split.

#include "codecs/model/Bitmap.h"

#include <cstdint>
#include <functional>

// The row loops are compiled twice, for AVX2 and for the baseline, and the
// one the processor can run is chosen at load time; both give the same bytes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LUMARA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LUMARA_VECTOR_CLONES
#endif

namespace lumara {

// rows[i] is the padded original of row y - reach + i (pixel x starts at byte
// (x + reach) * 3); out is row y of the picture.
using WindowRow = std::function<void(const uint8_t* const* rows, uint8_t* out, int y)>;

// Runs row for every row in [firstRow, endRow) of a 24-bit picture. reach is
// 1..3. makeRow is called once per band, on the band's thread, so each band
// can keep scratch space of its own.
void WindowPass(Bitmap& picture, int reach, int firstRow, int endRow,
                const std::function<WindowRow()>& makeRow);

} // namespace lumara
