// One node on disk for the fuzz targets, made once per process.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "databank/databank.h"
#include "files/interface_files.h"
#include "platform/drive_map.h"
#include "platform/headless_ui.h"
#include "platform/posix_file_system.h"

namespace yav::fuzz {

struct FuzzNode {
  FuzzNode() : root(MakeRoot()), drives(root), files(drives), log(files, clock, environment) {
    data.InitDatabankAccess();
    interfaces.InitInterfaceFileAccess();
  }

  static std::string MakeRoot() {
    std::string root = (std::filesystem::temp_directory_path() / "yav-fuzz-XXXXXX").string();
    if (!mkdtemp(root.data())) std::abort();
    std::filesystem::create_directories(root + "/dosdevices");
    std::filesystem::create_directories(root + "/drive_c/Temp");
    std::filesystem::create_directory_symlink("../drive_c", root + "/dosdevices/c:");
    std::ofstream(root + "/drive_c/FileLoc", std::ios::binary) << "Temporary path=C:\\Temp\r\n";
    return root;
  }
  void WriteC(const std::string& name, const std::string& content) {
    std::ofstream(root + "/drive_c/" + name, std::ios::binary | std::ios::trunc) << content;
  }
  std::string ReadC(const std::string& name) {
    std::ifstream in(root + "/drive_c/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string root;
  DriveMap drives;
  PosixFileSystem files;
  SystemClock clock;
  FixedEnvironment environment{"C:\\Agent", "fuzz"};
  ActivityLog log;
  Databank data{files, log, clock, environment};
  NullLauncher launcher;
  HeadlessUi ui{std::cerr, clock};
  StatusRegistry status{data, log, files, clock, environment, launcher, ui};
  StandardRandom random;
  InterfaceFiles interfaces{files, log, clock, environment, random, data, status};
};

}  // namespace yav::fuzz
