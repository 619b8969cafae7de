/*
 * Builds the window's grid: service check boxes, the drive list, the upload button and two text
 * lines. The getters hand these widgets to the host layer, which connects their signals. The close
 * button, the platform quit key and Ctrl+Q all call onClose instead of closing, so whoever sets
 * onClose runs the shut-down. PlaceOnce centres the window on its screen once, so dialogs can be
 * placed over it even before it is shown.
 */
#include "window/main_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QScreen>
#include <QShortcut>

#include "window/app_icon.h"
#include "window/placement.h"

namespace yav::qt {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      cdSupport_(new ServiceCheckBox("&CD support", true)),
      autoTest_(new ServiceCheckBox("&Autostart test all files in root dir.", false)),
      open_(new ServiceCheckBox("&OPEN", true)),
      ftp_(new ServiceCheckBox("&FTP", true)),
      write_(new ServiceCheckBox("&WRITE", true)),
      driveList_(new QComboBox),
      upload_(new QPushButton("&Upload file")),
      node_(new QLabel),
      message_(new ElidedLabel) {
  setWindowTitle("YAV Service Pack");
  setWindowIcon(AppIcon());
  setAccessibleName("YAV Service Pack");
  // Object names let the widgets be found by name, for example with findChild.
  cdSupport_->setObjectName("CDSupportCheck");
  autoTest_->setObjectName("AutoTest");
  open_->setObjectName("OPENCheck");
  ftp_->setObjectName("FTPCheck");
  write_->setObjectName("WriteCheck");
  driveList_->setObjectName("DriveList");
  upload_->setObjectName("bUpload");
  driveList_->setAccessibleName("CD drive");
  auto* driveLabel = new QLabel("CD &drive:");
  driveLabel->setObjectName("Label1");
  // The buddy makes the label's Alt+D shortcut move focus to the drive list.
  driveLabel->setBuddy(driveList_);

  auto* content = new QWidget(this);
  auto* layout = new QGridLayout(content);
  layout->addWidget(cdSupport_, 0, 0);
  layout->addWidget(driveLabel, 0, 1, Qt::AlignRight);
  layout->addWidget(driveList_, 0, 2);
  layout->addWidget(autoTest_, 1, 1, 1, 2);
  layout->addWidget(open_, 2, 0);
  layout->addWidget(ftp_, 3, 0);
  layout->addWidget(upload_, 3, 2);
  layout->addWidget(write_, 4, 0);
  node_->setObjectName("NodeName");
  message_->setObjectName("Message");
  layout->addWidget(node_, 5, 0, 1, 3);
  layout->addWidget(message_, 6, 0, 1, 3);
  // The ApplicationShortcut context lets the quit key work from any of the application's windows,
  // not only this one.
  auto* quit = new QShortcut(QKeySequence::Quit, this);
  quit->setContext(Qt::ApplicationShortcut);
  // While onClose is unset, the shortcut does nothing.
  connect(quit, &QShortcut::activated, this, [this] {
    if (onClose) onClose();
  });
  // Ctrl+Q also where the desktop names another key for quitting.
  if (QKeySequence(QKeySequence::Quit) != QKeySequence(Qt::CTRL | Qt::Key_Q)) {
    auto* ctrlQ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    ctrlQ->setContext(Qt::ApplicationShortcut);
    connect(ctrlQ, &QShortcut::activated, this, [this] {
      if (onClose) onClose();
    });
  }
  setCentralWidget(content);
  // With SetFixedSize, the window takes its layout's size hint and cannot be resized.
  QMainWindow::layout()->setSizeConstraint(QLayout::SetFixedSize);  // fixed border, no maximise

  // Tab follows the layout: row by row, left to right.
  setTabOrder(cdSupport_, driveList_);
  setTabOrder(driveList_, autoTest_);
  setTabOrder(autoTest_, open_);
  setTabOrder(open_, ftp_);
  setTabOrder(ftp_, upload_);
  setTabOrder(upload_, write_);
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
  // Reached only for a value outside the enumeration; returning the OPEN box means callers never
  // get null.
  return open_;
}

void MainWindow::ShowNodeName(const QString& id) {
  // An empty ID shows a placeholder, so the line never ends at "Node: ".
  node_->setText(id.isEmpty() ? QString("Node: (no Local ID)") : "Node: " + id);
  node_->setAccessibleName(node_->text());
}

void MainWindow::ShowMessage(const QString& text) {
  message_->SetFullText(text);
}

void MainWindow::SetDrives(const QStringList& drives) {
  // Blocks signals so refilling emits no currentTextChanged, and the drive handler does not run
  // for a list that is only being rebuilt.
  const QSignalBlocker quiet(driveList_);
  driveList_->clear();
  driveList_->addItems(drives);
}

void MainWindow::PlaceOnce() {
  // Without a screen, placed_ stays false, so a later call can still place the window.
  if (placed_ || !screen()) return;
  placed_ = true;
  // adjustSize runs first so the frame size matches the content before centring; the screen's
  // available area is both the area to centre over and the bounds.
  adjustSize();
  const QRect available = screen()->availableGeometry();
  move(CentreOver(available, frameGeometry().size(), available));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open; only onClose decides what closing does.
  event->ignore();  // the agent decides: closing runs the whole shut-down
  if (onClose) onClose();
}

}  // namespace yav::qt
