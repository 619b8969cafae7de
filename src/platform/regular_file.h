// Opens files that requests name without ever blocking: the file is opened
// with O_NONBLOCK (a FIFO without a partner or a device cannot hold the
// caller), then fstat tells its type and anything but a regular file is
// closed again. The last component is never followed as a symlink.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace yav {

// An open descriptor; closed when destroyed.
class OpenFile {
 public:
  explicit OpenFile(int fd = -1) : fd_(fd) {}
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OpenFile& operator=(OpenFile&&) = delete;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // The real host path the descriptor refers to; none without /proc.
  std::optional<std::string> RealPath() const;

 private:
  int fd_;
};

// A regular file opened for reading; not ok for anything else.
OpenFile OpenRegularForReading(const std::string& hostPath);
// A regular file opened for writing, created when missing (not truncated);
// not ok for anything else.
OpenFile OpenRegularForWriting(const std::string& hostPath);

// The whole content of an open file; none when it cannot be read or holds
// more than limit bytes.
std::optional<std::string> ReadUpTo(const OpenFile& file, std::size_t limit);
// Replaces the whole content of an open file.
bool ReplaceContent(const OpenFile& file, std::string_view bytes);

}  // namespace yav
