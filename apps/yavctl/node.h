// One node as yavctl sees it: the drive map of a prefix and the modules
// that work on its files, wired in start-up order.
#pragma once

#include <memory>
#include <string>

#include "databank/databank.h"
#include "files/activity_log.h"
#include "platform/clock.h"
#include "platform/drive_map.h"
#include "platform/posix_environment.h"
#include "platform/posix_file_system.h"

namespace yav::ctl {

struct NodeOptions {
  std::string prefix;   // host directory of the prefix
  std::string runPath;  // cluster directory every module sees as the executable's
  std::string logs;     // comma list of the logs to switch on
};

// The first name of a comma list of logs that is not a log; "" when all are.
std::string UnknownLogName(const std::string& list);

class Node {
 public:
  explicit Node(const NodeOptions& options);

  DriveMap& Drives() { return drives_; }
  FileSystem& Files() { return files_; }
  const Environment& Env() { return environment_; }
  Clock& Time() { return clock_; }
  ActivityLog& Log() { return log_; }
  Databank& Data() { return databank_; }

 private:
  void StartLogs(const std::string& list);

  DriveMap drives_;
  PosixFileSystem files_;
  PosixEnvironment environment_;
  SystemClock clock_;
  ActivityLog log_;
  Databank databank_;
};

}  // namespace yav::ctl
