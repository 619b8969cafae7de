// Small helpers over POSIX descriptors shared by the host file system's
// source files.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/descriptor.h"
#include "platform/file_system.h"

namespace yav::posix {

using yav::Descriptor;

// A lock held through a descriptor of its own: closing it releases the lock.
class DescriptorLock : public FileLock {
 public:
  explicit DescriptorLock(Descriptor fd) : fd_(std::move(fd)) {}
  std::optional<FileStat> Stat() override;

 private:
  Descriptor fd_;
};

// Writes all bytes, going on after short writes; false on an error.
bool WriteAllBytes(int fd, std::string_view bytes);
// Exactly count bytes from position, going on after short reads; none on
// an error or when fewer are there.
std::optional<std::string> ReadExactlyAt(int fd, std::int64_t position, std::size_t count);
// The whole content of an open file, read from its start; none on an error.
std::optional<std::string> ReadWhole(int fd);
// The facts FileSystem::Stat gives, from a stat of the file.
FileStat FactsOf(const struct stat& info);
// The same facts of an open file (one fstat); none when it fails.
std::optional<FileStat> FactsOfOpen(int fd);

}  // namespace yav::posix
