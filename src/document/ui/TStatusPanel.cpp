/*
 * Paints the status panel in one of two ways: its text on the button colour, or, while progress
 * runs, a bar over the trough colour. steps_ decides which percentages are worth a redraw.
 * StartProgress, SetProgress and EndProgress only set inProgress_ and reset or advance steps_.
 * paintEvent reads both and records the rectangle it painted.
 */
#include "TStatusPanel.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace lumara {

TStatusPanel::TStatusPanel(QWidget* parent) : QLabel(parent) {
    setFrameShape(QFrame::StyledPanel);
    setMinimumWidth(110);
}

QColor TStatusPanel::TroughColor() const {
    return palette().color(QPalette::Midlight);
}

QColor TStatusPanel::BarColor() const {
    return palette().color(QPalette::Highlight);
}

void TStatusPanel::StartProgress() {
    steps_.Start();
    inProgress_ = true;
    repaint();
}

void TStatusPanel::SetProgress(int percent) {
    if (!inProgress_) StartProgress();
    if (steps_.Step(percent)) repaint();
}

void TStatusPanel::EndProgress() {
    if (!inProgress_) return;
    inProgress_ = false;
    steps_.Start();
    // update rather than repaint: the status text can wait for the next pass of the event loop.
    update();
}

void TStatusPanel::paintEvent(QPaintEvent*) {
    progressRect_ = contentsRect();
    QPainter painter(this);
    drawFrame(&painter);
    if (!inProgress_) {
        // The status text on the button face, 3 by 4 pixels in, clipped to the panel.
        const QRect r = progressRect_;
        painter.fillRect(r, palette().color(QPalette::Button));
        painter.setClipRect(r);
        painter.setPen(palette().color(QPalette::ButtonText));
        // 4 pixels down where the panel is tall enough; a low panel (a small
        // desktop font) would cut the text's descenders off.
        const int top = std::min(4, std::max(0, r.height() - fontMetrics().height()));
        painter.drawText(r.adjusted(3, top, 0, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
        if (DescriptionPanel) {
            const int width =
                DescriptionPanel->fontMetrics().horizontalAdvance(DescriptionPanel->text()) + 12;
            // Resized only when the width differs, so repeated paints do not set it again.
            if (DescriptionPanel->minimumWidth() != width) DescriptionPanel->setFixedWidth(width);
        }
        return;
    }
    const QRect r = progressRect_;
    painter.fillRect(r, TroughColor());
    // steps_ turns the panel width into the filled width; 0 leaves the trough alone.
    const int width = steps_.BarWidth(r.width());
    if (width > 0) painter.fillRect(QRect(r.left(), r.top(), width, r.height()), BarColor());
}

} // namespace lumara
