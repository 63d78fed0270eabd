/*
 * Paints whichever bitmap is bound, scaled to the display area. paintEvent turns the logical clip
 * into device pixels and calls Paint. Paint blocks re-entry and draws by one of two paths: a
 * nearest-pixel copy when FastPaint is on for a DIB bitmap, or otherwise QPainter scaling. After
 * drawing it runs the overlay and the onPainted callback.
 */
#include "TPix.h"

#include "BitmapImage.h"
#include "document/FastPaint.h"
#include "document/ZoomLayout.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <vector>

namespace lumara {

TPix::TPix(QWidget* parent) : QWidget(parent) {
    resize(105, 105);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Copies into the bitmap in use. While an external bitmap is bound, that external bitmap is
// overwritten.
void TPix::SetBitmap(const Bitmap& bitmap) {
    *bitmap_ = bitmap;
}

void TPix::BindBitmap(Bitmap* external) {
    bitmap_ = external ? external : &own_;
}

// Negative sizes become 0. The widget takes the logical size that DeviceToLogical gives for the
// current pixel ratio.
void TPix::SetDisplaySize(int deviceWidth, int deviceHeight) {
    displaySize_ = QSize(std::max(deviceWidth, 0), std::max(deviceHeight, 0));
    const qreal dpr = devicePixelRatioF();
    resize(DeviceToLogical(displaySize_.width(), dpr), DeviceToLogical(displaySize_.height(), dpr));
}

QSize TPix::DisplaySize() const {
    const qreal dpr = devicePixelRatioF();
    // The stored size counts only while the widget still has the logical size it was given. After
    // a plain resize the widget's own size is converted to device pixels.
    if (displaySize_.isValid() && size() == QSize(DeviceToLogical(displaySize_.width(), dpr),
                                                  DeviceToLogical(displaySize_.height(), dpr)))
        return displaySize_;
    return {LogicalToDevice(width(), dpr), LogicalToDevice(height(), dpr)};
}

void TPix::paintEvent(QPaintEvent* event) {
    if (paintSuspended_) return;
    QPainter painter(this);
    // Draw in device pixels, so nothing is resampled at 100 percent on a
    // high-density screen.
    QRect clip = event->rect();
    const qreal dpr = devicePixelRatioF();
    if (dpr != 1.0) {
        painter.scale(1.0 / dpr, 1.0 / dpr);
        // The clip is widened to every device pixel it touches. At ratio 1.5, logical columns
        // 10..19 become device columns 15 through ceil(20 × 1.5) − 1 = 29.
        clip = QRect(QPoint(int(std::floor(clip.left() * dpr)), int(std::floor(clip.top() * dpr))),
                     QPoint(int(std::ceil((clip.right() + 1) * dpr)) - 1,
                            int(std::ceil((clip.bottom() + 1) * dpr)) - 1));
    }
    Paint(painter, clip);
}

void TPix::Paint(QPainter& painter, const QRect& clip) {
    if (paintSuspended_) return;
    paintSuspended_ = true; // no re-entry while drawing
    // painting_ is saved and restored so that a nested Paint does not clear it early.
    const bool wasPainting = painting_;
    painting_ = true;
    const QSize area = DisplaySize();
    // Only the part of the clip inside the display area is drawn.
    const QRect visible = clip & QRect(QPoint(0, 0), area);
    if (!bitmap_->Empty() && !visible.isEmpty()) {
        ++paintCount_;
        if (FastPaint && bitmap_->handleType == HandleType::DIB)
            FastScaledCopy(painter, visible, area);
        else
            StandardDraw(painter, area);
    }
    // The overlay is drawn whenever there is a bitmap, even if nothing in the clip was drawn.
    if (overlay && !bitmap_->Empty()) overlay(painter);
    painting_ = wasPainting;
    paintSuspended_ = false;
    // This runs after the flags are reset, so the callback may trigger another paint.
    if (onPainted && !bitmap_->Empty()) onPainted();
}

void TPix::StandardDraw(QPainter& painter, QSize area) {
    const Bitmap& b = *bitmap_;
    const TRect r =
        StandardDrawRect(area.width(), area.height(), b.Width(), b.Height(), Stretch, Center);
    const QRect target(r.Left, r.Top, r.Width(), r.Height());
    // Reductions look right only when filtered; enlargements stay sharp pixels.
    const bool reducing = target.width() < b.Width() || target.height() < b.Height();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, reducing);
    painter.drawImage(target, ImageView(b));
}

void TPix::FastScaledCopy(QPainter& painter, const QRect& clipRect, QSize area) {
    const Bitmap& b = *bitmap_;
    const int bw = b.Width(), bh = b.Height(), cw = area.width(), ch = area.height();
    const TRect clip{clipRect.left(), clipRect.top(), clipRect.right() + 1, clipRect.bottom() + 1};
    // The plan limits the clip and picks the source rectangle. Whether the bitmap has depth 1 is
    // passed to it as well.
    const FastCopyPlan plan = PlanFastScaledCopy(bw, bh, cw, ch, clip, b.Depth() == 1);
    const int w = plan.clip.Width(), h = plan.clip.Height();
    const int sw = plan.source.Width(), sh = plan.source.Height();
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;

    // Nearest-pixel copy, as the system's colour-on-colour stretch does: one
    // source column per destination column, one source row per destination row.
    QImage out(w, h, QImage::Format_RGB32);
    std::vector<int> xmap(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        // This is the nearest source column, clamped into 0..bw-1. With sw 100 and w 300,
        // destination columns 0, 1 and 2 all read source.Left.
        int sx = plan.source.Left + int(int64_t(x) * sw / w);
        xmap[size_t(x)] = sx < bw ? (sx < 0 ? 0 : sx) : bw - 1;
    }
    const int x0 = xmap.front();
    // xmap never decreases, so the front value is the lowest column. The row buffer holds only the
    // source columns from the first to the last one used.
    const int span = xmap.back() - x0 + 1;
    std::vector<uint32_t> row(static_cast<size_t>(span));
    int lastRow = -1;
    for (int y = 0; y < h; ++y) {
        int sy;
        if (plan.kind == FastCopyPlan::Kind::ReduceByRows)
            sy = SourceRowForDestRow(plan.clip.Top + y, bh, ch);
        else
            sy = plan.source.Top + int(int64_t(y) * sh / h);
        if (sy >= bh) sy = bh - 1;
        // Destination rows that fall on the same source row reuse its converted pixels. At 3x
        // enlargement, each source row is converted only once.
        if (sy != lastRow) {
            RowToArgb(b, sy, x0, span, row.data());
            lastRow = sy;
        }
        auto* d = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            d[x] = row[size_t(xmap[size_t(x)] - x0)];
    }
    // Drawn at the clip's top-left, in the device coordinates set up by paintEvent.
    painter.drawImage(QPoint(plan.clip.Left, plan.clip.Top), out);
}

} // namespace lumara
