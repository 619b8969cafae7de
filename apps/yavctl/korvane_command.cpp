// yavctl korvane: the least of Korvane. It registers itself running in
// STATUS, watches the mapped directory of the CD drive, and posts "CD IN"
// to the CD support inbox when the drive becomes non-empty and "CD OUT"
// when it empties; it unregisters when stopped.
#include <iostream>

#include "cluster.h"
#include "commands.h"
#include "common/text.h"
#include "platform/cluster_path.h"
#include "stop_signal.h"

namespace yav::ctl {

namespace {

constexpr int kPollMilliseconds = 100;

std::string CdInbox(Node& node) {
  const std::string key = ConsoleMessaging::InboxKey("CD support", 0);
  std::string inbox = node.Data().Query("C:\\FileLoc", key);
  if (inbox.empty()) {
    inbox = node.Messaging().DefaultInboxPath("CD support", 0);
    node.Data().Set("C:\\FileLoc", key, inbox);
  }
  return inbox;
}

}  // namespace

int RunKorvane(Invocation& call) {
  const std::string drive = Trim(call.line.Option("drive"));
  if (!call.line.positional.empty() || !DriveLetterOf(drive) || drive.size() != 2) {
    return UsageError(call, "usage: korvane --drive D: [--once]");
  }
  Node node(call.node);
  int status = 0;
  if (!HaveNode(call, node, status)) return status;
  StartNode(node);
  if (!node.Drives().DriveRoot(drive[0])) {
    return Failure(
        call, "drive " + drive + " is not mapped in " + node.Drives().Prefix() + "/dosdevices");
  }
  node.Status().RegisterApplication("Korvane");
  const std::string inbox = CdInbox(node);
  Report(call.out, "korvane: watching " + drive + " for " + node.Status().GetLocalID());
  app::StopSignal stop;
  bool inserted = false;
  for (;;) {
    const auto entries = node.Files().List(drive + "\\");
    const bool present = entries && !entries->empty();
    if (present != inserted) {
      inserted = present;
      node.Interfaces().WriteEntry(inbox, present ? "CD IN" : "CD OUT");
      Report(call.out, std::string("korvane: ") + (present ? "CD IN" : "CD OUT"));
    }
    if (call.line.Has("once") || stop.Wait(kPollMilliseconds)) break;
  }
  node.Status().UnregisterApplication("Korvane");
  return 0;
}

}  // namespace yav::ctl
