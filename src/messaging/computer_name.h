// The name of a computer (a node's "Local ID") as the console's message
// forms carry it: "SET SOURCE = <name>" ends at its line break, and
// "SENDTO [<name>] " at the first "] ".
#pragma once

#include <string_view>

namespace yav {

// Whether name can travel in those forms without moving their delimiters:
// no control character (a line break would add a header or a message of
// its own), no "[" or "]" (a "] " would end the target early and reroute
// the message to a service named inside the name).
bool IsComputerName(std::string_view name);

}  // namespace yav
