#pragma once
// Where a small dialog opens: centred on the mouse pointer, but never off the
// screen, so its buttons stay reachable when the pointer is near an edge.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace lumara {

// The rectangle of a window of the given size centred on pointer and moved
// back inside screen (left and top first, then right and bottom edges, so a
// window larger than the screen ends at the right and bottom edges).
QRect PlaceCentredOnPointer(const QPoint& pointer, const QSize& size, const QRect& screen);

} // namespace lumara
