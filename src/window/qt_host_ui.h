// The desktop windows of the agent: the main window, the two dialogs, the
// message boxes, the service timer and the yield, over Qt 6 Widgets.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>

#include "host/host_ui.h"
#include "host/service_pack.h"
#include "platform/drive_map.h"
#include "platform/file_system.h"
#include "window/desktop_notifier.h"
#include "window/main_window.h"
#include "window/querier_dialog.h"
#include "window/upload_dialog.h"

namespace yav::qt {

class QtHostUi : public HostUi {
 public:
  // Without a notifier the desktop gets no notifications.
  QtHostUi(FileSystem& files, const DriveMap& drives,
           std::unique_ptr<DesktopNotifier> notifier = nullptr);
  ~QtHostUi() override;

  // Connects the windows' events to the agent's handlers.
  void Attach(ServicePack& host);
  // SIGTERM and SIGINT, read from a descriptor, close the window.
  void WatchClosingSignals(int descriptor);

  MainWindow& Window() { return window_; }
  QuerierDialog& Querier() { return querier_; }
  UploadDialog* Upload() { return upload_; }
  bool Ended() const { return ended_; }

  void ShowWarning(const std::string& title, const std::string& text) override;
  bool AskYesNo(const std::string& title, const std::string& text) override;
  void Yield() override;
  void SetCaption(const std::string& caption) override;
  std::string Caption() override;
  void ShowWindow() override;
  void Repaint() override;
  int CheckState(Check check) override;
  void SetCheckState(Check check, int state) override;
  std::string DriveText() override;
  void SetDriveText(const std::string& text) override;
  void SetUploadEnabled(bool enabled) override;
  void SetTimerInterval(int milliseconds) override;
  void EnableTimer() override;
  void ShowQuerier(const IncomingOffer& offer) override;
  bool Interactive() const override { return true; }
  ExistingChoice AskExisting(const std::string& path) override;
  bool AskMakeFolder(const std::string& folder) override;
  void Tell(const std::string& text) override;
  void SetUploadTip(const std::string& tip) override;
  void ShowNodeName(const std::string& id) override;
  void MediaRemoved(const std::string& drive) override;
  std::string QuerierDestination() override;
  void HideQuerier() override;
  void ShowUploadDialog(const std::vector<std::string>& nodes) override;
  void CloseUploadDialog() override;
  void EndProcess() override;
  bool Ending() const override { return ended_; }
  void WaitForUser() override;
  void MediaArrived(const std::string& drive) override;

  // Opens a host directory for the user (the file manager); replaceable.
  std::function<void(const QString&)> openFolder;
  // Asks the person for a folder (a host path, "" for none), starting at
  // the given one; replaceable.
  std::function<QString(QWidget*, const QString&)> chooseFolder;

  static constexpr int kYieldMilliseconds = 20;

 private:
  QStringList DriveTexts() const;
  QString ToCluster(const QString& hostPath) const;
  void BrowseForDestination();
  int Ask(QMessageBox::Icon icon, const std::string& title, const std::string& text,
          QMessageBox::StandardButtons buttons, QMessageBox::StandardButton byDefault);

  FileSystem& files_;
  const DriveMap& drives_;
  ServicePack* host_ = nullptr;
  MainWindow window_;
  QuerierDialog querier_;
  QPointer<UploadDialog> upload_;
  QTimer timer_;
  std::unique_ptr<QSocketNotifier> signals_;
  std::unique_ptr<DesktopNotifier> notifier_;
  bool timerHeld_ = false;  // the timer waits while the Querier is open
  bool ended_ = false;
};

}  // namespace yav::qt
