#include "remote_relay.h"

#include <filesystem>
#include <memory>

#include "cluster.h"
#include "cluster/remote_copy.h"
#include "common/text.h"

namespace yav::ctl {

namespace {

bool IsHere(const std::string& id, const std::string& localId) {
  return id.empty() || EqualsIgnoreCase(id, localId) || id == "0.0.0.0";
}

// The ssh address of node id; "" when it is this computer or a local node.
std::string SshAddressOf(Node& here, const std::string& localId, const std::string& id) {
  if (IsHere(id, localId)) return "";
  const auto prefix = NodePrefix(here, id);
  return prefix && IsSshAddress(*prefix) ? *prefix : "";
}

// The host path of a cluster path on a node of this computer.
std::optional<std::string> LocalHostPath(Node& here, const std::string& localId,
                                         const std::string& id, const std::string& path) {
  std::unique_ptr<Node> other;
  Node* node = &here;
  if (!IsHere(id, localId)) {
    other = OpenNode(here, id);
    node = other.get();
  }
  if (!node) return std::nullopt;
  const auto host = node->Drives().ToHost(path);
  if (!host) return std::nullopt;
  std::error_code error;
  return std::filesystem::absolute(*host, error).string();
}

bool IsLarge(const std::string& hostPath) {
  std::error_code error;
  const auto size = std::filesystem::file_size(hostPath, error);
  return !error && size >= kProgressBytes;
}

}  // namespace

std::optional<RelayResult> CopyWithRemoteNode(Node& here, const std::string& localId,
                                              const RelayEnds& ends, const std::string& sshConfig,
                                              std::ostream& out) {
  const std::string fromSsh = SshAddressOf(here, localId, ends.fromNode);
  const std::string toSsh = SshAddressOf(here, localId, ends.toNode);
  if (fromSsh.empty() && toSsh.empty()) return std::nullopt;
  const std::string what = (ends.fromNode.empty() ? localId : ends.fromNode) + ":" + ends.fromPath +
                           " to " + (ends.toNode.empty() ? localId : ends.toNode) + ":" +
                           ends.toPath;
  const auto fail = [&](const std::string& why, RelayResult result) {
    Report(out, "relay " + localId + ": could not copy " + what + ": " + why +
                    (result == RelayResult::kRetryLater ? " (request kept for a retry)" : ""));
    return result;
  };
  if (!fromSsh.empty() && !toSsh.empty()) {
    return fail("both nodes are on other computers", RelayResult::kFailed);
  }
  const bool upload = !toSsh.empty();
  std::string error;
  const auto remote = ParseSshAddress(upload ? toSsh : fromSsh, error);
  if (!remote)
    return fail("node address " + (upload ? toSsh : fromSsh) + ": " + error, RelayResult::kFailed);
  const auto local = upload ? LocalHostPath(here, localId, ends.fromNode, ends.fromPath)
                            : LocalHostPath(here, localId, ends.toNode, ends.toPath);
  if (!local) return fail("the local path is not on a mapped drive", RelayResult::kFailed);
  RemoteCopy copy{upload ? CopyDirection::kToRemote : CopyDirection::kFromRemote, *remote,
                  upload ? ends.toPath : ends.fromPath, *local, sshConfig,
                  // The size of a download is known only at the far end.
                  !upload || IsLarge(*local)};
  const CopyOutcome outcome = RunRemoteCopy(copy);
  if (!outcome.done) {
    return fail(outcome.problem, outcome.retry ? RelayResult::kRetryLater : RelayResult::kFailed);
  }
  Report(out, "relay " + localId + ": copied " + what + " over ssh");
  return RelayResult::kDone;
}

}  // namespace yav::ctl
