// yavctl check: what an administrator wants to see of a node before it
// joins a cluster: its drive map, the file system under each drive (and
// whether it breaks the cluster's file protocols), the relay directory, and
// whether the relay reaches every node of the nodes directory.
#include <sys/stat.h>

#include <filesystem>
#include <iostream>

#include "cluster.h"
#include "cluster/node_address.h"
#include "cluster/remote_copy.h"
#include "commands.h"
#include "platform/cluster_path.h"
#include "platform/mounted_file_system.h"

namespace yav::ctl {

namespace {

int ShowDrives(Invocation& call, Node& node) {
  int problems = 0;
  call.out << "drives of " << node.Drives().Prefix() << ":\n";
  for (const char letter : node.Drives().Letters()) {
    const std::string root = node.Drives().DriveRoot(letter).value_or("");
    const auto mount = MountOf(root);
    call.out << "  " << letter << ": " << root;
    if (!mount) {
      call.out << "  (missing)\n";
      continue;
    }
    call.out << "  on " << mount->type << " " << mount->source << " at " << mount->mountPoint;
    const std::string trouble = ProtocolTrouble(*mount);
    if (!trouble.empty()) {
      call.out << "\n     NOT SUITABLE: " << trouble;
      ++problems;
    }
    call.out << "\n";
  }
  return problems;
}

// One node of the nodes directory: a local prefix that exists, or an ssh
// address the relay reaches.
bool ShowReach(Invocation& call, const std::string& id, const std::string& prefix) {
  call.out << "  " << id << ": " << prefix << "  ";
  if (!IsSshAddress(prefix)) {
    const bool there = std::filesystem::is_directory(prefix + "/dosdevices");
    call.out << (there ? "reachable (this computer)" : "NOT FOUND on this computer") << "\n";
    return there;
  }
  std::string error;
  const auto remote = ParseSshAddress(prefix, error);
  if (!remote) {
    call.out << "BAD ADDRESS: " << error << "\n";
    return false;
  }
  const CopyOutcome probe = ProbeRemoteNode(*remote, call.line.Option("ssh-config"));
  call.out << (probe.done ? "reachable over ssh" : "NOT REACHED: " + probe.problem) << "\n";
  return probe.done;
}

int ShowNodes(Invocation& call, Node& node) {
  const std::string relay = node.Data().Query("C:\\FileLoc", "TAVO_COMM");
  call.out << "relay directory (TAVO_COMM): " << (relay.empty() ? "(not registered)" : relay)
           << "\n";
  const std::string nodes = node.Data().Query("C:\\FileLoc", "ZIZU Cluster Nodes");
  const auto entries = nodes.empty() ? std::nullopt : node.Files().List(nodes);
  if (!entries) {
    call.out << "nodes directory: (none)\n";
    return 0;
  }
  call.out << "nodes in " << nodes << ":\n";
  int problems = 0;
  for (const DirectoryEntry& entry : *entries) {
    if (!entry.isFile) continue;
    const auto prefix = NodePrefix(node, entry.name);
    problems += !ShowReach(call, entry.name, prefix.value_or("(no Prefix)"));
  }
  return problems;
}

// The file system (device) of a cluster path's host directory.
std::optional<dev_t> DeviceOf(Node& node, const std::string& clusterPath) {
  const auto host = node.Drives().ToHost(clusterPath);
  struct stat info {};
  if (!host || stat(host->c_str(), &info) != 0) return std::nullopt;
  return info.st_dev;
}

// The temporary directory and the inboxes: taking an inbox's messages moves
// it into the temporary directory, a rename only within one file system.
int ShowInboxes(Invocation& call, Node& node) {
  const std::string temporary = node.Data().DatabankTempDirectory();
  const auto temporaryDevice = DeviceOf(node, temporary);
  call.out << "temporary directory: " << temporary << (temporaryDevice ? "" : "  (missing)")
           << "\n";
  int problems = 0;
  for (const char* service : {"CD support", "OPEN", "FTP", "WRITE"}) {
    const std::string inbox = node.Data().Query("C:\\FileLoc", std::string(service) + " interface");
    if (inbox.empty()) continue;
    call.out << "  " << service << " inbox: " << inbox;
    const auto device = DeviceOf(node, DirectoryOf(inbox));
    if (temporaryDevice && device && *device != *temporaryDevice) {
      call.out << "\n     NOT ON THE TEMPORARY DIRECTORY'S FILE SYSTEM: taking its messages "
                  "copies and deletes it, which loses what a sender appends meanwhile";
      ++problems;
    }
    call.out << "\n";
  }
  return problems;
}

}  // namespace

int RunCheck(Invocation& call) {
  if (!call.line.positional.empty()) return UsageError(call, "usage: check [--ssh-config FILE]");
  Node node(call.node);
  StartNode(node);
  const int problems = ShowDrives(call, node) + ShowInboxes(call, node) + ShowNodes(call, node);
  call.out << (problems ? std::to_string(problems) + " problem(s) found" : "no problem found")
           << "\n";
  return problems ? 1 : 0;
}

}  // namespace yav::ctl
