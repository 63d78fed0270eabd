// Redrawing the view: a 1280 by 800 client area showing a 6000 by 4000 photo
// at 25, 100 and 400 percent and in fit mode, through the standard draw
// (display-ready surface) and the fast scaled copy (device-independent
// surface with Fast Refresh); a small exposed strip; one step of the hand
// tool. Offscreen, so it needs no display.
#include "app/ui/LumaraApplication.h"
#include "app/ui/TWebForm.h"
#include "document/ui/TPix.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

using namespace lumara;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct Viewer {
    Document doc;
    std::unique_ptr<TWebForm> form;
};

Viewer& viewer() {
    static Viewer v;
    if (!v.form) {
        StartupInfo startup;
        startup.options.FastRefresh = false; // the surface form is chosen per benchmark
        v.form = std::make_unique<TWebForm>(v.doc, startup);
        v.form->show();
        v.form->FormActivate();
        QCoreApplication::processEvents();
        const QSize extra = v.form->size() - v.form->ImageArea->size();
        v.form->resize(extra + QSize(1280, 800));
        QCoreApplication::processEvents();
        Bitmap photo(kWidth, kHeight, 24);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* p = photo.ScanLine(y);
            for (int x = 0; x < kWidth; ++x, p += 3) {
                const int n = int((x * 7919u + y * 104729u) % 23);
                p[0] = uint8_t((x * 255 / kWidth + n) & 255);
                p[1] = uint8_t((y * 255 / kHeight + n) & 255);
                p[2] = uint8_t(((x + y) * 255 / (kWidth + kHeight) + 2 * n) & 255);
            }
        }
        DocumentState& s = v.doc.state;
        s.ImageWidth = kWidth;
        s.ImageHeight = kHeight;
        s.ImageBitsPerPixel = 24;
        s.ImageLoaded = true;
        s.CurrentFile = "photo.bmp";
        v.doc.surface = std::move(photo);
        v.form->ImageChanged();
        QCoreApplication::processEvents();
    }
    return v;
}

// The view at a zoom (0: fit mode), the surface through the fast scaled copy
// or the standard draw, scrolled to the middle.
void setView(Viewer& v, int zoom, bool fastCopy) {
    DocumentState& s = v.doc.state;
    v.doc.surface.handleType = fastCopy ? HandleType::DIB : HandleType::DDB;
    v.form->Sky95->FastPaint = fastCopy;
    if ((zoom == 0) != s.FitToWindow) v.form->mnuFitToWindowClick();
    if (zoom != 0) {
        s.ZoomPercent = zoom;
        v.form->Redisplay();
        QScrollBar* h = v.form->ScrollBox->horizontalScrollBar();
        QScrollBar* vb = v.form->ScrollBox->verticalScrollBar();
        h->setValue(h->maximum() / 2);
        vb->setValue(vb->maximum() / 2);
    }
    QCoreApplication::processEvents();
}

// The part of the surface the view shows (or a strip of it at its left).
QRect shownPart(Viewer& v, int stripWidth = 0) {
    QWidget* view = v.form->ScrollBox->viewport();
    TPix* sky = v.form->Sky95;
    QRect r(sky->mapFrom(view, QPoint(0, 0)), view->size());
    if (stripWidth > 0) r.setWidth(stripWidth);
    return r & sky->rect();
}

void BM_RepaintWindow(benchmark::State& state) {
    Viewer& v = viewer();
    setView(v, int(state.range(0)), state.range(1) != 0);
    const QRect part = shownPart(v);
    const int before = v.form->Sky95->PaintCount();
    for (auto _ : state)
        v.form->Sky95->repaint(part);
    if (v.form->Sky95->PaintCount() == before) state.SkipWithError("nothing was painted");
    state.SetLabel(
        (state.range(0) == 0 ? std::string("fit") : std::to_string(state.range(0)) + "%") +
        (state.range(1) ? " fast copy" : " standard"));
}

// An exposed strip 64 pixels wide, as after a scroll by that much.
void BM_RepaintStrip(benchmark::State& state) {
    Viewer& v = viewer();
    setView(v, int(state.range(0)), state.range(1) != 0);
    const QRect part = shownPart(v, 64);
    for (auto _ : state)
        v.form->Sky95->repaint(part);
    state.SetLabel(std::to_string(state.range(0)) + "%" +
                   (state.range(1) ? " fast copy" : " standard"));
}

// One mouse move of the hand tool by 16 pixels: the scroll and the repaint
// of what it exposes; back and forth so it stays in range.
void BM_PanStep(benchmark::State& state) {
    Viewer& v = viewer();
    setView(v, int(state.range(0)), state.range(1) != 0);
    TPix* sky = v.form->Sky95;
    QWidget* view = v.form->ScrollBox->viewport();
    const QPoint centre(640, 400);
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        const QPoint local = sky->mapFrom(view, at);
        QMouseEvent e(type, local, sky->mapToGlobal(local), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(sky, &e);
    };
    send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    int direction = 1;
    QPoint at = centre;
    const int before = sky->PaintCount();
    for (auto _ : state) {
        at += QPoint(16 * direction, 0);
        direction = -direction;
        send(QEvent::MouseMove, at, Qt::LeftButton);
        QCoreApplication::processEvents(); // the exposed part is painted
    }
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    if (sky->PaintCount() == before) state.SkipWithError("the hand tool did not repaint");
    state.SetLabel(std::to_string(state.range(0)) + "%" +
                   (state.range(1) ? " fast copy" : " standard"));
}

} // namespace

// Arguments: zoom percent (0 = fit mode), fast scaled copy (1) or standard draw (0).
BENCHMARK(BM_RepaintWindow)
    ->ArgsProduct({{25, 100, 400}, {0, 1}})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintStrip)->ArgsProduct({{25, 100, 400}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanStep)->ArgsProduct({{100, 400}, {0, 1}})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", "/tmp");
    LumaraApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    viewer().form.reset();
    return 0;
}
