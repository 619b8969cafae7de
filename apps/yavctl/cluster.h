// Reaching the other nodes of a cluster on this machine: every node has a
// file in the shared nodes directory, named after its "Local ID", holding
// the host directory of its prefix.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "node.h"

namespace yav::ctl {

constexpr const char* kSharedDrive = "s:";
constexpr const char* kRunPath = "C:\\YAV";

// The prefix of node id, from the nodes directory that via knows.
std::optional<std::string> NodePrefix(Node& via, const std::string& id);

// The node id as its own modules see it; null when it is not known.
std::unique_ptr<Node> OpenNode(Node& via, const std::string& id);

// Prints a line at once, as the stand-ins report what they do.
void Report(std::ostream& out, const std::string& line);

}  // namespace yav::ctl
