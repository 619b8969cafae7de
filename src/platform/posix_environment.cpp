/*
 * Answers environment questions from the running process: variables come from getenv, the
 * executable's name and directory from /proc/self/exe, and host paths are turned into cluster
 * paths through the shared drive map.
 */
#include "platform/posix_environment.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/cluster_path.h"

namespace yav {

std::string ExecutableHostPath() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length; a failed read
  // gives an empty path.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

PosixEnvironment::PosixEnvironment(const DriveMap& drives, std::string runPath) : drives_(drives) {
  const std::string exe = ExecutableHostPath();
  const std::size_t slash = exe.find_last_of('/');
  name_ = slash == std::string::npos ? exe : exe.substr(slash + 1);
  if (!runPath.empty()) {
    while (runPath.size() > 2 && runPath.back() == '\\') runPath.pop_back();
    directory_ = std::move(runPath);
    return;
  }
  const std::string hostDirectory = slash == std::string::npos ? "." : exe.substr(0, slash);
  // An executable at "/x" leaves an empty directory part, which is read as the root "/".
  directory_ = drives.ToCluster(hostDirectory.empty() ? "/" : hostDirectory).value_or("C:\\YAV");
}

std::string PosixEnvironment::Variable(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

}  // namespace yav

namespace yav {

std::string PosixEnvironment::ToClusterPath(const std::string& path) const {
  // A path with a drive letter is already in cluster form; a relative host path gives an empty
  // result.
  if (DriveLetterOf(path)) return path;
  if (path.empty() || path[0] != '/') return "";
  return drives_.ToCluster(path).value_or("");
}

std::string PosixEnvironment::CurrentDirectory() const {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return "";
  return drives_.ToCluster(buffer).value_or("");
}

}  // namespace yav
