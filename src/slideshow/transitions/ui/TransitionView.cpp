/*
 * Shows slides on a widget by keeping the client area's contents in an image and overlaying the
 * renderer's current frame while an effect runs. Start grabs the old picture, paints the new one
 * into the content image at once, and creates the renderer; Tick asks it for the frame at the
 * elapsed time; End drops the renderer, so the content, which already holds the new picture, shows
 * through. Running is simply whether a renderer exists.
 */
#include "TransitionView.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cstring>

namespace lumara {

namespace {

// Converts to RGB32 and copies width*4 bytes per scan line, the same 4-byte layout FrameImage
// later wraps.
FramePixels FrameFromImage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    FramePixels frame(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(frame.Row(y), rgb.constScanLine(y), size_t(rgb.width()) * 4);
    return frame;
}

} // namespace

TransitionView::TransitionView(QWidget* parent) : QWidget(parent) {
    // Opaque painting is allowed because paintEvent redraws the whole event region from content_.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    elapsed_.start();
    clock_ = [this] { return elapsed_.elapsed(); };
    timer_.setTimerType(Qt::PreciseTimer);
    // The short interval only sets how often frames are checked; which frame shows depends on the
    // clock.
    timer_.setInterval(4);
    connect(&timer_, &QTimer::timeout, this, &TransitionView::Tick);
    // Kept at least 1x1 so that resizeEvent's pixel(0, 0) always has a pixel to read.
    content_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    content_.fill(Qt::black);
}

TransitionView::~TransitionView() = default;

void TransitionView::SetClock(std::function<qint64()> clock) {
    clock_ = std::move(clock);
}

void TransitionView::Fill(const QColor& color) {
    if (Running()) End(false);
    content_.fill(color);
    update();
}

void TransitionView::Start(const QImage& picture, QPoint topLeft, const TransitionRecord& effect) {
    if (Running()) End(false);
    // Clipping to content_ keeps the grab, the copy and the overlay inside the client area.
    target_ = QRect(topLeft, picture.size()).intersected(content_.rect());
    if (target_.isEmpty()) {
        // Emitted before any wait begins; Play connects first, so it still sees this result.
        emit finished(true);
        return;
    }
    // The old picture is what the client area shows now, children included.
    QImage old = grab(target_).toImage();
    if (old.size() != target_.size()) old = old.scaled(target_.size());
    // Translating by -topLeft turns the clipped target back into the picture's own coordinates.
    const QImage fresh = picture.copy(target_.translated(-topLeft));
    {
        QPainter p(&content_);
        p.drawImage(target_.topLeft(), fresh);
    }
    renderer_ =
        std::make_unique<TransitionRenderer>(effect, FrameFromImage(old), FrameFromImage(fresh));
    durationMs_ = renderer_->DurationMs();
    if (effect.Kind == kTransNone || durationMs_ <= 0) {
        End(true);
        return;
    }
    // Steps are milliseconds: frame k of durationMs_ is the frame k ms in.
    startMs_ = clock_();
    renderer_->RenderFrame(0, durationMs_, frame_);
    update(target_);
    timer_.start();
}

bool TransitionView::Play(const QImage& picture, QPoint topLeft, const TransitionRecord& effect) {
    bool completed = true;
    QEventLoop loop;
    // Connected before Start, so an effect that finishes at once inside Start still sets
    // completed.
    const auto connection = connect(this, &TransitionView::finished, &loop, [&](bool done) {
        completed = done;
        loop.quit();
    });
    Start(picture, topLeft, effect);
    // Entered only when Start left an effect running; otherwise finished has already fired.
    if (Running()) loop.exec();
    disconnect(connection);
    return completed;
}

void TransitionView::Stop() {
    if (Running()) End(false);
}

void TransitionView::Tick() {
    if (!Running()) return;
    // A clock that steps backwards gives a negative ms, which is held to frame 0 below.
    const qint64 ms = clock_() - startMs_;
    if (ms >= durationMs_) {
        End(true);
        return;
    }
    renderer_->RenderFrame(int(std::max<qint64>(ms, 0)), durationMs_, frame_);
    update(target_);
}

void TransitionView::End(bool completed) {
    timer_.stop();
    // Resetting before emitting makes Running false inside finished handlers, so they can start
    // the next effect.
    renderer_.reset();
    update(target_);
    emit finished(completed);
}

QImage TransitionView::FrameImage() const {
    // Wraps frame_'s memory without copying, so the image is only good until frame_ next changes;
    // paintEvent uses it at once.
    return QImage(reinterpret_cast<const uchar*>(frame_.pixels.data()), frame_.width, frame_.height,
                  frame_.width * 4, QImage::Format_RGB32);
}

void TransitionView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    for (const QRect& r : event->region())
        p.drawImage(r, content_, r);
    // During an effect its current frame stands over the target.
    if (Running()) p.drawImage(target_.topLeft(), FrameImage());
}

void TransitionView::resizeEvent(QResizeEvent* event) {
    // The client area keeps what it showed where the sizes overlap.
    QImage grown(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // Area the old content does not cover takes the colour of its top-left pixel.
    grown.fill(content_.pixel(0, 0));
    QPainter(&grown).drawImage(0, 0, content_);
    content_ = grown;
    QWidget::resizeEvent(event);
}

void TransitionView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        emit stopRequested();
        Stop();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TransitionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // A right click only signals a skip; a running effect carries on.
        emit skipRequested();
    } else {
        emit stopRequested();
        Stop();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace lumara
