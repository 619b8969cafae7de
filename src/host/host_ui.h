// What the agent's logic asks of its windows: the main window with its
// check boxes, drive list, caption and upload button; the timer; the
// Querier and ForUpload dialogs; and ending the process. The desktop
// window, the headless agent and the tests' scripted fake implement it.
//
// Setters only show a state: they never run a change handler. The logic
// runs the handler itself when it changes a control, and the adapters call
// the handlers (ServicePack::On...) for what the user does.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "platform/cluster_path.h"
#include "platform/ui_port.h"

namespace yav {

enum class Check { kCdSupport, kAutoTest, kOpen, kFtp, kWrite };

class HostUi : public UiPort {
 public:
  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::string Caption() = 0;
  virtual void ShowWindow() = 0;
  virtual void Repaint() = 0;
  // Check-box states: 0 off, 1 on, 2 grey.
  virtual int CheckState(Check check) = 0;
  virtual void SetCheckState(Check check, int state) = 0;
  // The drive list's text: the drive letter and ":" first.
  virtual std::string DriveText() = 0;
  virtual void SetDriveText(const std::string& text) = 0;
  virtual void SetUploadEnabled(bool enabled) = 0;

  virtual void SetTimerInterval(int milliseconds) = 0;
  virtual void EnableTimer() = 0;

  // Shows the Querier, not modal, captioned "Incoming file", with the
  // offered name in its read-only box; the destination box keeps its text.
  virtual void ShowQuerier(const std::string& offeredName) = 0;
  virtual std::string QuerierDestination() = 0;
  // Why the Querier declined on its own, without a user (a headless agent
  // with nowhere to put the file); "" when a user closed it.
  virtual std::string QuerierDeclineReason() { return ""; }
  virtual void HideQuerier() = 0;

  // Shows the ForUpload dialog with the cluster nodes to choose from.
  virtual void ShowUploadDialog(const std::vector<std::string>& nodes) = 0;
  virtual void CloseUploadDialog() = 0;

  // The process ends once the current handler returns.
  virtual void EndProcess() = 0;

  // A line for the administrator about a request that was refused; on
  // standard error unless the windows show it another way.
  // Control characters (terminal escapes among them) a sender may have put
  // into its name are shown as "?".
  virtual void Notice(const std::string& text) {
    std::cerr << "zuzad: " << Printable(text) << std::endl;
  }
  // Waits until the user or the system does something, for waits that only
  // the user can end (the Querier's answer). Without an event loop of its
  // own an adapter yields as usual.
  virtual void WaitForUser() { Yield(); }
  // Tells the user that a medium came into the CD drive ("D:").
  virtual void MediaArrived(const std::string& /*drive*/) {}
};

}  // namespace yav
