// One node as yavctl sees it: the drive map of a prefix and the modules
// that work on its files, wired in start-up order.
#pragma once

#include <iostream>
#include <string>

#include "databank/databank.h"
#include "files/interface_files.h"
#include "logs/activity_log.h"
#include "messaging/console_messaging.h"
#include "platform/clock.h"
#include "platform/drive_map.h"
#include "platform/headless_ui.h"
#include "platform/posix_environment.h"
#include "platform/posix_file_system.h"
#include "platform/program_launcher.h"
#include "platform/random.h"
#include "status/status_registry.h"
#include "tavo/tavo.h"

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
  StatusRegistry& Status() { return status_; }
  InterfaceFiles& Interfaces() { return interfaces_; }
  ConsoleMessaging& Messaging() { return messaging_; }
  Tavo& Transfer() { return tavo_; }

 private:
  void StartLogs(const std::string& list);

  DriveMap drives_;
  PosixFileSystem files_;
  PosixEnvironment environment_;
  SystemClock clock_;
  StandardRandom random_;
  NullLauncher launcher_;
  HeadlessUi ui_{std::cerr, clock_};
  ActivityLog log_;
  Databank databank_;
  StatusRegistry status_;
  InterfaceFiles interfaces_;
  ConsoleMessaging messaging_;
  Tavo tavo_;
};

}  // namespace yav::ctl
