/*
 * Supplies the window icon. It uses the named theme icon when the SVG image format is available
 * and the theme has that icon; otherwise it builds a set of pixmaps at five sizes, all drawn from
 * one picture laid out on a 64-unit grid.
 */
#include "window/app_icon.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace yav::qt {

namespace {

constexpr const char* kThemeName = "yav-service-pack";

// Three nodes joined in a triangle on a rounded square, on a 64-unit grid.
QPixmap Draw(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Maps the 64-unit grid onto the pixmap; for example, size 16 draws everything at a quarter
  // scale.
  painter.scale(size / 64.0, size / 64.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor("#1f4e79"));
  painter.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
  const QPointF nodes[] = {{20, 22}, {44, 22}, {32, 44}};
  painter.setBrush(Qt::white);
  for (const QPointF& node : nodes) painter.drawEllipse(node, 7, 7);
  painter.setPen(QPen(QColor("#9fc5e8"), 3));
  painter.setBrush(Qt::NoBrush);
  // The edges are drawn after the white nodes, so the lines run over the circles.
  painter.drawPolygon(nodes, 3);
  return pixmap;
}

}  // namespace

QIcon AppIcon() {
  if (QImageReader::supportedImageFormats().contains("svg") && QIcon::hasThemeIcon(kThemeName)) {
    return QIcon::fromTheme(kThemeName);
  }
  QIcon icon;
  // Each size is drawn on its own, so QIcon has a pixmap made for every listed size.
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(Draw(size));
  return icon;
}

}  // namespace yav::qt
