// The process's real environment; the executable's directory is the cluster
// form of /proc/self/exe's directory unless a run path is given.
#pragma once

#include "platform/drive_map.h"
#include "platform/environment.h"

namespace yav {

class PosixEnvironment : public Environment {
 public:
  // runPath, when not empty, replaces the executable's directory; an
  // executable outside every mapped drive has C:\YAV for its directory.
  PosixEnvironment(const DriveMap& drives, std::string runPath = "");

  std::string Variable(const std::string& name) const override;
  std::string ExecutableDirectory() const override { return directory_; }
  std::string ExecutableName() const override { return name_; }
  std::string ToClusterPath(const std::string& path) const override;
  std::string CurrentDirectory() const override;

 private:
  const DriveMap& drives_;
  std::string directory_;
  std::string name_;
};

// The host path of the running executable.
std::string ExecutableHostPath();

}  // namespace yav
