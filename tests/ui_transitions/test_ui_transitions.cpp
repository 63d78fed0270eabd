// The slideshow's drawing surface: the old picture is what the client area
// showed when the effect started, frames follow the clock, and Esc and clicks
// reach the view while an effect runs.
#include "slideshow/transitions/TransitionChoice.h"
#include "slideshow/transitions/ui/TransitionView.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace lumara;

namespace {

constexpr QPoint kTopLeft(40, 30);

// A picture whose pixels all differ, so that a frame shows where it came from.
QImage Pattern(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           qRgb((x * 7 + seed) & 0xFF, (y * 5 + seed * 3) & 0xFF, (x + y) & 0xFF));
    return image;
}

TransitionRecord Effect(int entry, int w, int h) {
    int previous = -1;
    return PrepareTransition(entry, previous, 1, w, h, w, [] { return 0.25; });
}

FramePixels Frame(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    FramePixels f(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            f.Row(y)[x] = rgb.pixel(x, y);
    return f;
}

// What the view shows in rect now.
QImage Shown(TransitionView& view, const QRect& rect) {
    return view.grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TransitionViewTest : public QObject {
    Q_OBJECT
  private slots:
    void FramesFollowTheClock();
    void OldPictureIsTheClientAreaWithChildren();
    void EscAndClicksStopOrSkip();
    void NoEffectAndPicturesOutsideDrawAtOnce();
    void PlayWaitsForTheEnd();
};

// With a clock of our own, a tick shows exactly the frame of the elapsed time.
void TransitionViewTest::FramesFollowTheClock() {
    TransitionView view;
    view.resize(240, 180);
    view.Fill(QColor(10, 20, 200));
    const QImage before = view.Content().copy(QRect(kTopLeft, QSize(160, 120)));
    const QImage picture = Pattern(160, 120, 1);
    qint64 now = 1000;
    view.SetClock([&] { return now; });
    const TransitionRecord effect = Effect(40, 160, 120); // tiles from the right
    view.Start(picture, kTopLeft, effect);
    QVERIFY(view.Running());

    TransitionRenderer reference(effect, Frame(before), Frame(picture));
    const int duration = reference.DurationMs();
    QVERIFY(duration > 4);
    FramePixels expected;
    for (int ms : {0, duration / 3, duration / 2, duration - 1}) {
        now = 1000 + ms;
        view.Tick();
        reference.RenderFrame(ms, duration, expected);
        QCOMPARE(Frame(Shown(view, QRect(kTopLeft, picture.size()))), expected);
    }
    QSignalSpy done(&view, &TransitionView::finished);
    now = 1000 + duration;
    view.Tick();
    QVERIFY(!view.Running());
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), true);
    QCOMPARE(Shown(view, QRect(kTopLeft, picture.size())), picture);
    // Around the picture the client area is as it was.
    QCOMPARE(Shown(view, QRect(0, 0, 240, kTopLeft.y())).pixel(5, 5), qRgb(10, 20, 200));
}

// A child drawn over the view (a caption, a video) is part of the old picture.
void TransitionViewTest::OldPictureIsTheClientAreaWithChildren() {
    TransitionView view;
    view.resize(240, 180);
    view.Fill(Qt::white);
    auto* caption = new QLabel(&view);
    caption->setAutoFillBackground(true);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::Window, QColor(250, 0, 0));
    caption->setPalette(palette);
    caption->setGeometry(0, 0, 240, 50);
    const QRect target(kTopLeft, QSize(160, 120));
    const QImage old = Shown(view, target);
    QCOMPARE(old.pixel(3, 3), qRgb(250, 0, 0)); // the caption's band covers the top rows

    qint64 now = 0;
    view.SetClock([&] { return now; });
    view.Start(Pattern(160, 120, 2), kTopLeft, Effect(8, 160, 120));
    // Frame 0, drawn by the view itself once the caption is gone, is the area
    // as it was, caption included.
    caption->hide();
    QCOMPARE(Shown(view, target), old);
}

void TransitionViewTest::EscAndClicksStopOrSkip() {
    TransitionView view;
    view.resize(240, 180);
    const QImage picture = Pattern(160, 120, 3);
    qint64 now = 0;
    view.SetClock([&] { return now; });
    QSignalSpy stop(&view, &TransitionView::stopRequested);
    QSignalSpy skip(&view, &TransitionView::skipRequested);
    QSignalSpy done(&view, &TransitionView::finished);

    view.Start(picture, kTopLeft, Effect(166, 160, 120));
    QTest::mouseClick(&view, Qt::RightButton);
    QCOMPARE(skip.count(), 1);
    QVERIFY(view.Running()); // a right click does not end the effect

    QTest::keyClick(&view, Qt::Key_Escape);
    QCOMPARE(stop.count(), 1);
    QVERIFY(!view.Running());
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QCOMPARE(Shown(view, QRect(kTopLeft, picture.size())), picture);

    view.Start(Pattern(160, 120, 4), kTopLeft, Effect(24, 160, 120));
    QTest::mouseClick(&view, Qt::LeftButton);
    QCOMPARE(stop.count(), 2);
    QVERIFY(!view.Running());
    view.Start(Pattern(160, 120, 5), kTopLeft, Effect(70, 160, 120));
    QTest::mouseClick(&view, Qt::MiddleButton);
    QCOMPARE(stop.count(), 3);
    QVERIFY(!view.Running());
    QCOMPARE(done.count(), 3);
}

void TransitionViewTest::NoEffectAndPicturesOutsideDrawAtOnce() {
    TransitionView view;
    view.resize(240, 180);
    QSignalSpy done(&view, &TransitionView::finished);
    const QImage picture = Pattern(160, 120, 6);
    view.Start(picture, kTopLeft, Effect(0, 160, 120));
    QVERIFY(!view.Running());
    QCOMPARE(done.count(), 1);
    QCOMPARE(Shown(view, QRect(kTopLeft, picture.size())), picture);
    // Too small for an effect: drawn at once.
    view.Start(Pattern(64, 400, 7), QPoint(0, 0), Effect(40, 64, 400));
    QVERIFY(!view.Running());
    // Entirely outside the client area: nothing to draw.
    view.Start(picture, QPoint(500, 500), Effect(8, 160, 120));
    QVERIFY(!view.Running());
    QCOMPARE(done.count(), 3);
    // Half outside: the visible part is drawn through the effect.
    view.Start(picture, QPoint(160, 120), Effect(8, 160, 120));
    QVERIFY(view.Running());
    view.Stop();
    QCOMPARE(Shown(view, QRect(160, 120, 80, 60)), picture.copy(0, 0, 80, 60));
}

// Play runs the effect on the real clock and returns when it ends.
void TransitionViewTest::PlayWaitsForTheEnd() {
    TransitionView view;
    view.resize(240, 180);
    view.show();
    const QImage picture = Pattern(160, 120, 8);
    QVERIFY(view.Play(picture, kTopLeft, Effect(172, 160, 120)));
    QVERIFY(!view.Running());
    QCOMPARE(Shown(view, QRect(kTopLeft, picture.size())), picture);
}

QTEST_MAIN(TransitionViewTest)
#include "test_ui_transitions.moc"
