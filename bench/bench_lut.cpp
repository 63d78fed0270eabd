// Tone operations on a 6000 x 4000 24-bit picture, in megapixels per second.
// Each iteration builds its tables and makes its pass, as a command does.

#include "SyntheticPhoto.h"
#include "codecs/model/Bitmap.h"
#include "processing/lut/Histograms.h"
#include "processing/lut/ParallelRows.h"
#include "processing/lut/PointOperations.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace {

using namespace lumara;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Built once, on the first call, and only ever copied.
const Bitmap& Photo() {
    static const Bitmap photo = [] {
        Bitmap bitmap;
        bench::FillSyntheticPhoto(bitmap, kWidth, kHeight);
        return bitmap;
    }();
    return photo;
}

// Unlike the compute and filter runners, it copies the photo once before the loop, so each pass
// works on the output of the one before. The maps and histograms live across iterations, so each
// pass rebuilds its tables into the same objects.
template <class Fn> void RunOperation(benchmark::State& state, Fn operation) {
    const RowThreading saved = GetRowThreading();
    // The argument sets the thread limit. The saved minPixels is kept and the whole setting is
    // restored after the loop.
    SetRowThreading(RowThreading{static_cast<int>(state.range(0)), saved.minPixels});
    Bitmap image = Photo();
    ChannelMaps maps;
    Histograms hist;
    for (auto _ : state) {
        operation(image, maps, hist);
        // Stops the compiler from dropping writes to image, which nothing reads.
        benchmark::ClobberMemory();
    }
    SetRowThreading(saved);
    // kIsRate divides by the elapsed time: 24 megapixels times the iterations over the seconds, so
    // 20 passes in 1 s give 480 MP/s.
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6 *
                                                    static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void Gamma(benchmark::State& state) {
    RunOperation(state,
                 [](Bitmap& b, ChannelMaps& m, Histograms&) { ApplyGamma(b, m, 120, 110, 90); });
}

void Brightness(benchmark::State& state) {
    RunOperation(state,
                 [](Bitmap& b, ChannelMaps& m, Histograms&) { ApplyBrightness(b, m, 20, 10, -5); });
}

void Contrast(benchmark::State& state) {
    RunOperation(state,
                 [](Bitmap& b, ChannelMaps& m, Histograms&) { ApplyContrast(b, m, 30, 30, 30); });
}

void Negative(benchmark::State& state) {
    // Needs neither tables nor histograms, so this pass is the direct per-pixel work alone.
    RunOperation(state, [](Bitmap& b, ChannelMaps&, Histograms&) { ApplyNegative(b); });
}

void Saturation(benchmark::State& state) {
    RunOperation(state,
                 [](Bitmap& b, ChannelMaps& m, Histograms&) { ApplySaturation(b, m, 20, 230); });
}

void Histogram(benchmark::State& state) {
    RunOperation(state,
                 [](Bitmap& b, ChannelMaps&, Histograms& h) { DoCalcHistogram(b, h, true, true); });
}

// Argument: the most threads a pass may use (1 = single-threaded, 0 = all cores).
BENCHMARK(Gamma)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Brightness)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Contrast)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Negative)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Saturation)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Histogram)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
