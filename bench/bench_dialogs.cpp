// One filter-dialog Test on its after pane (at most 188 x 188, the client
// area of the 192 x 192 box) taken from a 6000 x 4000 picture, for the
// slowest point operations (the HLS passes of Saturation and Lighting). The
// Test copies only the visible part; the whole-image runs beside it show what
// that saves.

#include "SyntheticPhoto.h"
#include "codecs/model/Bitmap.h"
#include "document/Document.h"
#include "processing/dialogs/FilterDialogTypes.h"
#include "processing/lut/PointOperations.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace {

using namespace lumara;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kClient = 188;

Document& PhotoDocument() {
    static Document* doc = [] {
        auto* d = new Document;
        bench::FillSyntheticPhoto(d->surface, kWidth, kHeight);
        return d;
    }();
    return *doc;
}

// type 135 (Saturation) or 133 (Lighting), sliders low/high.
void BM_DialogTest(benchmark::State& state) {
    Document& doc = PhotoDocument();
    const FilterDialogType row = FindFilterDialogType(static_cast<int>(state.range(0)));
    const std::array<int, 3> sliders = {20, 220, 0};
    int64_t pixels = 0;
    for (auto _ : state) {
        FilterTestResult r =
            RunFilterTest(doc, row, sliders, sliders, 2900, 1900, kClient, kClient);
        benchmark::DoNotOptimize(r.after.Bits());
        pixels += int64_t{r.after.Width()} * r.after.Height();
    }
    state.counters["pixels/Test"] =
        benchmark::Counter(static_cast<double>(pixels) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_DialogTest)->Arg(135)->Arg(133)->Unit(benchmark::kMicrosecond);

// The copy of the visible part alone.
void BM_VisiblePartCopy(benchmark::State& state) {
    const Bitmap& image = PhotoDocument().surface;
    const PreviewRegion region = VisibleRegion(kWidth, kHeight, 2900, 1900, kClient, kClient);
    for (auto _ : state) {
        Bitmap part = CopyRegion24(image, region);
        benchmark::DoNotOptimize(part.Bits());
    }
}
BENCHMARK(BM_VisiblePartCopy)->Unit(benchmark::kMicrosecond);

// What a Test on the whole picture would cost: copy and operation on 24 Mpixel.
void BM_WholeImageForComparison(benchmark::State& state) {
    const Bitmap& image = PhotoDocument().surface;
    const Operation* op = DialogOperation(static_cast<int>(state.range(0)));
    ChannelMaps maps;
    Histograms hist;
    for (auto _ : state) {
        Bitmap copy = image;
        OperationValues values = {20, 220, 0};
        op->run(copy, maps, hist, values);
        benchmark::DoNotOptimize(copy.Bits());
    }
}
BENCHMARK(BM_WholeImageForComparison)
    ->Arg(135)
    ->Arg(133)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
