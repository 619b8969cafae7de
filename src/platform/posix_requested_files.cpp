// The files that requests name: resolved on the mapped drives and opened in
// the same step (see path_confinement.h), regular files only, never
// blocking. A write never follows a final symlink to a file whose name
// ends otherwise than the name asked for, so a "name.txt" symlink cannot
// lead a WRITE to the node's STATUS.
#include "platform/path_confinement.h"
#include "platform/posix_file_system.h"
#include "platform/regular_file.h"

namespace yav {

namespace {

using posix::Descriptor;

Descriptor OpenPlaced(const std::optional<Place>& place, int flags) {
  if (!place) return Descriptor();
  return OpenRegularAt(place->directory.get(), place->Name(), flags);
}

}  // namespace

std::optional<std::string> PosixFileSystem::ReadRequested(const std::string& path,
                                                          std::size_t limit) {
  const Descriptor file = OpenPlaced(PlaceOf(path, FinalLink::kAny), O_RDONLY);
  if (!file.ok()) return std::nullopt;
  return ReadUpTo(file, limit);
}

bool PosixFileSystem::OverwriteRequested(const std::string& path, std::string_view bytes) {
  const Descriptor file = OpenPlaced(PlaceOf(path, FinalLink::kSameExtension), O_WRONLY | O_CREAT);
  return file.ok() && ReplaceContent(file, bytes);
}

std::optional<FileStat> PosixFileSystem::StatRequested(const std::string& path) {
  const auto place = PlaceOf(path, FinalLink::kAny);
  struct stat info {};
  if (!place || fstatat(place->directory.get(), place->Name(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return posix::FactsOf(info);
}

bool PosixFileSystem::CopyRequested(const std::string& from, const std::string& to) {
  const Descriptor source = OpenPlaced(PlaceOf(from, FinalLink::kAny), O_RDONLY);
  if (!source.ok()) return false;
  const Descriptor destination =
      OpenPlaced(PlaceOf(to, FinalLink::kSameExtension), O_WRONLY | O_CREAT);
  return CopyWhole(source, destination);
}

}  // namespace yav
