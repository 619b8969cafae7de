// yavctl check: what an administrator wants to see of a node before it
// joins a cluster: its drive map, the file system under each drive (and
// whether it breaks the cluster's file protocols), the relay directory, and
// whether the relay reaches every node of the nodes directory.
#include <filesystem>
#include <iostream>

#include "cluster.h"
#include "commands.h"
#include "node_address.h"
#include "platform/mounted_file_system.h"
#include "remote_copy.h"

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

}  // namespace

int RunCheck(Invocation& call) {
  if (!call.line.positional.empty()) return UsageError(call, "usage: check [--ssh-config FILE]");
  Node node(call.node);
  StartNode(node);
  const int problems = ShowDrives(call, node) + ShowNodes(call, node);
  call.out << (problems ? std::to_string(problems) + " problem(s) found" : "no problem found")
           << "\n";
  return problems ? 1 : 0;
}

}  // namespace yav::ctl
