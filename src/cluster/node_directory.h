// The nodes directory: one databank per node, named after its Local ID,
// whose "Prefix" says how to reach the node. A node ID becomes a file name
// there, so only a plain name is taken as one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "databank/databank.h"
#include "platform/drive_map.h"

namespace yav {

// Whether id can name a node: not empty, not ".", no "\", "/" or "..",
// no control character, and no "[" or "]", which would move the console
// form's delimiters ("SENDTO [X] Service:text"). Blanks around it are not
// part of it.
bool IsNodeId(std::string_view id);

// The "Prefix" of node id from the nodes directory that data's node knows
// ("ZIZU Cluster Nodes" in C:\FileLoc); none for an unknown node or an ID
// that could name another file.
std::optional<std::string> NodeFilePrefix(Databank& data, std::string_view id);

// Why prefix, read from a node file, is not the prefix of a node on this
// computer that the relay of the node with drives viaDrives may write
// through; "" when it is. Anyone who can post a request can write files on
// that node's drives (the shared drive S: among them), so a prefix there is
// one a requester could have made, and a node has a drive map
// (dosdevices/, a real folder) whose C: holds its root databank FileLoc. A
// drive mapped to the host's "/" on purpose is not counted: it holds every
// prefix.
std::string LocalPrefixProblem(const std::string& prefix, const DriveMap& viaDrives);

}  // namespace yav
