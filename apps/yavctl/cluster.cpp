#include "cluster.h"

#include <ostream>

#include "cluster/node_address.h"
#include "cluster/node_directory.h"
#include "commands.h"
#include "common/text.h"

namespace yav::ctl {

std::optional<std::string> NodePrefix(Node& via, const std::string& id) {
  return NodeFilePrefix(via.Data(), id);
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
