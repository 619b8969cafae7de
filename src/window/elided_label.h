// A label for a path that may be long: it keeps its width and elides the
// middle of the text; the whole text is its tooltip.
#pragma once

#include <QLabel>

namespace yav::qt {

class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void SetFullText(const QString& text);
  const QString& FullText() const { return full_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Elide();

  QString full_;
};

}  // namespace yav::qt
