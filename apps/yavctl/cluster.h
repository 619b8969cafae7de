// Reaching the other nodes of a cluster: every node has a file in the shared
// nodes directory, named after its "Local ID", holding in "Prefix" the host
// directory of its prefix (a node on this computer) or its ssh address (a
// node on another computer), and in "<service> interface" each of its
// inboxes that lies on the shared drive S:.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cluster/node_directory.h"
#include "node.h"

namespace yav::ctl {

constexpr const char* kSharedDrive = "s:";
constexpr const char* kRunPath = "C:\\YAV";

// The prefix of node id, from the nodes directory that via knows.
std::optional<std::string> NodePrefix(Node& via, const std::string& id);

// The node id as its own modules see it: a node on this computer whose
// STATUS says it is id; null otherwise.
std::unique_ptr<Node> OpenNode(Node& via, const std::string& id);

// Why OpenNode finds no node id on this computer: the prefix is an ssh
// address, missing here, or holds another node.
std::string WhyNotHere(Node& via, const std::string& id);

// Where a message for a service of a node goes.
struct NodeInbox {
  std::unique_ptr<Node> node;  // the node when it is on this computer
  std::string path;            // the inbox; "" when the message cannot go
  std::string problem;         // why it cannot
};

// The inbox of service on node id: through the node's own root databank
// when the node is on this computer, else the inbox on the shared drive
// that its file in the nodes directory names.
NodeInbox FindInbox(Node& via, const std::string& id, const std::string& service);

// Appends entry to service's inbox on node id; "" when it was written,
// else why it was not (nothing of it is then kept there).
std::string DeliverToNode(Node& via, const std::string& id, const std::string& service,
                          const std::string& entry);

// Prints a line at once, as the stand-ins report what they do.
void Report(std::ostream& out, const std::string& line);

}  // namespace yav::ctl
