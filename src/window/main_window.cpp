#include "window/main_window.h"

#include <QCloseEvent>
#include <QGridLayout>

namespace yav::qt {

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      cdSupport_(new ServiceCheckBox("CD support", true, this)),
      autoTest_(new ServiceCheckBox("Autostart test all files in root dir.", false, this)),
      open_(new ServiceCheckBox("OPEN", true, this)),
      ftp_(new ServiceCheckBox("FTP", true, this)),
      write_(new ServiceCheckBox("WRITE", true, this)),
      driveList_(new QComboBox(this)),
      upload_(new QPushButton("Upload file", this)) {
  setWindowTitle("YAV Service Pack");
  cdSupport_->setObjectName("CDSupportCheck");
  autoTest_->setObjectName("AutoTest");
  open_->setObjectName("OPENCheck");
  ftp_->setObjectName("FTPCheck");
  write_->setObjectName("WriteCheck");
  driveList_->setObjectName("DriveList");
  upload_->setObjectName("bUpload");
  auto* layout = new QGridLayout(this);
  layout->addWidget(cdSupport_, 0, 0);
  auto* driveLabel = new QLabel("CD drive:", this);
  driveLabel->setObjectName("Label1");
  layout->addWidget(driveLabel, 0, 1, Qt::AlignRight);
  layout->addWidget(driveList_, 0, 2);
  layout->addWidget(autoTest_, 1, 1, 1, 2);
  layout->addWidget(open_, 2, 0);
  layout->addWidget(ftp_, 3, 0);
  layout->addWidget(upload_, 3, 2);
  layout->addWidget(write_, 4, 0);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // fixed border, no maximise
}

ServiceCheckBox* MainWindow::Box(Check check) {
  switch (check) {
    case Check::kCdSupport:
      return cdSupport_;
    case Check::kAutoTest:
      return autoTest_;
    case Check::kOpen:
      return open_;
    case Check::kFtp:
      return ftp_;
    case Check::kWrite:
      return write_;
  }
  return open_;
}

void MainWindow::SetDrives(const QStringList& drives) {
  const QSignalBlocker quiet(driveList_);
  driveList_->clear();
  driveList_->addItems(drives);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();  // the agent decides: closing runs the whole shut-down
  if (onClose) onClose();
}

}  // namespace yav::qt
