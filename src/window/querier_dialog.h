// The "Incoming file" question: the offered name, where to put it, OK.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

namespace yav::qt {

class QuerierDialog : public QDialog {
 public:
  explicit QuerierDialog(QWidget* parent = nullptr);

  void Offer(const QString& offeredName);
  QString Destination() const { return destination_->text(); }
  QLineEdit* OfferedBox() { return offered_; }
  QLineEdit* DestinationBox() { return destination_; }
  QPushButton* OkButton() { return ok_; }
  // Hides the dialog without calling back.
  void HideQuietly();

  std::function<void()> onOk;
  std::function<void()> onClosed;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QLineEdit* offered_;
  QLineEdit* destination_;
  QPushButton* ok_;
  bool quiet_ = false;
};

}  // namespace yav::qt
