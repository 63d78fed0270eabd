// Next (PgDn) between two 6000 by 4000 JPEG photos of one folder in fit mode,
// in a 1280 by 800 client area offscreen: the question, the probe, the
// reduced decode and the fitted view, until the picture is drawn.
// bench/browse_vs_djpeg.sh puts djpeg at the same reduced scale beside it.
#include "app/ui/LumaraApplication.h"
#include "app/ui/TWebForm.h"
#include "document/FolderPictures.h"
#include "document/ImageWriter.h"
#include "document/ui/TPix.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace lumara;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

std::string Photo(const std::string& name, int shift) {
    const char* dir = std::getenv("LUMARA_BENCH_DIR");
    const fs::path folder = fs::path(dir ? dir : fs::temp_directory_path().string()) / "browse";
    fs::create_directories(folder);
    const std::string path = (folder / name).string();
    if (fs::exists(path)) return path;
    Bitmap b(kWidth, kHeight, 24);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = b.ScanLine(y);
        for (int x = 0; x < kWidth; ++x, p += 3) {
            const int n = int((x * 7919u + y * 104729u) % 23);
            p[0] = uint8_t((x * 255 / kWidth + n + shift) & 255);
            p[1] = uint8_t((y * 255 / kHeight + n) & 255);
            p[2] = uint8_t(((x + y) * 255 / (kWidth + kHeight) + 2 * n) & 255);
        }
    }
    SaveOptions o;
    o.CompressQuality = 90;
    WriteImageFile(b, path, stJpegColor, o);
    return path;
}

struct Viewer {
    Document doc;
    std::unique_ptr<TWebForm> form;
};

// Made on first use and destroyed before the application object is.
std::unique_ptr<Viewer> gViewer;

Viewer& viewer() {
    if (!gViewer) gViewer = std::make_unique<Viewer>();
    Viewer& v = *gViewer;
    if (!v.form) {
        const std::string first = Photo("photo-1.jpg", 0);
        Photo("photo-2.jpg", 40);
        v.form = std::make_unique<TWebForm>(v.doc, StartupInfo{});
        v.form->show();
        v.form->FormActivate();
        QCoreApplication::processEvents();
        const QSize extra = v.form->size() - v.form->ImageArea->size();
        v.form->resize(extra + QSize(1280, 800));
        QCoreApplication::processEvents();
        if (!v.doc.state.FitToWindow) v.form->mnuFitToWindowClick();
        v.doc.state.CurrentFile = first;
        v.form->FillFolderOnOpen = true; // as a file from the file manager
        v.form->OpenWithoutDialog();
        v.form->WaitForFolderFill();
        QCoreApplication::processEvents();
    }
    return v;
}

void BM_NextJpegFit(benchmark::State& state) {
    Viewer& v = viewer();
    if (v.form->History.Count() != 2) {
        state.SkipWithError("the folder did not fill the list");
        return;
    }
    for (auto _ : state) {
        if (!v.form->NavigateNext()) {
            state.SkipWithError("Next did not move");
            break;
        }
        v.form->Sky95->repaint();
    }
    state.counters["decoded width"] = v.doc.surface.Width();
}

// The scan that fills the list, off the window's thread: a folder of 10,000
// pictures (hard links of one small file) and 500 other files.
void BM_FolderScan10000(benchmark::State& state) {
    const char* dir = std::getenv("LUMARA_BENCH_DIR");
    const fs::path folder = fs::path(dir ? dir : fs::temp_directory_path().string()) / "crowd";
    if (!fs::exists(folder / "p09999.jpg")) {
        fs::create_directories(folder);
        const fs::path first = folder / "p00000.jpg";
        WriteImageFile(Bitmap(8, 8, 24), first.string(), stJpegColor);
        for (int i = 1; i < 10000; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%05d.jpg", i);
            fs::create_hard_link(first, folder / name);
        }
        for (int i = 0; i < 500; ++i)
            std::ofstream(folder / ("note" + std::to_string(i) + ".txt")) << "x";
    }
    size_t found = 0;
    for (auto _ : state)
        found = FolderPictures(folder.string()).size();
    state.counters["pictures"] = double(found);
}

} // namespace

BENCHMARK(BM_FolderScan10000)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_NextJpegFit)->Unit(benchmark::kMillisecond)->MinTime(3)->MeasureProcessCPUTime();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    LumaraApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gViewer.reset();
    return 0;
}
