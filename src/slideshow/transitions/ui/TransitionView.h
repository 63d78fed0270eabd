#pragma once
// The surface a slideshow draws its slides on: it keeps what its client area
// shows and draws each new picture over it through a transition effect. The
// effect runs by the clock: every tick shows the frame for the time elapsed
// since it started, so a slow machine drops frames instead of slowing down,
// and events (Esc, clicks) are handled throughout.

#include "slideshow/transitions/TransitionRenderer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace lumara {

class TransitionView : public QWidget {
    Q_OBJECT
  public:
    explicit TransitionView(QWidget* parent = nullptr);
    ~TransitionView() override;

    // What the client area shows when no effect runs.
    const QImage& Content() const { return content_; }
    // Fills the client area with color, ending a running effect first.
    void Fill(const QColor& color);

    // Starts drawing picture with its top-left corner at topLeft through
    // effect (a record already prepared for the slide). The old picture is
    // the client area as it is at this call. The part of the picture outside
    // the client area is left out. An effect of kind 0, or a picture with
    // nothing inside the client area, is drawn at once. Returns at once;
    // finished() tells the end.
    void Start(const QImage& picture, QPoint topLeft, const TransitionRecord& effect);
    // Start, then let events run until the effect ends; false when it was
    // stopped (Esc, a left or middle click, or Stop()).
    bool Play(const QImage& picture, QPoint topLeft, const TransitionRecord& effect);
    bool Running() const { return renderer_ != nullptr; }
    // Ends a running effect early, showing the new picture whole.
    void Stop();

    // The clock the effect is timed by, in milliseconds (tests set their own).
    void SetClock(std::function<qint64()> clock);
    // Shows the frame for the time elapsed now; the view's timer calls it.
    void Tick();

  signals:
    // The effect ended: completed is false when it was stopped.
    void finished(bool completed);
    // Esc or a left or middle click during or between effects.
    void stopRequested();
    // A right click.
    void skipRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void End(bool completed);
    QImage FrameImage() const;

    QImage content_; // Format_RGB32, the client area's size
    std::unique_ptr<TransitionRenderer> renderer_;
    FramePixels frame_;
    QRect target_;
    int durationMs_ = 0;
    qint64 startMs_ = 0;
    QElapsedTimer elapsed_;
    std::function<qint64()> clock_;
    QTimer timer_;
};

} // namespace lumara
