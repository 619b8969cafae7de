// The nodes directory: one databank per node, named after its Local ID,
// whose "Prefix" says how to reach the node. A node ID becomes a file name
// there, so only a plain name is taken as one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "databank/databank.h"

namespace yav {

// Whether id can name a node: not empty, not ".", no "\", "/" or "..",
// no control character.
bool IsNodeId(std::string_view id);

// The "Prefix" of node id from the nodes directory that data's node knows
// ("ZIZU Cluster Nodes" in C:\FileLoc); none for an unknown node or an ID
// that could name another file.
std::optional<std::string> NodeFilePrefix(Databank& data, std::string_view id);

}  // namespace yav
