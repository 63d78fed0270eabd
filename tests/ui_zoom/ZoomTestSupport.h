#pragma once
// A viewer window for the view tests: shown, activated, with a picture put
// straight into the surface and a client area of a chosen size.
#include "ScriptedDialogs.h"
#include "app/ui/TWebForm.h"
#include "document/ui/TPix.h"
#include "gui/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

namespace zoom_test {

using namespace lumara;

// The offscreen platform with one screen of the given size (and density):
// must run before the application object exists.
inline void UseOffscreenScreen(int width, int height, double dpr) {
    static QTemporaryFile config;
    config.setFileTemplate(QDir::tempPath() + QStringLiteral("/lumara-zoom-XXXXXX.json"));
    if (!config.open()) return;
    config.write(
        QStringLiteral(R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": true,
 "screens": [{"name": "Zoom", "x": 0, "y": 0, "width": %1, "height": %2,
 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": %3}]})")
            .arg(width)
            .arg(height)
            .arg(dpr)
            .toUtf8());
    config.flush();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.fileName()).toUtf8());
}

// A picture whose every pixel says where it is: a check of 1-pixel squares
// in two colours plus a gradient, so any resampling shows.
inline Bitmap Pattern(int w, int h, int depth = 24) {
    Bitmap b(w, h, depth);
    if (depth == 24) {
        for (int y = 0; y < h; ++y) {
            uint8_t* p = b.ScanLine(y);
            for (int x = 0; x < w; ++x, p += 3) {
                const bool dark = (x + y) & 1;
                p[0] = uint8_t(dark ? 0 : 255);
                p[1] = uint8_t(x * 255 / std::max(w - 1, 1));
                p[2] = uint8_t(y * 255 / std::max(h - 1, 1));
            }
        }
    } else {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.SetPixelIndex(x, y, (x + y) % int(b.palette.size()));
    }
    return b;
}

struct Viewer {
    Document doc;
    ScriptedDialogs dialogs;
    std::unique_ptr<TWebForm> form;

    explicit Viewer(StartupInfo startup = {}) {
        form = std::make_unique<TWebForm>(doc, startup);
        form->show();
        (void)QTest::qWaitForWindowExposed(form.get());
        // Shortcuts reach only the active window.
        form->activateWindow();
        (void)QTest::qWaitForWindowActive(form.get());
        form->FormActivate();
        settle();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // The picture as a load leaves it, at 100 percent (or fitted).
    void load(Bitmap picture) {
        DocumentState& s = doc.state;
        s.ImageWidth = picture.Width();
        s.ImageHeight = picture.Height();
        s.ImageBitsPerPixel = int16_t(picture.Depth());
        doc.surface = std::move(picture);
        s.CurrentFile = "picture.bmp";
        s.ImageLoaded = true;
        form->ImageChanged();
        settle();
    }

    // Resizes the window so that its client area below the bars is w by h.
    void setArea(int w, int h) {
        const QSize extra = form->size() - form->ImageArea->size();
        form->resize(extra + QSize(w, h));
        settle();
    }

    QSize area() const { return form->ImageArea->size(); }
    QWidget* view() const { return form->ScrollBox->viewport(); }
};

} // namespace zoom_test
