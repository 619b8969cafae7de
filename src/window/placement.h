// Where a window goes so that it covers none of another: beside it on the
// side with room, centred along it, kept on the screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace yav::qt {

// The top-left corner for a window of the given outer size that avoids the
// rectangle: below it, else above, right, left; when none of them has room,
// the side with the most, kept inside the screen.
QPoint PlaceBeside(const QRect& avoid, const QSize& size, const QRect& screen);

// The top-left corner that centres a window of the given size over another.
QPoint CentreOver(const QRect& over, const QSize& size, const QRect& screen);

}  // namespace yav::qt
