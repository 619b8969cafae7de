#include "cluster/node_directory.h"

#include <algorithm>

#include "common/text.h"

namespace yav {

bool IsNodeId(std::string_view id) {
  if (id.empty() || id == "." || id.find("..") != std::string_view::npos) return false;
  return std::none_of(id.begin(), id.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '\\' || c == '/' || byte < 0x20 || byte == 0x7F;
  });
}

std::optional<std::string> NodeFilePrefix(Databank& data, std::string_view id) {
  const std::string name = Trim(id);
  if (!IsNodeId(name)) return std::nullopt;
  const std::string nodes = data.Query("C:\\FileLoc", "ZIZU Cluster Nodes");
  if (nodes.empty()) return std::nullopt;
  const std::string prefix = data.Query(nodes + "\\" + name, "Prefix");
  if (prefix.empty()) return std::nullopt;
  return prefix;
}

}  // namespace yav
