// The far end of the relay: our own program as the forced command of the
// relay's key in authorized_keys. It takes only the command lines the relay
// makes (relay_wire.h), resolves the path beneath this node's own drives
// (beneath.h) and hands rsync's server side a descriptor of the checked
// file or folder ("/proc/self/fd/N"), never a path it would look up or
// expand again. Anything else is refused.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/beneath.h"
#include "platform/drive_map.h"

namespace yav {

// What one ssh command comes to: an answer and an exit status, or rsync's
// server side to start with one descriptor left open for it.
struct RelayServeStep {
  int status = 0;
  std::string answer;              // for standard output
  std::string problem;             // for standard error
  std::vector<std::string> rsync;  // when not empty: the program to become
  Descriptor keep;                 // the descriptor rsync's arguments name
  int keepAs = -1;                 // the number rsync gets it as; -1: its own
};

// The step for command (SSH_ORIGINAL_COMMAND) on the node whose drives are
// drives and whose Local ID is localId.
RelayServeStep PlanRelayServe(const DriveMap& drives, const std::string& localId,
                              std::string_view command);

// Carries a step out: prints its answer and problem, or becomes rsync
// (returns only when rsync could not be started). Returns the exit status.
int RunRelayServeStep(RelayServeStep& step, std::ostream& out, std::ostream& err);

}  // namespace yav
