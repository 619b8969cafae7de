// How a node is reached, from the "Prefix" of its file in the nodes
// directory: a host directory on this machine, or
// "ssh://[user@]host[:port]/prefix" for a node on another computer.
#pragma once

#include <optional>
#include <string>

namespace yav {

struct RemoteNode {
  std::string user;  // empty: ssh's default
  std::string host;
  std::string port;    // empty: ssh's default
  std::string prefix;  // absolute host directory on that computer

  // "[user@]host" as ssh and rsync take it.
  std::string Destination() const { return user.empty() ? host : user + "@" + host; }
};

// True for a prefix written as an ssh address.
bool IsSshAddress(const std::string& prefix);

// The parts of an ssh address; none when it is malformed or could be taken
// for an option (a user or host beginning with "-", characters outside
// letters, digits, ".", "_" and "-", a port outside 1-65535, a relative
// prefix). error says why.
std::optional<RemoteNode> ParseSshAddress(const std::string& address, std::string& error);

}  // namespace yav
