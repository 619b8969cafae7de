/*
 * Keeps the full text and shows a copy elided in the middle to fit the current width. The copy is
 * redone on every text change and every resize.
 */
#include "window/elided_label.h"

#include <QResizeEvent>

namespace yav::qt {

namespace {

constexpr int kHintCharacters = 24;
constexpr int kLabelMinimumCharacters = 8;

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  // The Ignored horizontal policy lets the layout set any width, so a long path never widens the
  // window. Plain text keeps any markup characters in a path literal.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setTextFormat(Qt::PlainText);
}

void ElidedLabel::SetFullText(const QString& text) {
  full_ = text;
  setToolTip(text);
  setAccessibleName(text);
  Elide();
}

// Both hints are counted in average character widths; with 7-pixel characters the preferred width
// is 168 and the minimum is 56.
QSize ElidedLabel::sizeHint() const {
  return {fontMetrics().averageCharWidth() * kHintCharacters, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {fontMetrics().averageCharWidth() * kLabelMinimumCharacters,
          QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void ElidedLabel::Elide() {
  // A label not yet laid out may have width 0; the clamp keeps the elision width positive.
  setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(width(), 1)));
}

}  // namespace yav::qt
