/*
 * Builds a throwaway prefix for one test: a temporary root holding drive_c and a dosdevices/c:
 * link to it, plus the drive map, file system and log built over that root. The constructor's
 * initializers run in member declaration order, so root_ exists before drives_ reads it, and
 * files_ and log_ are built on the objects declared ahead of them. AddDrive reloads the drive map
 * after each new link, and the destructor removes the whole root.
 */
#include "support/temp_prefix.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/host_files.h"

namespace yav::test {

namespace fs = std::filesystem;

// Makes the prefix directory with drive C: and the executable's directory.
static std::string MakePrefix() {
  const std::string root = MakeTempDirectory("yav-test");
  fs::create_directories(root + "/dosdevices");
  fs::create_directories(root + "/drive_c/Agent");
  // The link target is relative, so it resolves from dosdevices/ to root/drive_c.
  fs::create_directory_symlink("../drive_c", root + "/dosdevices/c:");
  return root;
}

TempPrefix::TempPrefix()
    : root_(MakePrefix()),
      drives_(std::make_unique<DriveMap>(root_)),
      files_(std::make_unique<PosixFileSystem>(*drives_)),
      log_(*files_, clock_, environment_) {}

TempPrefix::~TempPrefix() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string TempPrefix::HostC(const std::string& relative) const {
  std::string path = root_ + "/drive_c/" + relative;
  // "Agent\STATUS.log" becomes root/drive_c/Agent/STATUS.log.
  for (char& c : path) c = c == '\\' ? '/' : c;
  return path;
}

std::string TempPrefix::AddDrive(const std::string& entry, const std::string& directory) {
  const std::string target = root_ + "/" + directory;
  fs::create_directories(target);
  fs::create_directory_symlink("../" + directory, root_ + "/dosdevices/" + entry);
  // The map is read again so the new entry resolves at once.
  drives_->Reload();
  return target;
}

std::string TempPrefix::ReadHost(const std::string& hostPath) const {
  return ReadFile(hostPath);
}

void TempPrefix::WriteHost(const std::string& hostPath, const std::string& content) const {
  fs::create_directories(fs::path(hostPath).parent_path());
  std::ofstream(hostPath, std::ios::binary) << content;
}

bool TempPrefix::HostExists(const std::string& hostPath) const {
  return fs::exists(hostPath);
}

}  // namespace yav::test
