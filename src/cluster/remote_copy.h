// Copies one file to or from a node on another computer with rsync over
// ssh: key-based only (BatchMode, no prompt), every argument vector built
// here and handed over without a shell. The far end is our own forced
// command (relay_serve.h): the remote path travels as hexadecimal and is
// resolved there, beneath that node's drives; the local end is a
// descriptor opened beneath this node's drives, named to rsync as
// "/proc/self/fd/N". Before rsync starts, the far end is asked whether the
// copy may happen there, so a refusal comes back with its reason. The
// destination is written under a temporary name and renamed into place
// (rsync's default).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cluster/node_address.h"

namespace yav {

enum class CopyDirection { kToRemote, kFromRemote };

struct RemoteCopy {
  CopyDirection direction;
  RemoteNode node;
  std::string nodeId;        // the ID the far end must answer with
  std::string remotePath;    // cluster form on the remote node ("D:\In\a.txt")
  int localDescriptor = -1;  // to remote: the open source; from remote: the destination's folder
  std::string localName;     // from remote: the destination's name in that folder
  std::string sshConfig;     // an ssh_config file for ssh -F; empty for ssh's own
  bool progress = false;     // let rsync print a progress line
};

// The ssh command line that runs one relay command (relay_wire.h) at the
// far end; none when the ssh config path cannot be passed safely.
std::vector<std::string> SshArguments(const RemoteNode& node, const std::string& sshConfig,
                                      const std::string& remoteCommand);

// The rsync command line of a copy; none when the ssh config path cannot
// be passed safely.
std::optional<std::vector<std::string>> RsyncArguments(const RemoteCopy& copy);

struct CopyOutcome {
  bool done = false;
  bool retry = false;   // worth trying again later (transport, far end not set up)
  std::string problem;  // what went wrong, for the report
};

// Asks the far end, then runs rsync to its end; rsync's output goes to the
// relay's own.
CopyOutcome RunRemoteCopy(const RemoteCopy& copy);

// Files from this size on get a progress line.
constexpr std::uintmax_t kProgressBytes = 1 << 20;

// Whether the relay reaches node over ssh and the far end answers as the
// relay's forced command; the node's ID it gave goes to answeredId.
CopyOutcome ProbeRemoteNode(const RemoteNode& node, const std::string& sshConfig,
                            std::string* answeredId = nullptr);

}  // namespace yav
