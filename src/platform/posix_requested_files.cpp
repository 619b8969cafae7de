// The files that requests name: confined to the mapped drives, regular
// files only, never blocking. After the open, the descriptor's own path is
// checked again, so a symlink swapped in meanwhile cannot lead outside.
#include "platform/path_confinement.h"
#include "platform/posix_file_system.h"
#include "platform/regular_file.h"

namespace yav {

namespace {

// Keeps an open file only while it still lies on the mapped drives.
OpenFile StillInside(const DriveMap& drives, OpenFile file) {
  if (!file.ok()) return file;
  const auto real = file.RealPath();
  if (real && !InsideDrives(drives, *real)) return OpenFile();
  return file;
}

}  // namespace

std::optional<std::string> PosixFileSystem::ReadRequested(const std::string& path,
                                                          std::size_t limit) {
  const auto host = ConfineToDrives(drives_, path);
  if (!host) return std::nullopt;
  const OpenFile file = StillInside(drives_, OpenRegularForReading(*host));
  if (!file.ok()) return std::nullopt;
  return ReadUpTo(file, limit);
}

bool PosixFileSystem::OverwriteRequested(const std::string& path, std::string_view bytes) {
  const auto host = ConfineToDrives(drives_, path);
  if (!host) return false;
  const OpenFile file = StillInside(drives_, OpenRegularForWriting(*host));
  return file.ok() && ReplaceContent(file, bytes);
}

std::optional<FileStat> PosixFileSystem::StatRequested(const std::string& path) {
  if (!ConfineToDrives(drives_, path)) return std::nullopt;
  return Stat(path);
}

}  // namespace yav
