// Test helper: one sender of the multi-process inbox test. It appends
// COUNT entries "S<id>-<n>" to an interface file, each with a source header.
#include <cstdlib>
#include <iostream>
#include <string>

#include "files/interface_files.h"
#include "platform/drive_map.h"
#include "platform/headless_ui.h"
#include "platform/posix_file_system.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: inbox_sender PREFIX INBOX ID COUNT\n";
    return 2;
  }
  yav::DriveMap drives(argv[1]);
  yav::PosixFileSystem files(drives);
  yav::SystemClock clock;
  yav::FixedEnvironment environment("C:\\Agent", "sender");
  yav::ActivityLog log(files, clock, environment);
  yav::Databank data(files, log, clock, environment);
  yav::NullLauncher launcher;
  yav::HeadlessUi ui(std::cerr, clock);
  yav::StatusRegistry status(data, log, files, clock, environment, launcher, ui);
  yav::StandardRandom random;
  yav::InterfaceFiles interfaces(files, log, clock, environment, random, data, status);
  data.InitDatabankAccess();
  interfaces.InitInterfaceFileAccess();
  const std::string id = argv[3];
  const int count = std::atoi(argv[4]);
  for (int n = 0; n < count; ++n) {
    std::string source = "PC" + id;
    interfaces.WriteEntry(argv[2],
                          interfaces.AddSource(source, "S" + id + "-" + std::to_string(n)));
  }
  return 0;
}
