// The Compute commands on two 6000 x 4000 24-bit pictures, in megapixels per
// second: the kernels alone, without reading or writing files.

#include "SyntheticPhoto.h"
#include "codecs/model/Bitmap.h"
#include "processing/compute/Compute.h"
#include "processing/lut/ParallelRows.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace lumara;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Built once, on the first call, and shared by every benchmark. Run copies it and never changes
// it.
const Bitmap& Photo() {
    static const Bitmap photo = [] {
        Bitmap bitmap;
        bench::FillSyntheticPhoto(bitmap, kWidth, kHeight);
        return bitmap;
    }();
    return photo;
}

// The second picture: the photo upside down, so the two differ everywhere.
const Bitmap& Second() {
    // Copies the rows in reverse order, so row y of the result is row 3999 - y of the photo. Each
    // row is kWidth * 3 bytes because the picture has 24 bits per pixel.
    static const Bitmap second = [] {
        const Bitmap& photo = Photo();
        Bitmap bitmap(kWidth, kHeight, 24);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(photo.ScanLine(kHeight - 1 - y), kWidth * 3, bitmap.ScanLine(y));
        return bitmap;
    }();
    return second;
}

// Sets the row-thread limit from the argument and keeps the saved minPixels, then restores the old
// setting after the loop. Each iteration copies the photo with the timer paused, so only the
// operation is timed and every pass starts from the same pixels.
template <class Fn> void Run(benchmark::State& state, Fn operation) {
    const RowThreading saved = GetRowThreading();
    SetRowThreading(RowThreading{static_cast<int>(state.range(0)), saved.minPixels});
    const Bitmap& second = Second();
    for (auto _ : state) {
        state.PauseTiming();
        Bitmap image = Photo();
        state.ResumeTiming();
        operation(image, second);
        // Stops the compiler from dropping the operation's writes to image, which is never read
        // afterwards.
        benchmark::ClobberMemory();
    }
    SetRowThreading(saved);
    // kIsRate divides by the elapsed time: 24 megapixels times the iteration count over the
    // seconds, so 10 iterations in 2 s give 120 MP/s.
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6 *
                                                    static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void Multiply(benchmark::State& state) {
    Run(state, [](Bitmap& b, const Bitmap& s) { MultiplyBitmaps(b, s); });
}

void Average(benchmark::State& state) {
    Run(state, [](Bitmap& b, const Bitmap& s) { DoAverageBitmap(b, s, 50); });
}

void MaskShadows(benchmark::State& state) {
    Run(state, [](Bitmap& b, const Bitmap& s) {
        // The maps are made inside the timed part on each call, so their setup counts toward the
        // operation.
        ChannelMaps maps;
        DoCompositeMask(b, s, maps, 150, 60, true);
    });
}

void MaskBackcolors(benchmark::State& state) {
    Run(state, [](Bitmap& b, const Bitmap& s) {
        DoColorMask(b, s, ColorKey{2400, 1800, 1500, 120, 1200, 1500}, true);
    });
}

void MaskEdges(benchmark::State& state) {
    Run(state, [](Bitmap& b, const Bitmap& s) { DoMaskEdges(b, s, 64, 255); });
}

// Argument: the most threads a pass may use (1 = single-threaded, 2 = two).
BENCHMARK(Multiply)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Average)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MaskShadows)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MaskBackcolors)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MaskEdges)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
