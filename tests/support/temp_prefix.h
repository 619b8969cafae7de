// A fresh prefix directory for one test: dosdevices/c: -> drive_c, the real
// file system over it, a fake clock, and the executable's directory at C:\Agent.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "logs/activity_log.h"
#include "platform/drive_map.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "support/fake_clock.h"

namespace yav::test {

class TempPrefix {
 public:
  TempPrefix();
  ~TempPrefix();
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const std::string& Root() const { return root_; }
  // The host path of a path on drive C: given as "Agent\STATUS.log".
  std::string HostC(const std::string& relative) const;
  // Adds dosdevices/<entry> pointing to a new directory of the prefix.
  std::string AddDrive(const std::string& entry, const std::string& directory);

  std::string ReadHost(const std::string& hostPath) const;
  void WriteHost(const std::string& hostPath, const std::string& content) const;
  bool HostExists(const std::string& hostPath) const;

  DriveMap& Drives() { return *drives_; }
  PosixFileSystem& Files() { return *files_; }
  FakeClock& Time() { return clock_; }
  FixedEnvironment& Env() { return environment_; }
  ActivityLog& Log() { return log_; }

 private:
  std::string root_;
  std::unique_ptr<DriveMap> drives_;
  std::unique_ptr<PosixFileSystem> files_;
  FakeClock clock_;
  FixedEnvironment environment_{"C:\\Agent", "zuzad"};
  ActivityLog log_;
};

}  // namespace yav::test
