// The "Incoming file" question: the offered name, where to put it, OK. It
// opens beside the main window, never over its controls, with the focus in
// the destination box and its text selected; it may be widened, and the
// whole offered name is the box's tooltip.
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
  // Brings the dialog to the front with the focus in the destination box.
  void Activate();

  std::function<void()> onOk;
  std::function<void()> onClosed;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void FitAndPlace(const QString& offeredName);

  QLineEdit* offered_;
  QLineEdit* destination_;
  QPushButton* ok_;
  bool quiet_ = false;
};

}  // namespace yav::qt
