#include "cluster/node_address.h"

#include <algorithm>
#include <cctype>

namespace yav {

namespace {

constexpr const char* kScheme = "ssh://";

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

// A user or host name that ssh cannot mistake for an option.
bool IsPlainName(const std::string& name) {
  // An empty name and a name with a leading "-" are refused, so ssh cannot read the name as an
  // option.
  return !name.empty() && name[0] != '-' && std::all_of(name.begin(), name.end(), IsNameCharacter);
}

bool IsPort(const std::string& port) {
  // At most five digits, so stoi cannot overflow. "0" and "65536" are then refused by the range
  // check.
  if (port.empty() || port.size() > 5) return false;
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const int number = std::stoi(port);
  return number >= 1 && number <= 65535;
}

}  // namespace

bool IsSshAddress(const std::string& prefix) {
  return prefix.rfind(kScheme, 0) == 0;
}

std::optional<RemoteNode> ParseSshAddress(const std::string& address, std::string& error) {
  if (!IsSshAddress(address)) {
    error = "not an ssh:// address";
    return std::nullopt;
  }
  const std::string rest = address.substr(std::string(kScheme).size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos || slash + 1 >= rest.size()) {
    error = "no prefix directory after the host";
    return std::nullopt;
  }
  RemoteNode node;
  node.prefix = rest.substr(slash);
  std::string authority = rest.substr(0, slash);
  // A second "@" stays in the authority and then fails the host check, because "@" is not a name
  // character.
  if (const std::size_t at = authority.find('@'); at != std::string::npos) {
    node.user = authority.substr(0, at);
    authority.erase(0, at + 1);
    if (!IsPlainName(node.user)) {
      error = "bad user name";
      return std::nullopt;
    }
  }
  if (const std::size_t colon = authority.find(':'); colon != std::string::npos) {
    node.port = authority.substr(colon + 1);
    authority.erase(colon);
    if (!IsPort(node.port)) {
      error = "bad port";
      return std::nullopt;
    }
  }
  node.host = authority;
  if (!IsPlainName(node.host)) {
    error = "bad host name";
    return std::nullopt;
  }
  return node;
}

}  // namespace yav
