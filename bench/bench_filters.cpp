// Neighbourhood filters on a 6000 x 4000 24-bit picture, in megapixels per
// second, with 1 and 2 threads; and the slowest filter on the 192-pixel
// preview pane (padded by its reach, as the dialog's Test does).

#include "SyntheticPhoto.h"
#include "codecs/model/Bitmap.h"
#include "processing/filters/NeighbourhoodFilters.h"
#include "processing/lut/ParallelRows.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using namespace lumara;

// Holds one picture and refills it in place whenever the requested size differs. A reference
// returned earlier then sees the new contents. Because the fill always starts from the same seed,
// one size always gives the same pixels.
const Bitmap& Photo(int width, int height) {
    static Bitmap photo;
    if (photo.Width() != width || photo.Height() != height)
        bench::FillSyntheticPhoto(photo, width, height);
    return photo;
}

// Like the other runners, it sets the thread limit from the argument, copies the source outside
// the timing, and restores the limit afterwards. MP/s uses the size given here, so 200 x 200
// counts 0.04 megapixels per pass.
void Run(benchmark::State& state, int width, int height, const std::function<void(Bitmap&)>& fn) {
    const RowThreading saved = GetRowThreading();
    SetRowThreading(RowThreading{static_cast<int>(state.range(0)), saved.minPixels});
    const Bitmap& source = Photo(width, height);
    for (auto _ : state) {
        state.PauseTiming();
        Bitmap image = source;
        state.ResumeTiming();
        fn(image);
        benchmark::ClobberMemory();
    }
    SetRowThreading(saved);
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(width) * height / 1e6 *
                                                    static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// Defines a benchmark that applies call to a fresh 6000 x 4000 copy named b, and registers it for
// 1 and 2 threads.
#define LUMARA_FILTER_BENCH(name, call)                                                            \
    void name(benchmark::State& state) {                                                           \
        Run(state, 6000, 4000, [](Bitmap& b) { call; });                                           \
    }                                                                                              \
    BENCHMARK(name)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

LUMARA_FILTER_BENCH(Gaussian, GaussianBlur3x3(b, 0, false, 9))
LUMARA_FILTER_BENCH(DeFocus, DeFocus(b, 143))
LUMARA_FILTER_BENCH(MeanRemoval, MeanRemoval(b, 4))
LUMARA_FILTER_BENCH(DescreenMedium, DeScreen5x5(b, 0))
LUMARA_FILTER_BENCH(Clean, SharpGaussianBlur5x5(b, 240, 64))
LUMARA_FILTER_BENCH(UnsharpMask, UnSharpGaussianBlur5x5(b, 95, 48))
LUMARA_FILTER_BENCH(Median3x3, Median(b, 2, 0))
LUMARA_FILTER_BENCH(Median5x5, Median(b, 6, 0))
LUMARA_FILTER_BENCH(Median7x7, Median(b, 9, 0))

// The preview: 192 x 192 plus a margin of four on each side.
void PreviewMedian7x7(benchmark::State& state) {
    // The same call as Median7x7, on the padded pane.
    Run(state, 200, 200, [](Bitmap& b) { Median(b, 9, 0); });
}
// The preview runs are registered for one thread only.
BENCHMARK(PreviewMedian7x7)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void PreviewEnrich(benchmark::State& state) {
    Run(state, 200, 200, [](Bitmap& b) { Enrich(b); });
}
BENCHMARK(PreviewEnrich)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
