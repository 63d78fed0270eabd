// Transition frames at 1920 x 1080 on one thread. Each effect is prepared as a
// slideshow prepares it (speed "Normal") and its frames are drawn in turn.
//
// bench_transitions [Google Benchmark flags]: one benchmark per entry.
// bench_transitions --summary [frames]: every effect's median frame time over
// its frames (CPU time of the thread), then the slowest effect's median and the median effect's,
// with the frame rates they allow.

#include "SyntheticPhoto.h"
#include "slideshow/transitions/TransitionChoice.h"
#include "slideshow/transitions/TransitionRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lumara;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const FramePixels& OldPicture() {
    static const FramePixels f = [] {
        Bitmap b;
        bench::FillSyntheticPhoto(b, kWidth, kHeight);
        return FrameFromBitmap(b);
    }();
    return f;
}

// The same photo turned upside down and inverted, so every pixel differs.
const FramePixels& NewPicture() {
    static const FramePixels f = [] {
        FramePixels n = OldPicture();
        std::reverse(n.pixels.begin(), n.pixels.end());
        for (uint32_t& p : n.pixels)
            p = 0xFF000000u | ~p;
        return n;
    }();
    return f;
}

TransitionRecord Prepared(int entry) {
    int previous = -1;
    return PrepareTransition(entry, previous, 1, kWidth, kHeight, kWidth, [] { return 0.5; });
}

void BM_Frame(benchmark::State& state, int entry) {
    TransitionRenderer renderer(Prepared(entry), OldPicture(), NewPicture());
    const int n = std::max(renderer.Steps(), 2);
    FramePixels frame(kWidth, kHeight);
    int k = 1;
    for (auto _ : state) {
        renderer.RenderFrame(k, n, frame);
        benchmark::DoNotOptimize(frame.pixels.data());
        k = k % (n - 1) + 1; // frames 1..n-1, the ones that mix both pictures
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// CPU time of this thread: the machine is shared, and the wall clock would
// count the time other programs ran.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int Summary(int frames) {
    struct Result {
        int entry;
        double medianMs;
    };
    std::vector<Result> results;
    FramePixels frame(kWidth, kHeight);
    for (int entry = 7; entry < kTransitionCount; ++entry) {
        TransitionRenderer renderer(Prepared(entry), OldPicture(), NewPicture());
        std::vector<double> times;
        for (int k = 1; k < frames; ++k) {
            const double t0 = ThreadCpuMs();
            renderer.RenderFrame(k, frames, frame);
            benchmark::DoNotOptimize(frame.pixels.data());
            times.push_back(ThreadCpuMs() - t0);
        }
        results.push_back({entry, Median(times)});
        std::printf("%3d %-60s %7.3f ms\n", entry, TransitionName(entry).c_str(),
                    results.back().medianMs);
    }
    std::sort(results.begin(), results.end(),
              [](const Result& a, const Result& b) { return a.medianMs < b.medianMs; });
    const Result& slowest = results.back();
    const Result& median = results[results.size() / 2];
    std::printf("slowest: %s, median frame %.3f ms (%.0f fps)\n",
                TransitionName(slowest.entry).c_str(), slowest.medianMs, 1000 / slowest.medianMs);
    std::printf("median effect: %s, median frame %.3f ms (%.0f fps)\n",
                TransitionName(median.entry).c_str(), median.medianMs, 1000 / median.medianMs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--summary") == 0)
        return Summary(argc >= 3 ? std::max(3, std::atoi(argv[2])) : 40);
    for (int entry = 7; entry < kTransitionCount; ++entry) {
        const std::string name = "BM_Frame/" + std::to_string(entry);
        benchmark::RegisterBenchmark(name.c_str(), BM_Frame, entry)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
