// The agent's main window: a check box per service, the CD drive list with
// its auto-test box, the "Upload file" button beside FTP, the node's name
// and the last message for the person. Its caption is the agent's status
// line, shown as it is. Ctrl+Q closes it, as closing the window does.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <functional>

#include "host/host_ui.h"
#include "window/elided_label.h"
#include "window/service_check_box.h"

namespace yav::qt {

class MainWindow : public QMainWindow {
 public:
  explicit MainWindow(QWidget* parent = nullptr);

  ServiceCheckBox* Box(Check check);
  QComboBox* DriveList() { return driveList_; }
  QPushButton* UploadButton() { return upload_; }
  QLabel* NodeLabel() { return node_; }
  // The last thing the person should know (an offer's outcome, a folder
  // the node cannot use), on one line, elided, whole in its tooltip.
  ElidedLabel* MessageLabel() { return message_; }
  void ShowNodeName(const QString& id);
  void ShowMessage(const QString& text);
  // Fills the drive list with the texts of the mapped drives ("c:", ...).
  void SetDrives(const QStringList& drives);
  // Centres the window on its screen the first time, so that what opens over
  // it can be placed before a window manager has shown it.
  void PlaceOnce();

  std::function<void()> onClose;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  ServiceCheckBox* cdSupport_;
  ServiceCheckBox* autoTest_;
  ServiceCheckBox* open_;
  ServiceCheckBox* ftp_;
  ServiceCheckBox* write_;
  QComboBox* driveList_;
  QPushButton* upload_;
  QLabel* node_;
  ElidedLabel* message_;
  bool placed_ = false;
};

}  // namespace yav::qt
