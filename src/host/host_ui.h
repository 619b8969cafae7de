// What the agent's logic asks of its windows: the main window with its
// check boxes, drive list, caption and upload button; the timer; the
// Querier and ForUpload dialogs; and ending the process. The desktop
// window, the headless agent and the tests' scripted fake implement it.
//
// Setters only show a state: they never run a change handler. The logic
// runs the handler itself when it changes a control, and the adapters call
// the handlers (ServicePack::On...) for what the user does.
#pragma once

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "platform/cluster_path.h"
#include "platform/ui_port.h"

namespace yav {

enum class Check { kCdSupport, kAutoTest, kOpen, kFtp, kWrite };

// What to do with a file that already stands where an incoming file goes.
enum class ExistingChoice { kReplace, kKeepBoth, kCancel };

// A file another node offers to this one.
struct IncomingOffer {
  std::string name;        // the offered name, as the sender wrote it
  std::string sender;      // the node that offers it
  std::int64_t size = -1;  // in bytes; -1 where it cannot be known here
};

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
  // Why the upload button is as it is (its tooltip).
  virtual void SetUploadTip(const std::string& /*tip*/) {}
  // The node's own name ("Local ID"), for the window to show.
  virtual void ShowNodeName(const std::string& /*id*/) {}

  virtual void SetTimerInterval(int milliseconds) = 0;
  virtual void EnableTimer() = 0;

  // Shows the Querier, not modal, captioned "Incoming file", with the
  // sender, the offered name in its read-only box and the size where known;
  // the destination box keeps its text. The answer comes back through
  // ServicePack::OnQuerierOk or OnQuerierClosed.
  virtual void ShowQuerier(const IncomingOffer& offer) = 0;
  virtual std::string QuerierDestination() = 0;
  virtual void HideQuerier() = 0;
  // Whether a person answers the questions below and can be asked again;
  // without one (headless) a problem declines the offer instead.
  virtual bool Interactive() const { return false; }
  // A file stands where the incoming file would go. Without a person the
  // existing file is kept and the incoming one gets a free name.
  virtual ExistingChoice AskExisting(const std::string& /*path*/) {
    return ExistingChoice::kKeepBoth;
  }
  // The folder an incoming file should go into does not exist: make it?
  // Without a person it is never made.
  virtual bool AskMakeFolder(const std::string& /*folder*/) { return false; }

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
  // What a person should learn about a file offer (its outcome, why an
  // answer could not be used) or about the node (a folder it cannot use):
  // in the window where there is one, and on standard error, the log.
  virtual void Tell(const std::string& text) {
    std::cerr << "zuzad: " << Printable(text) << std::endl;
  }
  // Waits until the user or the system does something, for waits that only
  // the user can end (the Querier's answer). Without an event loop of its
  // own an adapter yields as usual.
  virtual void WaitForUser() { Yield(); }
  // Tells the user that a medium came into the CD drive ("D:").
  virtual void MediaArrived(const std::string& /*drive*/) {}
  // The medium left the CD drive.
  virtual void MediaRemoved(const std::string& /*drive*/) {}
};

}  // namespace yav
