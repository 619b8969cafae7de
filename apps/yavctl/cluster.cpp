/*
 * Finds where another node of the cluster lives and how a message reaches it, reading that node's
 * file in the nodes directory through the root databank of the node via. OpenNode starts a node on
 * this computer and accepts it only if its own Local ID matches, and WhyNotHere explains a refusal
 * through the same checks in the same order. FindInbox uses a local node's root databank and
 * otherwise falls back to an inbox named on the shared drive, which DeliverToNode then appends to.
 */
#include "cluster.h"

#include <filesystem>
#include <ostream>

#include "cluster/node_address.h"
#include "cluster/node_directory.h"
#include "commands.h"
#include "common/text.h"
#include "platform/cluster_path.h"

namespace yav::ctl {

namespace {

std::string NodesDirectory(Node& via) {
  return via.Data().Query(kRootDatabank, "ZIZU Cluster Nodes");
}

// A path on the shared drive that stays beneath it.
bool IsSharedPath(const std::string& path) {
  // Splits on both slash kinds and rejects any component that is exactly "..": "S:\Inbox\..\x"
  // fails, while "S:\a..b" passes.
  if (DriveLetterOf(path) != 'S' || HasControlCharacter(path)) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find_first_of("\\/", start);
    if (path.substr(start, end - start) == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool HoldsNode(const std::string& prefix) {
  std::error_code error;
  // A prefix holds a node when it has a dosdevices directory; a stat error counts as no.
  return std::filesystem::is_directory(prefix + "/dosdevices", error);
}

}  // namespace

std::optional<std::string> NodePrefix(Node& via, const std::string& id) {
  return NodeFilePrefix(via.Data(), id);
}

std::unique_ptr<Node> OpenNode(Node& via, const std::string& id) {
  const auto prefix = NodePrefix(via, id);
  // A node on another computer has no modules here.
  if (!prefix || IsSshAddress(*prefix) || !HoldsNode(*prefix)) return nullptr;
  auto node = std::make_unique<Node>(NodeOptions{*prefix, kRunPath, ""});
  StartNode(*node);
  // A node file in init's local form, read on another computer, names the
  // prefix of whatever node lives there: never take that one for id.
  if (!EqualsIgnoreCase(Trim(node->Status().GetLocalID()), Trim(id))) return nullptr;
  return node;
}

std::string WhyNotHere(Node& via, const std::string& id) {
  if (!IsNodeId(id)) return "\"" + Printable(id) + "\" cannot be a node's ID";
  const std::string nodes = NodesDirectory(via);
  if (nodes.empty()) return "this node knows no nodes directory (\"ZIZU Cluster Nodes\")";
  const std::string file = nodes + "\\" + Trim(id);
  const auto prefix = NodePrefix(via, id);
  if (!prefix) return file + " names no Prefix: " + Trim(id) + " is not in the cluster";
  if (IsSshAddress(*prefix)) return Trim(id) + " is on another computer (" + *prefix + ")";
  if (!HoldsNode(*prefix)) {
    return file + " names the prefix " + *prefix + ", which is not on this computer";
  }
  Node other(NodeOptions{*prefix, kRunPath, ""});
  StartNode(other);
  const std::string found = other.Status().GetLocalID();
  // An empty answer means the prefix does hold id, so OpenNode would succeed for it.
  if (EqualsIgnoreCase(Trim(found), Trim(id))) return "";
  return file + " names the prefix " + *prefix + ", which holds node " +
         (found.empty() ? "(no Local ID)" : found) +
         " on this computer: on a cluster of several computers write " + Trim(id) +
         "'s ssh address there";
}

NodeInbox FindInbox(Node& via, const std::string& id, const std::string& service) {
  NodeInbox inbox;
  const std::string key = service + " interface";
  inbox.node = OpenNode(via, id);
  if (inbox.node) {
    inbox.path = inbox.node->Data().Query(kRootDatabank, key);
    if (inbox.path.empty()) inbox.problem = Trim(id) + " has no inbox for " + service;
    return inbox;
  }
  const std::string why = WhyNotHere(via, id);
  // When the ID, the nodes directory or the Prefix entry is itself missing, no node file can name
  // an inbox, so the reason stands alone.
  if (!IsNodeId(id) || NodesDirectory(via).empty() || !NodePrefix(via, id)) {
    inbox.problem = why;
    return inbox;
  }
  const std::string file = NodesDirectory(via) + "\\" + Trim(id);
  const std::string shared = via.Data().Query(file, key);
  if (shared.empty()) {
    inbox.problem = why + ", and " + file + " names no \"" + key +
                    "\" on the shared drive (run yavctl init --share on that node)";
  } else if (!IsSharedPath(shared)) {
    inbox.problem = why + ", and its inbox " + Printable(shared) + " in " + file +
                    " is not a path on the shared drive S:";
  } else if (!via.Drives().ToHost(shared)) {
    inbox.problem = why + ", and this node has no shared drive S: to reach its inbox " + shared;
  } else {
    inbox.path = shared;
  }
  return inbox;
}

std::string DeliverToNode(Node& via, const std::string& id, const std::string& service,
                          const std::string& entry) {
  const NodeInbox inbox = FindInbox(via, id, service);
  if (inbox.path.empty()) return inbox.problem;
  // inbox.node keeps the opened node alive until the write is done; without one the message is
  // written through via.
  Node& writer = inbox.node ? *inbox.node : via;
  if (writer.Interfaces().WriteEntry(inbox.path, entry)) return "";
  return "could not append to " + inbox.path;
}

void Report(std::ostream& out, const std::string& line) {
  // std::endl flushes, so each line shows at once.
  out << line << std::endl;
}

}  // namespace yav::ctl
