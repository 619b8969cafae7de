// The relay's copies, with the nodes they name: a node on this computer
// through its checked drive map, a node on another computer with rsync
// over ssh (src/cluster).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "node.h"
#include "platform/drive_map.h"

namespace yav::ctl {

struct RelayEnds {
  std::string fromNode, fromPath, toNode, toPath;
};

// kFailed: cannot succeed (set aside); kDropped: not a request the relay
// carries out (reported and removed).
enum class RelayResult { kDone, kFailed, kRetryLater, kDropped };

// The drive map of node id on this computer (here for an empty ID, here's
// own ID or "0.0.0.0"); none, with why, for an ID that could name another
// file, an unknown node, a node on another computer, or a node file whose
// prefix is no real node's (node_directory.h).
std::optional<DriveMap> RelayNodeDrives(Node& here, const std::string& localId,
                                        const std::string& id, std::string& why);

// Carries out the copy when one of its nodes is reached over ssh and reports
// it on out; none when neither is. here is the relay's own node, localId
// its ID, sshConfig an ssh_config file or "".
std::optional<RelayResult> CopyWithRemoteNode(Node& here, const std::string& localId,
                                              const RelayEnds& ends, const std::string& sshConfig,
                                              std::ostream& out);

}  // namespace yav::ctl
