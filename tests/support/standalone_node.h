// The modules of one node over the real file system and clock, for the
// helper programs that tests start (writers, senders, workers) and for the
// fuzz targets. The executable's directory is C:\Agent.
#pragma once

#include <iostream>
#include <string>

#include "databank/databank.h"
#include "files/interface_files.h"
#include "platform/drive_map.h"
#include "platform/headless_ui.h"
#include "platform/posix_file_system.h"

namespace yav::test {

struct StandaloneNode {
  explicit StandaloneNode(const std::string& prefix) : drives(prefix) {
    data.InitDatabankAccess();
    interfaces.InitInterfaceFileAccess();
  }

  DriveMap drives;
  PosixFileSystem files{drives};
  SystemClock clock;
  FixedEnvironment environment{"C:\\Agent", "helper"};
  ActivityLog log{files, clock, environment};
  Databank data{files, log, clock, environment};
  NullLauncher launcher;
  HeadlessUi ui{std::cerr, clock};
  StatusRegistry status{data, log, files, clock, environment, launcher, ui};
  StandardRandom random;
  InterfaceFiles interfaces{files, log, clock, environment, random, data, status};
};

}  // namespace yav::test
