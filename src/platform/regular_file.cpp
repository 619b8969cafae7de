/*
 * Opens named files as regular files only and moves whole contents between open descriptors.
 * OpenRegularAt opens without blocking and without following a final symlink, then KeepRegular
 * checks the type and restores blocking mode. ReadUpTo, ReplaceContent and CopyWhole work on the
 * descriptor it returns. CopyWhole truncates the destination and hands over to CopyContent, which
 * falls back to CopyByPieces when the kernel cannot copy between the two files.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace yav {

namespace {

constexpr std::size_t kPiece = 64 * 1024;

int OpenNonBlocking(int directory, const char* name, int flags) {
  int fd;
  // Only an open interrupted by a signal is retried; any other failure returns the negative
  // result.
  do {
    fd = openat(directory, name, flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Keeps the descriptor only when it is a regular file, in blocking mode.
posix::Descriptor KeepRegular(int fd) {
  posix::Descriptor file(fd);
  struct stat info {};
  if (!file.ok() || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return posix::Descriptor();
  const int flags = fcntl(fd, F_GETFL);
  // Blocking mode is restored so the flag, set only for the open, does not carry into later reads
  // and writes.
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return posix::Descriptor();
  return file;
}

// Copies with read and write, one piece at a time.
bool CopyByPieces(int source, int destination) {
  char buffer[kPiece];
  for (;;) {
    const ssize_t got = read(source, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!posix::WriteAllBytes(destination,
                              std::string_view(buffer, static_cast<std::size_t>(got)))) {
      return false;
    }
  }
}

}  // namespace

posix::Descriptor OpenRegularAt(int directory, const char* name, int flags) {
  return KeepRegular(OpenNonBlocking(directory, name, flags));
}

std::optional<std::string> ReadUpTo(const posix::Descriptor& file, std::size_t limit) {
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return content;
    // Fails instead of truncating: with limit 100 and reads of 64 then 40 bytes, the second makes
    // 104 and returns none.
    if (content.size() + static_cast<std::size_t>(got) > limit) return std::nullopt;
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

bool ReplaceContent(const posix::Descriptor& file, std::string_view bytes) {
  if (ftruncate(file.get(), 0) != 0) return false;
  return posix::WriteAllBytes(file.get(), bytes);
}

bool CopyContent(const posix::Descriptor& source, const posix::Descriptor& destination) {
  // copy_file_range moves the bytes inside the kernel; file systems (and
  // kernels) without it for these two files take the pieces by hand.
  for (;;) {
    const ssize_t moved =
        copy_file_range(source.get(), nullptr, destination.get(), nullptr, kPiece * 16, 0);
    if (moved > 0) continue;
    if (moved == 0) return true;
    if (errno == EINTR) continue;
    // copy_file_range cannot copy between these two files. Its moves so far advanced both offsets,
    // so the piece loop goes on from there without repeating bytes.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF) {
      return CopyByPieces(source.get(), destination.get());
    }
    return false;
  }
}

bool CopyWhole(const posix::Descriptor& source, const posix::Descriptor& destination) {
  struct stat a {
  }, b{};
  if (!source.ok() || !destination.ok() || fstat(source.get(), &a) != 0 ||
      fstat(destination.get(), &b) != 0) {
    return false;
  }
  // One file by device and inode: truncating the destination first would also empty the source.
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;  // a file over itself
  return ftruncate(destination.get(), 0) == 0 && CopyContent(source, destination);
}

}  // namespace yav
