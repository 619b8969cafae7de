/*
 * Computes top-left corners in screen coordinates, either beside a rectangle or centred over one.
 * Every result is pushed back inside the screen rectangle.
 */
#include "window/placement.h"

#include <algorithm>

namespace yav::qt {

namespace {

constexpr int kGap = 8;

// QRect's right() and bottom() are inclusive, hence the +1. Example: screen x 0..1919, width 400,
// x 1700 → min(1700, 1520) = 1520. When the window is wider than the screen, the max wins and
// aligns it to the left edge.
QPoint KeepOnScreen(QPoint at, const QSize& size, const QRect& screen) {
  at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
  at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
  return at;
}

}  // namespace

QPoint PlaceBeside(const QRect& avoid, const QSize& size, const QRect& screen) {
  const int centreX = avoid.center().x() - size.width() / 2;
  const int centreY = avoid.center().y() - size.height() / 2;
  struct Side {
    int room;
    int needed;
    QPoint at;
  };
  // Each side's room is the space between the rectangle's edge and the screen's edge, less the
  // gap; the sides are tried below, above, right, left.
  const Side sides[] = {
      {screen.bottom() - avoid.bottom() - kGap,
       size.height(),
       {centreX, avoid.bottom() + 1 + kGap}},
      {avoid.top() - screen.top() - kGap,
       size.height(),
       {centreX, avoid.top() - kGap - size.height()}},
      {screen.right() - avoid.right() - kGap, size.width(), {avoid.right() + 1 + kGap, centreY}},
      {avoid.left() - screen.left() - kGap,
       size.width(),
       {avoid.left() - kGap - size.width(), centreY}},
  };
  const Side* roomiest = &sides[0];
  for (const Side& side : sides) {
    // The first side with enough room wins. Until one does, roomiest keeps the smallest shortfall:
    // for below, room 100 against a need of 300 gives -200; for above, room 250 gives -50, so
    // above is kept.
    if (side.room >= side.needed) return KeepOnScreen(side.at, size, screen);
    if (side.room - side.needed > roomiest->room - roomiest->needed) roomiest = &side;
  }
  return KeepOnScreen(roomiest->at, size, screen);
}

QPoint CentreOver(const QRect& over, const QSize& size, const QRect& screen) {
  const QPoint at(over.center().x() - size.width() / 2, over.center().y() - size.height() / 2);
  return KeepOnScreen(at, size, screen);
}

}  // namespace yav::qt
