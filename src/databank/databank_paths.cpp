/*
 * Resolves a databank name to a file path, putting the run directory before relative names, and
 * finds the first unused numbered file name in a directory.
 */
#include <string>

#include "common/text.h"
#include "databank/databank.h"

namespace yav {

std::string Databank::ResolveDatabankPath(std::string_view rawName) {
  const std::string_view name = TrimView(rawName);
  if (memo_ && memo_->name == name) return memo_->path;
  std::string path(name);
  if (!runPath_.empty() && name.find(':') == std::string_view::npos) {
    path = runPath_ + "\\" + path;
  }
  // An empty path, or one ending in a backslash (a directory), resolves to "".
  if (path.empty() || path.back() == '\\') path.clear();
  memo_ = PathMemo{std::string(name), path};
  return path;
}

std::string Databank::NextFreeName(std::string& directory) {
  TrimInPlace(directory);
  if (!EndsWith(directory, "\\")) directory += '\\';
  for (long n = 1;; ++n) {
    std::string candidate = directory + std::to_string(n);
    if (!files_.IsFile(candidate)) return candidate;
  }
}

}  // namespace yav
