// Replacing a file in one step, keeping the replaced one open to see late
// writers, and record locks between this program's own writers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>

#include "platform/posix_entries.h"
#include "platform/posix_file_system.h"
#include "platform/posix_io.h"
#include "platform/posix_lease.h"

namespace yav {

namespace {

using posix::Descriptor;
using posix::WriteAllBytes;

class PosixHeldFile : public HeldFile {
 public:
  PosixHeldFile(int fd, bool leases) : fd_(fd), leases_(leases) {}

  std::optional<std::string> ReadAll() override { return posix::ReadWhole(fd_.get()); }

  std::optional<std::string> ReadAt(std::int64_t position, std::size_t count) override {
    return posix::ReadExactlyAt(fd_.get(), position, count);
  }

  std::optional<FileStat> Stat() override { return posix::FactsOfOpen(fd_.get()); }

  Writers OtherWriters() override {
    if (!leases_) return Writers::kUnknown;
    // A read lease is granted only while no descriptor is open for writing.
    const posix::LeaseAnswer lease = posix::AskLease(fd_.get(), F_RDLCK);
    if (lease == posix::LeaseAnswer::kGranted) return Writers::kNone;
    return lease == posix::LeaseAnswer::kOpen ? Writers::kSome : Writers::kUnknown;
  }

 private:
  Descriptor fd_;
  bool leases_;
};

// A name beside name, distinct across processes and across the file
// systems of one process (owner) and their calls (serial).
std::string TemporaryName(const std::string& name, const void* owner, std::uint64_t serial) {
  return name + ".~" + std::to_string(getpid()) + "." +
         std::to_string(reinterpret_cast<std::uintptr_t>(owner) % 100000) + "." +
         std::to_string(serial);
}

class PosixNewFile : public NewFile {
 public:
  // fd is unnamed when named is empty, else it is named in directory.
  // place finds a path on the drives; name gives a temporary name beside a name.
  PosixNewFile(int fd, Descriptor directory, std::string named,
               std::function<std::optional<Place>(const std::string&)> place,
               std::function<std::string(const std::string&)> name)
      : fd_(fd),
        directory_(std::move(directory)),
        named_(std::move(named)),
        place_(std::move(place)),
        name_(std::move(name)) {}
  ~PosixNewFile() override {
    if (!named_.empty()) unlinkat(directory_.get(), named_.c_str(), 0);
  }

  bool Write(std::string_view bytes) override { return WriteAllBytes(fd_.get(), bytes); }
  bool Sync() override { return fdatasync(fd_.get()) == 0; }

