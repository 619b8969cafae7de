// The "Incoming file" question: who offers which file (and its size where
// known), where to put it (typed, or a folder chosen with Browse), OK or
// Decline. It opens beside the main window, never over its controls, with
// the focus in the destination box and its text selected; it may be
// widened, and the whole offered name is the box's tooltip. Escape and
// closing it decline, as Decline does.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

namespace yav::qt {

class QuerierDialog : public QDialog {
 public:
  explicit QuerierDialog(QWidget* parent = nullptr);

  // size: in bytes, -1 when not known here.
  void Offer(const QString& offeredName, const QString& sender = {}, qint64 size = -1);
  QString Destination() const { return destination_->text(); }
  QLineEdit* OfferedBox() { return offered_; }
  QLineEdit* DestinationBox() { return destination_; }
  QPushButton* OkButton() { return ok_; }
  QPushButton* BrowseButton() { return browse_; }
  QPushButton* DeclineButton() { return decline_; }
  QLabel* SenderLabel() { return sender_; }
  void SetDestination(const QString& destination) { destination_->setText(destination); }
  // Hides the dialog without calling back.
  void HideQuietly();
  // Brings the dialog to the front with the focus in the destination box.
  void Activate();

  std::function<void()> onOk;
  std::function<void()> onClosed;
  std::function<void()> onBrowse;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void FitAndPlace(const QString& offeredName);

  QLineEdit* offered_;
  QLineEdit* destination_;
  QPushButton* ok_;
  QPushButton* browse_;
  QPushButton* decline_;
  QLabel* sender_;
  bool quiet_ = false;
};

}  // namespace yav::qt
