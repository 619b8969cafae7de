#include "remote_relay.h"

#include <sys/stat.h>

#include "cluster.h"
#include "cluster/beneath.h"
#include "cluster/node_directory.h"
#include "cluster/remote_copy.h"
#include "common/text.h"

namespace yav::ctl {

namespace {

// The own ID is compared ignoring case, so "ab" and "AB" both name this node; an empty ID means
// the requesting node.
bool IsHere(const std::string& id, const std::string& localId) {
  return id.empty() || EqualsIgnoreCase(id, localId) || id == "0.0.0.0";
}

// The ssh address of node id; "" when it is this computer or a local node.
std::string SshAddressOf(Node& here, const std::string& localId, const std::string& id) {
  if (IsHere(id, localId)) return "";
  const auto prefix = NodePrefix(here, id);
  return prefix && IsSshAddress(*prefix) ? *prefix : "";
}

// Gives true only when fstat succeeds and the size reaches kProgressBytes; a failing fstat counts
// as small.
bool IsLarge(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && static_cast<std::uintmax_t>(status.st_size) >= kProgressBytes;
}

}  // namespace

std::optional<DriveMap> RelayNodeDrives(Node& here, const std::string& localId,
                                        const std::string& id, std::string& why) {
  if (IsHere(id, localId)) return here.Drives();
  // The trimmed ID must pass IsNodeId before it is looked up, because a malformed ID could name
  // another file.
  if (!IsNodeId(Trim(id))) {
    why = "\"" + id + "\" is not a node ID";
    return std::nullopt;
  }
  const auto prefix = NodePrefix(here, id);
  if (!prefix) {
    why = "node " + id + " is not in the nodes directory";
    return std::nullopt;
  }
  // A node reached over ssh has no drive map here; CopyWithRemoteNode carries such copies instead.
  if (IsSshAddress(*prefix)) {
    why = "node " + id + " is on another computer";
    return std::nullopt;
  }
  if (const std::string problem = LocalPrefixProblem(*prefix, here.Drives()); !problem.empty()) {
    why = "node " + id + ": " + problem;
    return std::nullopt;
  }
  return DriveMap(*prefix);
}

std::optional<RelayResult> CopyWithRemoteNode(Node& here, const std::string& localId,
                                              const RelayEnds& ends, const std::string& sshConfig,
                                              std::ostream& out) {
  const std::string fromSsh = SshAddressOf(here, localId, ends.fromNode);
  const std::string toSsh = SshAddressOf(here, localId, ends.toNode);
  // None tells Relay::Carry that both ends are on this computer, so it copies through drive maps
  // itself.
  if (fromSsh.empty() && toSsh.empty()) return std::nullopt;
  const std::string what = (ends.fromNode.empty() ? localId : ends.fromNode) + ":" + ends.fromPath +
                           " to " + (ends.toNode.empty() ? localId : ends.toNode) + ":" +
                           ends.toPath;
  const auto fail = [&](const std::string& why, RelayResult result) {
    Report(out, "relay " + localId + ": could not copy " + what + ": " + why +
                    (result == RelayResult::kRetryLater ? " (request kept for a retry)" : ""));
    return result;
  };
  // Only one remote end is handled per copy, so a remote-to-remote request is set aside as failed
  // rather than retried.
  if (!fromSsh.empty() && !toSsh.empty()) {
    return fail("both nodes are on other computers", RelayResult::kFailed);
  }
  // An upload has the remote end as its destination and the local end as its source; otherwise it
  // is a download into a local folder.
  const bool upload = !toSsh.empty();
  std::string error;
  const auto remote = ParseSshAddress(upload ? toSsh : fromSsh, error);
  if (!remote)
    return fail("node address " + (upload ? toSsh : fromSsh) + ": " + error, RelayResult::kFailed);
  const auto drives = RelayNodeDrives(here, localId, upload ? ends.fromNode : ends.toNode, error);
  if (!drives) return fail(error, RelayResult::kFailed);
  RemoteCopy copy{upload ? CopyDirection::kToRemote : CopyDirection::kFromRemote,
                  *remote,
                  Trim(upload ? ends.toNode : ends.fromNode),
                  upload ? ends.toPath : ends.fromPath,
                  -1,
                  "",
                  sshConfig,
                  true};
  // The local end is opened beneath its drive before anything is sent.
  OpenedSource source;
  // Both are declared outside the branches so the descriptors taken with get() stay open until
  // RunRemoteCopy returns.
  OpenedDestination destination;
  if (upload) {
    source = OpenSourceBeneath(*drives, ends.fromPath);
    if (!source.problem.empty()) return fail("the source: " + source.problem, RelayResult::kFailed);
    copy.localDescriptor = source.file.get();
    // Progress is turned on here only for an upload whose source reaches kProgressBytes.
    copy.progress = IsLarge(copy.localDescriptor);
  } else {
    destination = OpenDestinationBeneath(*drives, ends.toPath);
    if (!destination.problem.empty()) {
      return fail("the destination: " + destination.problem, RelayResult::kFailed);
    }
    // The size of a download is known only at the far end.
    copy.localDescriptor = destination.folder.get();
    // A download gets the local folder's descriptor plus the name to create in it, not an open
    // file.
    copy.localName = destination.name;
  }
  const CopyOutcome outcome = RunRemoteCopy(copy);
  if (!outcome.done) {
    // Only a failure the copy marks for retry becomes kRetryLater, which keeps the request file
    // for a later attempt; any other failure sets it aside.
    return fail(outcome.problem, outcome.retry ? RelayResult::kRetryLater : RelayResult::kFailed);
  }
  Report(out, "relay " + localId + ": copied " + what + " over ssh");
  return RelayResult::kDone;
}

}  // namespace yav::ctl