  bool Install(const std::string& path) override {
    const auto target = place_(path);
    if (!target || target->name.empty()) return false;
    if (named_.empty()) {
      // An unnamed file gets a temporary name first: a link cannot replace.
      const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
      const std::string name = name_(target->name);
      Descriptor directory(fcntl(target->directory.get(), F_DUPFD_CLOEXEC, 0));
      if (!directory.ok() ||
          linkat(AT_FDCWD, self.c_str(), directory.get(), name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        return false;
      }
      directory_ = std::move(directory);
      named_ = name;
    }
    if (renameat(directory_.get(), named_.c_str(), target->directory.get(), target->name.c_str()) !=
        0) {
      return false;
    }
    named_.clear();
    return true;
  }

 private:
  Descriptor fd_;
  Descriptor directory_;
  std::string named_;
  std::function<std::optional<Place>(const std::string&)> place_;
  std::function<std::string(const std::string&)> name_;
};

// A new file that is to replace the one at place takes its owner (where
// this process may give it) and its permissions, so that a rewrite never
// widens them.
// Only what differs is changed: on a network drive each change is a call
// over the network, and a new file mostly has the owner and permissions
// already.
void TakeModeOf(const Place& place, int fd) {
  struct stat target {};
  if (fstatat(place.directory.get(), place.Name(), &target, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(target.st_mode)) {
    return;
  }
  struct stat made {};
  const bool known = fstat(fd, &made) == 0;
  const bool sameOwner = known && made.st_uid == target.st_uid && made.st_gid == target.st_gid;
  // Not allowed to give the file away: at least its group, when that is one
  // of ours. The permissions come after, as a change of owner clears some.
  if (!sameOwner && fchown(fd, target.st_uid, target.st_gid) != 0) {
    fchown(fd, static_cast<uid_t>(-1), target.st_gid);
  }
  const bool sameMode = sameOwner && (made.st_mode & 07777) == (target.st_mode & 07777);
  if (!sameMode) fchmod(fd, target.st_mode & 07777);
}

}  // namespace

LinkResult PosixFileSystem::Link(const std::string& from, const std::string& to) {
  const auto placeFrom = PlaceOf(from);
  const auto placeTo = PlaceOf(to);
  if (!placeFrom || !placeTo || placeFrom->name.empty() || placeTo->name.empty()) {
    return LinkResult::kFailed;
  }
  if (!features_.hardLinks) return LinkResult::kUnsupported;
  // Only a regular file gets a second name, never a symlink standing there.
  struct stat info {};
  const int fromDirectory = placeFrom->directory.get();
  if (fstatat(fromDirectory, placeFrom->Name(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? LinkResult::kMissing : LinkResult::kFailed;
  }
  if (!S_ISREG(info.st_mode)) return LinkResult::kFailed;
  if (linkat(fromDirectory, placeFrom->Name(), placeTo->directory.get(), placeTo->Name(), 0) == 0) {
    return LinkResult::kLinked;
  }
  switch (errno) {
    case EEXIST:
      return LinkResult::kTaken;
    case ENOENT:
      return faccessat(fromDirectory, placeFrom->Name(), F_OK, AT_SYMLINK_NOFOLLOW) == 0
                 ? LinkResult::kFailed
                 : LinkResult::kMissing;
    case EPERM:
    case EOPNOTSUPP:
    case EXDEV:
    case EMLINK:
      return LinkResult::kUnsupported;
    default:
      return LinkResult::kFailed;
  }
}

std::unique_ptr<HeldFile> PosixFileSystem::Hold(const std::string& path) {
  Descriptor fd = OpenOwn(path, O_RDONLY);
  if (!fd.ok()) return nullptr;
  const bool leases = features_.leases && LeaseIsProofAt(FolderKey(path), fd.get());
  return std::make_unique<PosixHeldFile>(fd.release(), leases);
}

std::unique_ptr<NewFile> PosixFileSystem::CreateBeside(const std::string& path) {
  auto place = PlaceOf(path);
  if (!place || place->name.empty()) return nullptr;
  auto placer = [this](const std::string& p) { return PlaceOf(p); };
  auto namer = [this](const std::string& n) { return TemporaryName(n, this, ++temporaryNames_); };
  const std::string folder = FolderKey(path);
  if (features_.unnamedFiles && !Refuses(noUnnamedFiles_, folder)) {
    const int fd = openat(place->directory.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      TakeModeOf(*place, fd);
      return std::make_unique<PosixNewFile>(fd, Descriptor(), "", placer, namer);
    }
    if (errno == EOPNOTSUPP || errno == EISDIR) noUnnamedFiles_.insert(folder);
  }
  const std::string name = namer(place->name);
  const int fd = openat(place->directory.get(), name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  TakeModeOf(*place, fd);
  return std::make_unique<PosixNewFile>(fd, std::move(place->directory), name, placer, namer);
}

bool PosixFileSystem::SyncDirectoryOf(const std::string& path) {
  const auto place = PlaceOf(path);
  if (!place) return false;
  Descriptor fd(openat(place->directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.ok() && fsync(fd.get()) == 0;
}

RecordLock PosixFileSystem::TryLockRecord(const std::string& path, std::uint64_t record) {
  Descriptor file = OpenOwn(path, O_RDWR | O_CREAT);
  if (!file.ok()) return {};
  const bool done = posix::SetRange(file.get(), F_WRLCK, static_cast<off_t>(record), 1, false);
  if (done) return {std::make_unique<posix::DescriptorLock>(std::move(file)), false};
  return {nullptr, errno == EAGAIN || errno == EACCES};
}

}  // namespace yav
