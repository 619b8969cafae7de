// File stamps and the young-stamp distrust: what validates a result read
// from a shared file against the file as it is now, without reading it
// again. A stamp is the file's modification time to the nanosecond, its
// size and its identity on disk; only equality matters, and a missing file
// has no stamp and so matches nothing.
//
// A stamp proves a file unchanged only once the file system's clock has
// stepped past its last change: a writer that changes the file again within
// the same step, keeping its size, leaves the stamp as it was. So a stamp
// taken sooner than that after the change is young (kYoungFineNanoseconds
// where times have fractions of a second, kYoungWholeNanoseconds where they
// are whole seconds, as on some network and FAT drives), and what is read
// under a young stamp is not kept to be trusted later.
//
// Protects against: a cached result served although a peer changed the file
// within one step of the file system's clock.
// Costs: one stat per stamp. Never waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace yav {

// How long after a change its stamp is young: the clock's step plus a
// margin, 2 s where times are whole seconds, a tenth of a second otherwise.
inline constexpr std::int64_t kYoungWholeNanoseconds = 2'000'000'000;
inline constexpr std::int64_t kYoungFineNanoseconds = 100'000'000;

// Whether a stamp taken from stat is young: it cannot prove the file
// unchanged since.
bool IsYoungStamp(const FileStat& stat);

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

// Whether two looks found the same stamp (none, or the same time, size and
// identity): what a reader that keeps no FileStamp compares.
bool SameStamp(const std::optional<FileStat>& a, const std::optional<FileStat>& b);

// The stamp of a plain file; none when no plain file stands at path.
std::optional<FileStamp> StampOf(FileSystem& files, const std::string& path);

}  // namespace yav
