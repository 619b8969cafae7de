/*
 * Prints a warning to err for each drive that FileSystemWarnings reports, naming the program, and
 * appends the same text to VAZ_use.log through an ActivityLog.
 */
#include "file_system_warning.h"

#include <ostream>

#include "logs/activity_log.h"
#include "platform/clock.h"
#include "platform/drive_map.h"
#include "platform/mounted_file_system.h"
#include "platform/posix_environment.h"
#include "platform/posix_file_system.h"

namespace yav::app {

void WarnAboutFileSystems(const std::string& prefix, const std::string& runPath,
                          const std::string& program, std::ostream& err) {
  DriveMap drives(prefix);
  const auto warnings = FileSystemWarnings(drives);
  // Returns before any file system, environment, clock or log is built, so a node with nothing to
  // warn about writes nothing anywhere.
  if (warnings.empty()) return;
  PosixFileSystem files(drives);
  PosixEnvironment environment(drives, runPath);
  SystemClock clock;
  ActivityLog log(files, clock, environment);
  for (const std::string& warning : warnings) {
    err << program << ": warning: drive " << warning << "\n";
    log.WriteLog("VAZ_use.log", program + ": warning: drive " + warning);
  }
}

}  // namespace yav::app
