// What validates a cached result against a databank file: its modification
// time to the nanosecond, its size and its identity on disk. Only equality
// matters; a missing file has no stamp and so matches nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace yav {

struct FileStamp {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::int64_t size = 0;
  std::uint64_t fileId = 0;
  // Taken so soon after the file's last change that another change within
  // the same step of the file system's clock could still keep this stamp:
  // results read under it are not cached.
  bool young = false;

  bool operator==(const FileStamp& other) const {
    return seconds == other.seconds && nanoseconds == other.nanoseconds && size == other.size &&
           fileId == other.fileId;
  }
  // "seconds.nanoseconds size", for logs and inspection.
  std::string Text() const;
};

// The stamp of a plain file; none when no plain file stands at path.
std::optional<FileStamp> StampOf(FileSystem& files, const std::string& path);

}  // namespace yav
