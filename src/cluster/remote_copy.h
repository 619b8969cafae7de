// Copies one file to or from a node on another computer with rsync over
// ssh: key-based only (BatchMode, no prompt), the argument vector built
// here and handed to rsync without a shell, remote paths protected from the
// remote shell (--protect-args), the destination written under a temporary
// name and renamed into place (rsync's default).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cluster/node_address.h"

namespace yav {

enum class CopyDirection { kToRemote, kFromRemote };

struct RemoteCopy {
  CopyDirection direction;
  RemoteNode node;
  std::string remotePath;  // cluster form on the remote node ("D:\In\a.txt")
  std::string localPath;   // host path on this computer
  std::string sshConfig;   // an ssh_config file for ssh -F; empty for ssh's own
  bool progress = false;   // let rsync print a progress line
};

// The host path on the remote node of a cluster path with a drive letter,
// through the node's drive map (prefix/dosdevices/x:); none without one,
// or when a ".." would climb out of the drive.
std::optional<std::string> RemoteHostPath(const RemoteNode& node, const std::string& clusterPath);

// The rsync command line of a copy; none when the remote path has no drive
// letter or the ssh config path cannot be passed safely.
std::optional<std::vector<std::string>> RsyncArguments(const RemoteCopy& copy);

struct CopyOutcome {
  bool done = false;
  bool retry = false;   // the transport failed: worth trying again later
  std::string problem;  // what went wrong, for the report
};

// Runs rsync to its end; its output goes to the relay's own.
CopyOutcome RunRemoteCopy(const RemoteCopy& copy);

// Files from this size on get a progress line.
constexpr std::uintmax_t kProgressBytes = 1 << 20;

}  // namespace yav

namespace yav {

// Whether the relay reaches node's prefix over ssh (a listing of its
// drive map, key-based as the copies are).
CopyOutcome ProbeRemoteNode(const RemoteNode& node, const std::string& sshConfig);

}  // namespace yav
