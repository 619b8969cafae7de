// Helpers every yavctl command shares.
#include "commands.h"

#include <iostream>

namespace yav::ctl {

// Only the status differs from Failure: kUsageError (2) marks a wrong command line, not a failed
// action.
int UsageError(Invocation& call, const std::string& message) {
  call.err << "yavctl: " << message << "\n";
  return kUsageError;
}

bool NeedArguments(Invocation& call, std::size_t count, const std::string& form, int& status) {
  // Too many arguments fail just like too few: "query DB" has one positional where two are needed,
  // so status becomes 2 after "usage: query DB KEY" is printed.
  if (call.line.positional.size() == count) return true;
  status = UsageError(call, "usage: " + form);
  return false;
}

std::string WithLineEnds(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bounds check keeps a trailing lone backslash as it is; otherwise the backslash and the
    // following 'n' become CR LF, and ++i skips the 'n'.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      result += "\r\n";
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

std::string WithCrLf(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only an LF with no CR right before it gains one, so "a\nb" becomes "a\r\nb" while "a\r\nb"
    // stays unchanged.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
    result += text[i];
  }
  return result;
}

void StartNode(Node& node) {
  node.Data().InitDatabankAccess();
  node.Interfaces().InitInterfaceFileAccess();
}

}  // namespace yav::ctl

namespace yav::ctl {

int Failure(Invocation& call, const std::string& message) {
  call.err << "yavctl: " << message << "\n";
  return kFailed;
}

bool HaveNode(Invocation& call, Node& node, int& status) {
  // A directory at the root databank's path does not count as a node.
  const auto root = node.Files().Stat(kRootDatabank);
  if (root && root->isFile) return true;
  status = Failure(call, "no node at " + node.Drives().Prefix() + ": run yavctl init");
  return false;
}

}  // namespace yav::ctl
