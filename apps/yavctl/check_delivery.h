// yavctl check's look at what makes a node deliver: its services switched
// on, where its agent puts incoming files, its inboxes where other
// computers reach them, a shared drive with working record locks and no
// client caches, and an ssh key that can do nothing but the relay's copies.
#pragma once

#include <string>

#include "commands.h"
#include "cluster/node_address.h"

namespace yav::ctl {

// Each function prints its findings and returns the number of problems.
int ShowServices(Invocation& call, Node& node);
int ShowSharedDrive(Invocation& call, Node& node);

// Whether node's key runs any command on the far side; "" when it does not
// (or ssh did not get in: the reach check says so).
std::string UnrestrictedKey(const RemoteNode& node, const std::string& sshConfig);

}  // namespace yav::ctl
