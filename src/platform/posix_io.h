// Small helpers over POSIX descriptors shared by the host file system's
// source files.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace yav::posix {

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// open() again after an interrupting signal; close-on-exec always.
int OpenRetrying(const std::string& path, int flags, mode_t mode = 0666);
// Writes all bytes, going on after short writes; false on an error.
bool WriteAllBytes(int fd, std::string_view bytes);
// The directory part of a host path, with its slash; "./" for a bare name.
std::string HostDirectoryOf(const std::string& host);

}  // namespace yav::posix
