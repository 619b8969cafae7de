#include "node_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace yav::zuzad {

namespace {

flock WholeFile(short type) {
  flock region{};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = 0;
  region.l_len = 0;
  return region;
}

// The process that holds the lock, as the lock itself or the file tells it.
std::string Holder(int fd) {
  flock region = WholeFile(F_WRLCK);
  if (fcntl(fd, F_GETLK, &region) == 0 && region.l_type != F_UNLCK && region.l_pid > 0) {
    return std::to_string(region.l_pid);
  }
  char buffer[32] = {};
  const ssize_t got = pread(fd, buffer, sizeof buffer - 1, 0);
  std::string text = got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "an unknown process" : text;
}

}  // namespace

NodeLock::NodeLock(const std::string& prefix) {
  const std::string path = prefix + "/zuzad.lock";
  fd_ = Descriptor(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd_.ok()) {
    problem_ = "cannot open " + path + ": " + std::strerror(errno);
    return;
  }
  flock region = WholeFile(F_WRLCK);
  if (fcntl(fd_.get(), F_SETLK, &region) != 0) {
    taken_ = errno == EACCES || errno == EAGAIN;
    problem_ =
        taken_ ? "the node under " + prefix + " is already served by process " + Holder(fd_.get())
               : "cannot lock " + path + ": " + std::strerror(errno);
    return;
  }
  held_ = true;
  // The lock holds all the same when the note of its holder cannot be made.
  const std::string pid = std::to_string(getpid()) + "\n";
  [[maybe_unused]] const bool noted =
      ftruncate(fd_.get(), 0) == 0 && pwrite(fd_.get(), pid.data(), pid.size(), 0) > 0;
}

}  // namespace yav::zuzad
