// The relay's copies in which one node is on another computer: the local
// side through its drive map, the remote side with rsync over ssh.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "node.h"

namespace yav::ctl {

struct RelayEnds {
  std::string fromNode, fromPath, toNode, toPath;
};

enum class RelayResult { kDone, kFailed, kRetryLater };

// Carries out the copy when one of its nodes is reached over ssh and reports
// it on out; none when both nodes are on this computer. here is the
// relay's own node, localId its ID, sshConfig an ssh_config file or "".
std::optional<RelayResult> CopyWithRemoteNode(Node& here, const std::string& localId,
                                              const RelayEnds& ends, const std::string& sshConfig,
                                              std::ostream& out);

}  // namespace yav::ctl
