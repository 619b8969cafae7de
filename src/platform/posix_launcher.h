// Starts programs of cluster command lines on this host: never through a
// shell, detached in their own session with the standard streams on
// /dev/null, and without leaving zombies. The window style reaches the
// program in the environment variable YAV_WINDOW_STYLE.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/drive_map.h"
#include "platform/program_launcher.h"

namespace yav {

class PosixLauncher : public ProgramLauncher {
 public:
  explicit PosixLauncher(const DriveMap& drives) : drives_(drives) {}

  bool Start(const std::string& commandLine, int windowStyle) override;
  bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                    int windowStyle) override;

  // The host file of a cluster program path: mapped through the drive map,
  // and tried without ".EXE", ".COM" or ".BAT" when no file has that name.
  // A name without a drive is left for the host's PATH.
  std::optional<std::string> HostProgram(const std::string& program) const;

 private:
  const DriveMap& drives_;
};

}  // namespace yav
