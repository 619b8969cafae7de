#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace yav {

namespace {

int OpenNonBlocking(const std::string& hostPath, int flags) {
  int fd;
  do {
    fd = open(hostPath.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Keeps the descriptor only when it is a regular file, in blocking mode.
OpenFile KeepRegular(int fd) {
  OpenFile file(fd);
  struct stat info {};
  if (!file.ok() || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return OpenFile();
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return OpenFile();
  return file;
}

}  // namespace

OpenFile::~OpenFile() {
  if (fd_ >= 0) close(fd_);
}

std::optional<std::string> OpenFile::RealPath() const {
  char buffer[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  const ssize_t length = readlink(self.c_str(), buffer, sizeof buffer - 1);
  if (length <= 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(length));
}

OpenFile OpenRegularForReading(const std::string& hostPath) {
  return KeepRegular(OpenNonBlocking(hostPath, O_RDONLY));
}

OpenFile OpenRegularForWriting(const std::string& hostPath) {
  return KeepRegular(OpenNonBlocking(hostPath, O_WRONLY | O_CREAT));
}

std::optional<std::string> ReadUpTo(const OpenFile& file, std::size_t limit) {
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return content;
    if (content.size() + static_cast<std::size_t>(got) > limit) return std::nullopt;
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

bool ReplaceContent(const OpenFile& file, std::string_view bytes) {
  if (ftruncate(file.get(), 0) != 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = write(file.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace yav
