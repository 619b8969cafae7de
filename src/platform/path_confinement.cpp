#include "platform/path_confinement.h"

#include <climits>
#include <cstdlib>

#include "platform/cluster_path.h"

namespace yav {

namespace {

std::optional<std::string> RealPathOf(const std::string& hostPath) {
  char buffer[PATH_MAX];
  if (!realpath(hostPath.c_str(), buffer)) return std::nullopt;
  return std::string(buffer);
}

// Splits a host path into its deepest existing ancestor, resolved, and the
// components below it that do not exist yet.
std::optional<std::string> ResolveExisting(const std::string& hostPath) {
  std::string head = hostPath;
  while (head.size() > 1 && head.back() == '/') head.pop_back();
  std::string tail;
  for (;;) {
    if (const auto real = RealPathOf(head)) {
      return (*real == "/" ? std::string() : *real) + tail;
    }
    const std::size_t slash = head.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return std::nullopt;
    tail = head.substr(slash) + tail;
    head.erase(slash);
  }
}

}  // namespace

bool InsideDrives(const DriveMap& drives, const std::string& realHostPath) {
  for (const char letter : drives.Letters()) {
    const auto root = RealPathOf(*drives.DriveRoot(letter));
    if (root && HostPathIsUnder(realHostPath, *root)) return true;
  }
  return false;
}

std::optional<std::string> ConfineToDrives(const DriveMap& drives, std::string_view clusterPath) {
  if (HasControlCharacter(clusterPath) || !DriveLetterOf(clusterPath)) return std::nullopt;
  const auto host = drives.ToHost(clusterPath);
  if (!host) return std::nullopt;
  const auto real = ResolveExisting(*host);
  if (!real || real->empty() || !InsideDrives(drives, *real)) return std::nullopt;
  return real;
}

}  // namespace yav
