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

namespace yav {

namespace posix {

int OpenRetrying(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string HostDirectoryOf(const std::string& host) {
  const std::size_t slash = host.find_last_of('/');
  return slash == std::string::npos ? "./" : host.substr(0, slash + 1);
}

}  // namespace posix

namespace {

using posix::Descriptor;
using posix::OpenRetrying;
using posix::WriteAllBytes;

// Writes bytes into the file opened with flags.
bool WriteFile(const std::string& host, int flags, std::string_view bytes) {
  const int fd = OpenRetrying(host, O_WRONLY | O_CREAT | flags);
  if (fd < 0) return false;
  const bool written = WriteAllBytes(fd, bytes);
  const bool closed = close(fd) == 0;  // a full disk may only show here
  return written && closed;
}

class PosixByteFile : public ByteFile {
 public:
  explicit PosixByteFile(int fd) : fd_(fd) {}
  std::optional<std::string> ReadAt(std::int64_t position, std::size_t count) override {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = pread(fd_.get(), bytes.data() + done, count - done,
                                position + static_cast<std::int64_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      done += static_cast<std::size_t>(got);
    }
    return bytes;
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

FileStat FromStat(const struct stat& info) {
  FileStat result;
  result.size = info.st_size;
  result.modifiedSeconds = info.st_mtim.tv_sec;
  result.modifiedNanoseconds = info.st_mtim.tv_nsec;
  result.fileId = info.st_ino;
  result.isFile = S_ISREG(info.st_mode);
  result.isDirectory = S_ISDIR(info.st_mode);
  // Files are stamped from the real-time clock.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  result.ageNanoseconds =
      (now.tv_sec - info.st_mtim.tv_sec) * 1000000000LL + (now.tv_nsec - info.st_mtim.tv_nsec);
  result.changeAgeNanoseconds =
      (now.tv_sec - info.st_ctim.tv_sec) * 1000000000LL + (now.tv_nsec - info.st_ctim.tv_nsec);
  return result;
}

}  // namespace

std::optional<FileStat> PosixFileSystem::Stat(const std::string& path) {
  const auto host = Host(path);
  struct stat info {};
  if (!host || stat(host->c_str(), &info) != 0) return std::nullopt;
  return FromStat(info);
}

bool PosixFileSystem::Absent(const std::string& path) {
  const auto host = Host(path);
  struct stat info {};
  if (!host) return true;  // off the mapped drives nothing can stand
  if (stat(host->c_str(), &info) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

std::optional<std::string> PosixFileSystem::ReadAll(const std::string& path) {
  const auto host = Host(path);
  if (!host) return std::nullopt;
  Descriptor fd(OpenRetrying(*host, O_RDONLY));
  struct stat info {};
  if (!fd.ok() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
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
  const auto host = Host(path);
  if (!host) return false;
  Descriptor fd(OpenRetrying(*host, O_WRONLY | O_CREAT | O_APPEND));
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
  const auto host = Host(path);
  if (!host) return false;
  // The file appears with its whole content at once: it is written unnamed,
  // then linked in, so no reader ever finds it empty or half written.
  const std::string directory = posix::HostDirectoryOf(*host);
  const int fd = features_.unnamedFiles ? OpenRetrying(directory, O_TMPFILE | O_WRONLY, 0666) : -1;
  if (fd < 0) return WriteFile(*host, O_EXCL, bytes);
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const bool written = WriteAllBytes(fd, bytes);
  const bool linked =
      written && linkat(AT_FDCWD, self.c_str(), AT_FDCWD, host->c_str(), AT_SYMLINK_FOLLOW) == 0;
  const int linkError = errno;
  close(fd);
  if (linked || !written || linkError == EEXIST) return linked;
  return WriteFile(*host, O_EXCL, bytes);  // no /proc to link through
}

bool PosixFileSystem::Overwrite(const std::string& path, std::string_view bytes) {
  const auto host = Host(path);
  return host && WriteFile(*host, O_TRUNC, bytes);
}

bool PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  const auto hostFrom = Host(from);
  const auto hostTo = Host(to);
  if (!hostFrom || !hostTo) return false;
  const int renamed = features_.renameNoReplace ? renameat2(AT_FDCWD, hostFrom->c_str(), AT_FDCWD,
                                                            hostTo->c_str(), RENAME_NOREPLACE)
                                                : (errno = EINVAL, -1);
  if (renamed == 0) return true;
  if (errno == EXDEV) return MoveAcross(*hostFrom, *hostTo, false);
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace rename: a hard link fails when the
  // new name is taken, which keeps the same guarantee.
  if (link(hostFrom->c_str(), hostTo->c_str()) != 0) return false;
  return unlink(hostFrom->c_str()) == 0;
}

bool PosixFileSystem::RenameReplacing(const std::string& from, const std::string& to) {
  const auto hostFrom = Host(from);
  const auto hostTo = Host(to);
  if (!hostFrom || !hostTo) return false;
  if (rename(hostFrom->c_str(), hostTo->c_str()) == 0) return true;
  return errno == EXDEV && MoveAcross(*hostFrom, *hostTo, true);
}

bool PosixFileSystem::MoveAcross(const std::string& hostFrom, const std::string& hostTo,
                                 bool replace) {
  // Drives on different file systems: copy into a new file that must not
  // exist yet, then delete the original.
  struct stat info {};
  if (stat(hostFrom.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::string content;
  {
    Descriptor fd(OpenRetrying(hostFrom, O_RDONLY));
    if (!fd.ok()) return false;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd.get(), buffer, sizeof buffer)) > 0) {
      content.append(buffer, static_cast<std::size_t>(got));
    }
    if (got < 0) return false;
  }
  if (!WriteFile(hostTo, replace ? O_TRUNC : O_EXCL, content)) return false;
  if (unlink(hostFrom.c_str()) == 0) return true;
  unlink(hostTo.c_str());
  return false;
}

bool PosixFileSystem::Remove(const std::string& path) {
  const auto host = Host(path);
  struct stat info {};
  if (!host || lstat(host->c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return unlink(host->c_str()) == 0;
}

bool PosixFileSystem::Copy(const std::string& from, const std::string& to) {
  const auto content = ReadAll(from);
  return content && Overwrite(to, *content);
}

std::optional<std::vector<DirectoryEntry>> PosixFileSystem::List(const std::string& directory) {
  const auto host = Host(directory);
  if (!host) return std::nullopt;
  DIR* dir = opendir(host->c_str());
  if (!dir) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    DirectoryEntry item{name, false, false};
    if (fstatat(dirfd(dir), name.c_str(), &info, 0) == 0) {
      item.isFile = S_ISREG(info.st_mode);
      item.isDirectory = S_ISDIR(info.st_mode);
    }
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
  const auto host = Host(path);
  if (!host) return false;
  for (std::size_t cut = 1; cut <= host->size(); ++cut) {
    if (cut != host->size() && (*host)[cut] != '/') continue;
    const std::string part = host->substr(0, cut);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return stat(host->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::unique_ptr<ByteFile> PosixFileSystem::OpenBytes(const std::string& path) {
  const auto host = Host(path);
  if (!host) return nullptr;
  const int fd = OpenRetrying(*host, O_RDWR);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixByteFile>(fd);
}

}  // namespace yav
