#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/text.h"
#include "platform/posix_io.h"
#include "platform/regular_file.h"

namespace yav {

namespace posix {

bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::optional<std::string> ReadExactlyAt(int fd, std::int64_t position, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got =
        pread(fd, bytes.data() + done, count - done, position + static_cast<std::int64_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

std::optional<std::string> ReadWhole(int fd) {
  std::string content;
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

std::optional<FileStat> FactsOfOpen(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  return FactsOf(info);
}

std::optional<FileStat> DescriptorLock::Stat() {
  return FactsOfOpen(fd_.get());
}

FileStat FactsOf(const struct stat& info) {
  FileStat result;
  result.size = info.st_size;
  result.modifiedSeconds = info.st_mtim.tv_sec;
  result.modifiedNanoseconds = info.st_mtim.tv_nsec;
  result.fileId = info.st_ino;
  result.isFile = S_ISREG(info.st_mode);
  result.isDirectory = S_ISDIR(info.st_mode);
  result.links = info.st_nlink;
  // Files are stamped from the real-time clock.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  result.ageNanoseconds =
      (now.tv_sec - info.st_mtim.tv_sec) * 1000000000LL + (now.tv_nsec - info.st_mtim.tv_nsec);
  result.changeAgeNanoseconds =
      (now.tv_sec - info.st_ctim.tv_sec) * 1000000000LL + (now.tv_nsec - info.st_ctim.tv_nsec);
  return result;
}

}  // namespace posix

namespace {

using posix::Descriptor;
using posix::WriteAllBytes;

// Writes bytes into a file that must not exist yet.
bool WriteNewAt(int directory, const std::string& name, std::string_view bytes) {
  Descriptor fd = OpenRegularAt(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL);
  if (!fd.ok()) return false;
  const bool written = WriteAllBytes(fd.get(), bytes);
  const bool closed = fd.Close();  // a full disk may only show here
  return written && closed;
}

class PosixByteFile : public ByteFile {
 public:
  explicit PosixByteFile(int fd) : fd_(fd) {}
  std::optional<std::string> ReadAt(std::int64_t position, std::size_t count) override {
    return posix::ReadExactlyAt(fd_.get(), position, count);
  }
  bool WriteAt(std::int64_t position, std::string_view bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                                 position + static_cast<std::int64_t>(done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += static_cast<std::size_t>(put);
    }
    return true;
  }

 private:
  Descriptor fd_;
};

}  // namespace

posix::Descriptor PosixFileSystem::OpenOwn(const std::string& path, int flags) const {
  const auto place = PlaceOf(path);
  if (!place) return Descriptor();
  return OpenRegularAt(place->directory.get(), place->Name(), flags);
}

// A name the kernel finds nowhere, following every symlink, is found by no
// walk beneath the drives either: one call answers the polls of files that
// are not there (a walk costs six). Not for names with "..", which a walk
// and the kernel may climb differently.
bool PosixFileSystem::SurelyMissing(const std::string& path) const {
  if (path.find("..") != std::string::npos) return false;
  const auto host = drives_.ToHost(path);
  struct stat info {};
  return host && fstatat(AT_FDCWD, host->c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
         errno == ENOENT;
}

std::optional<FileStat> PosixFileSystem::Stat(const std::string& path) {
  struct stat info {};
  // One call answers a missing name and a file unchanged since its last
  // confined look; anything else is looked at beneath the drive's root,
  // and what is found there remembered.
  const RememberedLooks::Glance glance = looks_.Look(path, info);
  statFoundNothing_ = glance == RememberedLooks::Glance::kMissing;
  if (statFoundNothing_) return std::nullopt;
  if (glance == RememberedLooks::Glance::kKnown) return posix::FactsOf(info);
  const Look look = LookOnDrives(roots_, path, info);
  statFoundNothing_ = look == Look::kMissing;
  if (look == Look::kMissing) {
    looks_.Forget(path);
    return std::nullopt;
  }
  if (look == Look::kNotTold) {
    const auto place = PlaceOf(path);
    if (!place || fstatat(place->directory.get(), place->Name(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      looks_.Forget(path);
      return std::nullopt;
    }
  }
  if (!S_ISLNK(info.st_mode)) {
    looks_.Remember(path, info);
    return posix::FactsOf(info);
  }
  // A symlink to a directory on the drives stands for the directory; any
  // other is neither file nor directory.
  const auto followed = PlaceOf(path, FinalLink::kDirectory);
  struct stat target {};
  if (followed &&
      fstatat(followed->directory.get(), followed->Name(), &target, AT_SYMLINK_NOFOLLOW) == 0) {
    return posix::FactsOf(target);
  }
  return posix::FactsOf(info);
}

// A poll: below the path's folder, held open, where that can tell.
FileSystem::Sighting PosixFileSystem::See(const std::string& path) {
  if (auto seen = polled_.See(path, [&] { return PlaceOf(path); })) return *seen;
  Sighting seen{Stat(path)};
  if (!seen.stat) seen.absent = statFoundNothing_ || Absent(path);
  return seen;
}

bool PosixFileSystem::Absent(const std::string& path) {
  if (!drives_.ToHost(path) || SurelyMissing(path)) return true;  // off the drives nothing stands
  errno = 0;
  const auto place = PlaceOf(path);
  if (!place) return errno == ENOENT || errno == ENOTDIR;  // a folder on the way is missing
  struct stat info {};
  if (fstatat(place->directory.get(), place->Name(), &info, AT_SYMLINK_NOFOLLOW) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

std::optional<std::string> PosixFileSystem::ReadAll(const std::string& path) {
  const Descriptor fd = OpenOwn(path, O_RDONLY);
  if (!fd.ok()) return std::nullopt;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return std::nullopt;
  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

bool PosixFileSystem::Append(const std::string& path, std::string_view bytes) {
  const Descriptor fd = OpenOwn(path, O_WRONLY | O_CREAT | O_APPEND);
  struct stat before {};
  if (!fd.ok() || fstat(fd.get(), &before) != 0) return false;
  const bool written = WriteAllBytes(fd.get(), bytes);
  if (written) return true;
  // A partial line (a full disk) would join the next writer's line: cut it
  // back, unless someone else has appended meanwhile.
  struct stat after {};
  if (fstat(fd.get(), &after) == 0 && after.st_size > before.st_size &&
      after.st_size < before.st_size + static_cast<off_t>(bytes.size())) {
    while (ftruncate(fd.get(), before.st_size) != 0 && errno == EINTR) {
    }
  }
  return false;
}

bool PosixFileSystem::CreateNew(const std::string& path, std::string_view bytes) {
  const auto place = PlaceOf(path);
  if (!place || place->name.empty()) return false;
  const int directory = place->directory.get();
  // The file appears with its whole content at once: it is written unnamed,
  // then linked in, so no reader ever finds it empty or half written.
  const std::string folder = FolderKey(path);
  const bool unnamed = features_.unnamedFiles && !Refuses(noUnnamedFiles_, folder);
  Descriptor file(unnamed ? openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1);
  const int fd = file.get();
  if (fd < 0 && unnamed && (errno == EOPNOTSUPP || errno == EISDIR)) {
    noUnnamedFiles_.insert(folder);
  }
  if (fd < 0) return WriteNewAt(directory, place->name, bytes);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const bool written = WriteAllBytes(fd, bytes);
  const bool linked = written && linkat(AT_FDCWD, self.c_str(), directory, place->name.c_str(),
                                        AT_SYMLINK_FOLLOW) == 0;
  const int linkError = errno;
  file.Close();
  if (linked || !written || linkError == EEXIST) return linked;
  return WriteNewAt(directory, place->name, bytes);  // no /proc to link through
}

bool PosixFileSystem::Overwrite(const std::string& path, std::string_view bytes) {
  Descriptor fd = OpenOwn(path, O_WRONLY | O_CREAT);
  if (!fd.ok() || ftruncate(fd.get(), 0) != 0) return false;
  const bool written = WriteAllBytes(fd.get(), bytes);
  const bool closed = fd.Close();  // a full disk may only show here
  return written && closed;
}

bool PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  const MoveResult moved = MoveInOneStep(from, to);
  if (moved != MoveResult::kUnsupported) return moved == MoveResult::kMoved;
  const auto placeFrom = PlaceOf(from);
  const auto placeTo = PlaceOf(to);
  if (!placeFrom || !placeTo) return false;
  // File systems without the no-replace rename: a hard link fails when the
  // new name is taken, which keeps the same guarantee.
  const int fromDirectory = placeFrom->directory.get(), toDirectory = placeTo->directory.get();
  if (linkat(fromDirectory, placeFrom->Name(), toDirectory, placeTo->Name(), 0) == 0) {
    return unlinkat(fromDirectory, placeFrom->Name(), 0) == 0;
  }
  return errno == EXDEV && MoveAcross(*placeFrom, *placeTo);
}

MoveResult PosixFileSystem::MoveInOneStep(const std::string& from, const std::string& to) {
  const auto placeFrom = PlaceOf(from);
  const auto placeTo = PlaceOf(to);
  if (!placeFrom || !placeTo || placeFrom->name.empty() || placeTo->name.empty()) {
    return MoveResult::kFailed;
  }
  const std::string folder = FolderKey(from);
  if (!features_.renameNoReplace || Refuses(noRenameNoReplace_, folder)) {
    return MoveResult::kUnsupported;
  }
  if (renameat2(placeFrom->directory.get(), placeFrom->Name(), placeTo->directory.get(),
                placeTo->Name(), RENAME_NOREPLACE) == 0) {
    return MoveResult::kMoved;
  }
  if (errno == EXDEV) return MoveResult::kUnsupported;
  if (errno != EINVAL && errno != ENOSYS) return MoveResult::kFailed;
  noRenameNoReplace_.insert(folder);
  return MoveResult::kUnsupported;
}

bool PosixFileSystem::MoveAcross(const Place& from, const Place& to) {
  // Drives on different file systems: copy into a new file that must not
  // exist yet, piece by piece, then delete the original.
  const Descriptor source = OpenRegularAt(from.directory.get(), from.Name(), O_RDONLY);
  if (!source.ok()) return false;
  const Descriptor copy = OpenRegularAt(to.directory.get(), to.Name(), O_WRONLY | O_CREAT | O_EXCL);
  if (!copy.ok() || ftruncate(copy.get(), 0) != 0 || !CopyContent(source, copy)) {
    if (copy.ok()) unlinkat(to.directory.get(), to.Name(), 0);
    return false;
  }
  if (unlinkat(from.directory.get(), from.Name(), 0) == 0) return true;
  unlinkat(to.directory.get(), to.Name(), 0);
  return false;
}

bool PosixFileSystem::Remove(const std::string& path) {
  const auto place = PlaceOf(path);
  struct stat info {};
  if (!place || place->name.empty()) return false;
  const int directory = place->directory.get();
  if (fstatat(directory, place->Name(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode)) {
    return false;
  }
  return unlinkat(directory, place->Name(), 0) == 0;
}

bool PosixFileSystem::Copy(const std::string& from, const std::string& to) {
  const Descriptor source = OpenOwn(from, O_RDONLY);
  if (!source.ok()) return false;
  const Descriptor destination = OpenOwn(to, O_WRONLY | O_CREAT);
  return CopyWhole(source, destination);
}

std::optional<std::vector<DirectoryEntry>> PosixFileSystem::List(const std::string& directory) {
  const auto place = PlaceOf(directory, FinalLink::kDirectory);
  if (!place) return std::nullopt;
  const int fd = openat(place->directory.get(), place->Name(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return std::nullopt;
  }
  std::string base = directory;
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  std::vector<DirectoryEntry> entries;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    DirectoryEntry item{name, false, false};
    if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
      // A symlink counts as what it leads to while that lies on the drives.
      const auto target = PlaceOf(base + "\\" + name, FinalLink::kAny);
      if (!target ||
          fstatat(target->directory.get(), target->Name(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        info = {};
      }
    }
    item.isFile = S_ISREG(info.st_mode);
    item.isDirectory = S_ISDIR(info.st_mode);
    entries.push_back(std::move(item));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const std::string upperA = Upper(a.name), upperB = Upper(b.name);
    return upperA != upperB ? upperA < upperB : a.name < b.name;
  });
  return entries;
}

bool PosixFileSystem::MakeDirectories(const std::string& path) {
  const auto place = PlaceOnDrives(drives_, path, FinalLink::kDirectory, true);
  if (!place) return false;
  if (!place->name.empty() && mkdirat(place->directory.get(), place->Name(), 0777) != 0 &&
      errno != EEXIST) {
    return false;
  }
  return IsDirectory(path);
}

std::unique_ptr<ByteFile> PosixFileSystem::OpenBytes(const std::string& path) {
  Descriptor fd = OpenOwn(path, O_RDWR);
  if (!fd.ok()) return nullptr;
  return std::make_unique<PosixByteFile>(fd.release());
}

}  // namespace yav
