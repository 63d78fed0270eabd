// The colour operations alone on a 6000x4000 picture: reduction to 256
// colours (median cut with Floyd-Steinberg, and the other methods) and the
// HLS shift, with the rows on 1 thread and on 2.

#include "SyntheticPhoto.h"

#include "processing/colour/ColourTune.h"
#include "processing/colour/Quantiser.h"
#include "processing/lut/ParallelRows.h"

#include <benchmark/benchmark.h>

using namespace lumara;

namespace {

const Bitmap& Photo() {
    static const Bitmap photo = [] {
        Bitmap b;
        bench::FillSyntheticPhoto(b, 6000, 4000);
        return b;
    }();
    return photo;
}

struct Threads {
    explicit Threads(int n) : saved(GetRowThreading()) {
        SetRowThreading(RowThreading{n, saved.minPixels});
    }
    ~Threads() { SetRowThreading(saved); }
    RowThreading saved;
};

void Reduce256(benchmark::State& state) {
    Threads threads(int(state.range(0)));
    const ReductionMethod method = ReductionMethodFromFlags(int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReduceColours(Photo(), 256, method));
}

void Hls(benchmark::State& state) {
    Threads threads(int(state.range(0)));
    Bitmap work = Photo();
    for (auto _ : state)
        ColorTuneHLS(work, 100, 50, 1000);
}

} // namespace

// Second argument: the method code (68 median cut with Floyd-Steinberg,
// 4 median cut, 36 fixed palette with ordered dither, 20 fixed palette).
BENCHMARK(Reduce256)
    ->Args({1, 68})
    ->Args({2, 68})
    ->Args({2, 4})
    ->Args({2, 36})
    ->Args({2, 20})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Hls)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
