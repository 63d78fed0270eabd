// Geometry on a camera-sized picture: the quarter turn against a plain copy
// of the same bytes (its floor), a fine rotation and a reduction to a quarter.
#include "codecs/model/Bitmap.h"
#include "processing/geometry/FineRotation.h"
#include "processing/geometry/Orientation.h"
#include "processing/geometry/Resize.h"

#include <benchmark/benchmark.h>

namespace {

using namespace lumara;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Fills every byte with bits of a linear congruential generator seeded at 12345, so each call
// returns the same noise with no smooth areas. Each benchmark builds its own copy before its loop.
Bitmap Photo() {
    Bitmap b(kWidth, kHeight, 24);
    uint32_t x = 12345;
    for (size_t i = 0; i < b.ImageSize(); ++i) {
        x = x * 1103515245u + 12345u;
        b.Bits()[i] = uint8_t(x >> 16);
    }
    return b;
}

// kIsIterationInvariantRate multiplies the 24 megapixels by the iteration count and divides by the
// time, so 50 passes in 1 s give 1200 MP/s.
void setMegapixels(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CopyPicture(benchmark::State& state) {
    const Bitmap photo = Photo();
    for (auto _ : state) {
        // The floor for BM_Rotate90: the same bytes are moved with no reordering.
        Bitmap copy = photo;
        benchmark::DoNotOptimize(copy.Bits());
    }
    setMegapixels(state);
}
BENCHMARK(BM_CopyPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate90(benchmark::State& state) {
    const Bitmap photo = Photo();
    for (auto _ : state) {
        Bitmap turned = RotateQuarterTurns(photo, 1);
        benchmark::DoNotOptimize(turned.Bits());
    }
    setMegapixels(state);
}
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RotateFine(benchmark::State& state) {
    const Bitmap photo = Photo();
    for (auto _ : state) {
        Bitmap turned = RotatePicture(photo, 3350, 0);
        benchmark::DoNotOptimize(turned.Bits());
    }
    setMegapixels(state);
}
BENCHMARK(BM_RotateFine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleToQuarter(benchmark::State& state) {
    const Bitmap photo = Photo();
    for (auto _ : state) {
        // 1500 x 1000 output. MP/s still counts the 24 source megapixels.
        Bitmap small = ResizePicture(photo, kWidth / 4, kHeight / 4);
        benchmark::DoNotOptimize(small.Bits());
    }
    setMegapixels(state);
}
BENCHMARK(BM_ResampleToQuarter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
