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
  const std::uint64_t number = (static_cast<std::uint64_t>(random()) << 32) | random();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(number));
  return ".yav-copy." + std::string(text) + ".tmp";
}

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
    bytes += static_cast<std::uint64_t>(got);
  }
}

void SyncFolder(const Descriptor& folder) {
  const Descriptor readable(openat(folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.Valid()) fsync(readable.Get());
}

}  // namespace

PieceCopyOutcome CopyIntoFolder(const Descriptor& source, const Descriptor& folder,
                                const std::string& name) {
  PieceCopyOutcome outcome;
  struct stat status {};
  if (fstat(source.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    outcome.problem = "the source is not a regular file";
    return outcome;
  }
  const std::string temporary = TemporaryName();
  const Descriptor target(openat(folder.Get(), temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 status.st_mode & 0777));
  if (!target.Valid()) {
    outcome.problem = std::string("cannot write in the destination's folder: ") + strerror(errno);
    return outcome;
  }
  const bool written = CopyPieces(source.Get(), target.Get(), outcome.bytes) &&
                       fsync(target.Get()) == 0 &&
                       renameat(folder.Get(), temporary.c_str(), folder.Get(), name.c_str()) == 0;
  if (!written) {
    outcome.problem = std::string("the copy failed: ") + strerror(errno);
    unlinkat(folder.Get(), temporary.c_str(), 0);
    return outcome;
  }
  SyncFolder(folder);
  outcome.done = true;
  return outcome;
}

}  // namespace yav
