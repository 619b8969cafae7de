#include "cluster.h"

#include <ostream>

#include "commands.h"
#include "common/text.h"
#include "node_address.h"

namespace yav::ctl {

std::optional<std::string> NodePrefix(Node& via, const std::string& id) {
  const std::string nodes = via.Data().Query("C:\\FileLoc", "ZIZU Cluster Nodes");
  if (nodes.empty() || TrimView(id).empty()) return std::nullopt;
  const std::string prefix = via.Data().Query(nodes + "\\" + Trim(id), "Prefix");
  if (prefix.empty()) return std::nullopt;
  return prefix;
}

std::unique_ptr<Node> OpenNode(Node& via, const std::string& id) {
  const auto prefix = NodePrefix(via, id);
  // A node on another computer has no modules here.
  if (!prefix || IsSshAddress(*prefix)) return nullptr;
  auto node = std::make_unique<Node>(NodeOptions{*prefix, kRunPath, ""});
  StartNode(*node);
  return node;
}

void Report(std::ostream& out, const std::string& line) {
  out << line << std::endl;
}

}  // namespace yav::ctl
