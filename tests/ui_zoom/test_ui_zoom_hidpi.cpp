// The view on a double-density screen (QT_SCALE_FACTOR=2): 100 percent is
// one image pixel per device pixel, painted without resampling, and sizes,
// fits and scroll alignment count device pixels.
#include "ZoomTestSupport.h"

#include "app/ui/LumaraApplication.h"
#include "document/ZoomLayout.h"

#include <QAction>
#include <QScrollArea>
#include <QScrollBar>

using namespace lumara;
using namespace zoom_test;

// QTest::qExec runs these slots in declaration order, after initTestCase; each data row of
// paintsDevicePixels is a separate run.
class HiDpiZoomTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void paintsDevicePixels_data();
    void paintsDevicePixels();
    void fitCountsDevicePixels();
    void alignmentInDevicePixels();
    void adjustWindowHoldsTheImage();
};

void HiDpiZoomTest::initTestCase() {
    qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8());
    // Every device-pixel count below doubles or halves logical sizes, so the run stops here unless
    // the scale factor set in main gave a ratio of exactly 2.
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
}

// Two depths, two paint modes and three zooms make twelve rows, named like "24 bits fast 100%".
void HiDpiZoomTest::paintsDevicePixels_data() {
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("fastPaint");
    QTest::addColumn<int>("zoom");
    for (int depth : {24, 8})
        for (bool fast : {true, false})
            for (int zoom : {100, 200, 300})
                QTest::addRow("%d bits %s %d%%", depth, fast ? "fast" : "standard", zoom)
                    << depth << fast << zoom;
}

void HiDpiZoomTest::paintsDevicePixels() {
    QFETCH(int, depth);
    QFETCH(bool, fastPaint);
    QFETCH(int, zoom);
    StartupInfo startup;
    startup.options.FastRefresh = false; // the surface keeps its form and depth
    Viewer v(startup);
    v.setArea(400, 300);
    v.form->Sky95->FastPaint = fastPaint;
    const Bitmap picture = Pattern(101, 61, depth);
    v.load(picture);
    v.doc.state.ZoomPercent = zoom;
    v.form->Redisplay();
    // Only whole hundreds are tested, so k is the whole number of device pixels per image pixel:
    // 1, 2 or 3.
    const int k = zoom / 100;
    QCOMPARE(v.form->Sky95->DisplaySize(), QSize(101 * k, 61 * k));
    // The logical widget size is the device size halved and rounded up, so an odd device width is
    // still covered: at 300 percent, 303 device columns give (303 + 1) / 2 = 152 logical ones.
    QCOMPARE(v.form->Sky95->size(), QSize((101 * k + 1) / 2, (61 * k + 1) / 2));
    // grab renders at the widget's pixel ratio, so the image is indexed in device pixels, as the
    // next check confirms.
    const QImage shown = v.form->Sky95->grab().toImage();
    QCOMPARE(shown.devicePixelRatio(), 2.0);
    // Each device pixel must repeat image pixel (x / k, y / k) exactly; at 300 percent device
    // pixel 5,2 shows image pixel 1,0, so any smoothing between pixels fails.
    for (int y = 0; y < 61 * k; ++y)
        for (int x = 0; x < 101 * k; ++x) {
            const uint32_t want = picture.PixelColor(x / k, y / k);
            // The alpha byte is masked off so only the 24 colour bits are compared.
            const uint32_t got = shown.pixel(x, y) & 0xFFFFFFu;
            // The first mismatch ends the row, giving the device coordinates and both colours as
            // six-digit hex.
            if (got != want)
                QFAIL(qPrintable(QStringLiteral("device pixel %1,%2: %3 instead of %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(got, 6, 16)
                                     .arg(want, 6, 16)));
        }
}

void HiDpiZoomTest::fitCountsDevicePixels() {
    Viewer v;
    v.setArea(500, 400); // 1000 by 800 device pixels
    v.load(Pattern(2000, 10));
    v.form->Action(QStringLiteral("mnuFitToWindow"))->trigger();
    Viewer::settle();
    // 2000 by 10 fitted into 1000 by 800 device pixels is halved to 1000 by 5.
    QCOMPARE(v.form->Sky95->DisplaySize(), QSize(1000, 5));
    QCOMPARE(v.form->Sky95->size(), QSize(500, 3)); // covers the 5 device rows
    // With fit still on, the new 100 by 80 image is enlarged by 10 in both directions to 1000 by
    // 800 device pixels, filling the area's 500 by 400 logical pixels from the origin.
    v.load(Pattern(100, 80));
    QCOMPARE(v.form->Sky95->DisplaySize(), QSize(1000, 800));
    QCOMPARE(v.form->Sky95->geometry(), QRect(0, 0, 500, 400));
}

void HiDpiZoomTest::alignmentInDevicePixels() {
    for (int zoom : {200, 300, 400}) {
        Viewer v;
        // 501 by 401 logical is 1002 by 802 device pixels, which is not a multiple of 3 or 4, so
        // the layout has to trim the viewport.
        v.setArea(501, 401);
        v.load(Pattern(800, 700));
        v.doc.state.ZoomPercent = zoom;
        v.form->Redisplay();
        Viewer::settle();
        const int f = zoom / 100;
        const QSize device = v.form->ScrollBox->viewport()->size() * 2;
        QVERIFY2(device.width() % f == 0 && device.height() % f == 0,
                 qPrintable(QString::number(zoom)));
        // The scroll value is logical; doubled it is the device offset, which must also be a
        // multiple of f so the left edge falls on an image pixel boundary.
        QCOMPARE(v.form->ScrollBox->horizontalScrollBar()->value() * 2 % f, 0);
    }
}

void HiDpiZoomTest::adjustWindowHoldsTheImage() {
    Viewer v;
    v.setArea(300, 200);
    // Wider than the tool bar with all its buttons, so the window fits the image.
    v.load(Pattern(1200, 500));
    v.form->Action(QStringLiteral("mnuAdjustWindow"))->trigger();
    Viewer::settle();
    // At 100 percent the 1200 by 500 image takes as many device pixels, which is 600 by 250
    // logical, and the area is sized to exactly that.
    QCOMPARE(v.area(), QSize(600, 250));
    // The image fits the area exactly, so nothing scrolls and the hand tool stays off.
    QVERIFY(!v.form->HandScrollReady);
}

int main(int argc, char** argv) {
    // QT_SCALE_FACTOR is read when the application starts, so it must be set before app is built;
    // it doubles the offscreen screen's ratio of 1.0.
    UseOffscreenScreen(2048, 1536, 1.0);
    qputenv("QT_SCALE_FACTOR", "2");
    LumaraApplication app(argc, argv);
    HiDpiZoomTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ui_zoom_hidpi.moc"
