#include "processing/dialogs/DialogPlacement.h"

namespace lumara {

QRect PlaceCentredOnPointer(const QPoint& pointer, const QSize& size, const QRect& screen) {
    int left = pointer.x() - size.width() / 2;
    int top = pointer.y() - size.height() / 2;
    if (left < screen.left()) left = screen.left();
    if (top < screen.top()) top = screen.top();
    // QRect::right() is the last column inside; the window's end is one past it.
    const int screenEnd = screen.left() + screen.width();
    const int screenBottom = screen.top() + screen.height();
    if (left + size.width() > screenEnd) left = screenEnd - size.width();
    if (top + size.height() > screenBottom) top = screenBottom - size.height();
    return QRect(QPoint(left, top), size);
}

} // namespace lumara
