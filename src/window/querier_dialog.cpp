#include "window/querier_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace yav::qt {

QuerierDialog::QuerierDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      offered_(new QLineEdit("C:\\", this)),
      destination_(new QLineEdit("C:\\", this)),
      ok_(new QPushButton("OK", this)) {
  setWindowTitle("Download comfirmation");
  setModal(false);
  offered_->setObjectName("OFN");
  destination_->setObjectName("NFN");
  ok_->setObjectName("xOK");
  offered_->setReadOnly(true);
  QPalette greyed = offered_->palette();
  greyed.setColor(QPalette::Base, palette().color(QPalette::Window));
  offered_->setPalette(greyed);
  auto* layout = new QVBoxLayout(this);
  auto* question = new QLabel("Where do you want to place this file?", this);
  question->setObjectName("Label1");
  layout->addWidget(question);
  layout->addWidget(offered_);
  layout->addWidget(destination_);
  layout->addWidget(ok_, 0, Qt::AlignRight);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (onOk) onOk();
  });
}

void QuerierDialog::Offer(const QString& offeredName) {
  setWindowTitle("Incoming file");
  offered_->setText(offeredName);
  offered_->setCursorPosition(offeredName.size());
  quiet_ = false;
  show();
  raise();
}

void QuerierDialog::HideQuietly() {
  quiet_ = true;
  hide();
}

void QuerierDialog::closeEvent(QCloseEvent* event) {
  event->accept();
  if (!quiet_ && onClosed) onClosed();
}

void QuerierDialog::reject() {
  hide();
  if (!quiet_ && onClosed) onClosed();
}

}  // namespace yav::qt
