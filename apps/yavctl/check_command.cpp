// yavctl check: what an administrator wants to see of a node before it
// joins a cluster: its drive map, the file system under each drive (and
// whether it breaks the cluster's file protocols), the services and where
// incoming files go, the relay directory, and whether the console and the
// relay reach every node of the nodes directory as that very node. Every
// set-up that cannot deliver or can lose data is a problem, with what to do.
#include <sys/stat.h>

#include <filesystem>
#include <iostream>

#include "check_delivery.h"
#include "cluster.h"
#include "cluster/node_address.h"
#include "cluster/remote_copy.h"
#include "commands.h"
#include "common/text.h"
#include "platform/cluster_path.h"
#include "platform/mounted_file_system.h"
#include "sharing/temp_name.h"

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

// Whether the console reaches node id's inboxes from another computer: its
// node file names them on the shared drive.
bool ShowSharedInboxes(Invocation& call, Node& node, const std::string& id) {
  for (const char* service : {"OPEN", "FTP", "WRITE"}) {
    const NodeInbox inbox = FindInbox(node, id, service);
    if (!inbox.path.empty()) continue;
    call.out << "     MESSAGES CANNOT REACH IT: " << inbox.problem << "\n";
    return false;
  }
  return true;
}

// One node of the nodes directory: a local prefix that holds that very
// node, or an ssh address the relay reaches with a key restricted to it;
// and inboxes the console reaches.
bool ShowReach(Invocation& call, Node& node, const std::string& id) {
  const std::string prefix = NodePrefix(node, id).value_or("(no Prefix)");
  call.out << "  " << Printable(id) << ": " << prefix << "  ";
  // This node itself, as the other computers reach it: its own inboxes are
  // checked above, and its own host key is no one's to check here.
  if (IsSshAddress(prefix) && EqualsIgnoreCase(Trim(id), Trim(node.Status().GetLocalID()))) {
    call.out << "this node\n";
    return true;
  }
  if (!IsSshAddress(prefix)) {
    const std::string why = WhyNotHere(node, id);
    if (why.empty()) {
      call.out << "reachable (this computer)\n";
      return true;
    }
    call.out << "NOT REACHED: " << why << "\n";
    ShowSharedInboxes(call, node, id);
    return false;
  }
  std::string error;
  const auto remote = ParseSshAddress(prefix, error);
  if (!remote) {
    call.out << "BAD ADDRESS: " << error << "\n";
    return false;
  }
  const std::string config = call.line.Option("ssh-config");
  const CopyOutcome probe = ProbeRemoteNode(*remote, config);
  call.out << (probe.done ? "reachable over ssh" : "NOT REACHED: " + probe.problem) << "\n";
  bool fine = probe.done;
  if (probe.done) {
    if (const std::string loose = UnrestrictedKey(*remote, config); !loose.empty()) {
      call.out << "     KEY NOT RESTRICTED: " << loose << "\n";
      fine = false;
    }
  }
  return ShowSharedInboxes(call, node, id) && fine;
}

int ShowNodes(Invocation& call, Node& node) {
  const std::string relay = node.Data().Query(kRootDatabank, "TAVO_COMM");
  call.out << "relay directory (TAVO_COMM): " << (relay.empty() ? "(not registered)" : relay)
           << "\n";
  const std::string nodes = node.Data().Query(kRootDatabank, "ZIZU Cluster Nodes");
  const auto entries = nodes.empty() ? std::nullopt : node.Files().List(nodes);
  if (!entries) {
    call.out << "nodes directory: (none)\n";
    return 0;
  }
  call.out << "nodes in " << nodes << ":\n";
  int problems = 0;
  for (const DirectoryEntry& entry : *entries) {
    // The databank engine's swap and kept files are no nodes.
    if (entry.isFile && !IsScratchFileName(entry.name)) {
      problems += !ShowReach(call, node, entry.name);
    }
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
    const std::string inbox = node.Data().Query(kRootDatabank, std::string(service) + " interface");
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
  const int problems = ShowDrives(call, node) + ShowSharedDrive(call, node) +
                       ShowInboxes(call, node) + ShowServices(call, node) + ShowNodes(call, node);
  call.out << (problems ? std::to_string(problems) + " problem(s) found" : "no problem found")
           << "\n";
  return problems ? 1 : 0;
}

}  // namespace yav::ctl
