/*
 * Copies an open regular file, by name, into a folder given as a descriptor. The source is
 * streamed in kCopyPieceBytes pieces into a new file with a random hidden name in that same
 * folder. That file is fsynced and then renamed over the name, which stays within one filesystem.
 * Finally the folder is fsynced so the rename itself reaches the disk.
 */
#include "cluster/piece_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace yav {

namespace {

std::string TemporaryName() {
  std::random_device random;
  // Gives 64 random bits written as 16 hex digits. Because the open uses O_EXCL, a clash with an
  // existing name fails instead of overwriting it.
  const std::uint64_t number = (static_cast<std::uint64_t>(random()) << 32) | random();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(number));
  return ".yav-copy." + std::string(text) + ".tmp";
}

// Loops over short writes. A write of zero bytes counts as a failure, so the loop cannot spin
// forever.
bool WriteWhole(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// Reads source to its end into target, one piece at a time.
bool CopyPieces(int source, int target, std::uint64_t& bytes) {
  std::vector<char> piece(kCopyPieceBytes);
  for (;;) {
    const ssize_t got = read(source, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteWhole(target, piece.data(), static_cast<std::size_t>(got))) return false;
    // bytes counts only what was fully written, so after a failure it shows how far the copy got.
    bytes += static_cast<std::uint64_t>(got);
  }
}

void SyncFolder(const Descriptor& folder) {
  // The folder descriptor is O_PATH, which cannot be fsynced, so "." is reopened read-only for
  // that. A failure to sync is ignored.
  const Descriptor readable(openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.ok()) fsync(readable.get());
}

}  // namespace

PieceCopyOutcome CopyIntoFolder(const Descriptor& source, const Descriptor& folder,
                                const std::string& name) {
  PieceCopyOutcome outcome;
  struct stat status {};
  if (fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    outcome.problem = "the source is not a regular file";
    return outcome;
  }
  const std::string temporary = TemporaryName();
  // O_NOFOLLOW together with O_EXCL means an existing file or link is never reused. The mode is
  // masked to 0777, so setuid, setgid and sticky bits are dropped.
  const Descriptor target(openat(folder.get(), temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 status.st_mode & 0777));
  if (!target.ok()) {
    outcome.problem = std::string("cannot write in the destination's folder: ") + strerror(errno);
    return outcome;
  }
  // The chain stops at the first failing step, and the errno of that step gives the reason. On any
  // failure, including the rename, the temporary file is unlinked and the old destination stays as
  // it was.
  const bool written = CopyPieces(source.get(), target.get(), outcome.bytes) &&
                       fsync(target.get()) == 0 &&
                       renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) == 0;
  if (!written) {
    outcome.problem = std::string("the copy failed: ") + strerror(errno);
    unlinkat(folder.get(), temporary.c_str(), 0);
    return outcome;
  }
  SyncFolder(folder);
  outcome.done = true;
  return outcome;
}

}  // namespace yav
