/*
 * StampOf turns one stat of a plain file into a stamp, marked young by the stat's age; SameStamp
 * compares two stats on the stamp's fields.
 */
#include "sharing/file_stamp.h"

#include <cstdio>

namespace yav {

std::string FileStamp::Text() const {
  char text[64];
  std::snprintf(text, sizeof text, "%lld.%09lld %lld", static_cast<long long>(seconds),
                static_cast<long long>(nanoseconds), static_cast<long long>(size));
  return text;
}

bool IsYoungStamp(const FileStat& stat) {
  // A zero nanosecond field counts as a whole-second clock: an age of 150 ms is young there, but
  // not where the field is nonzero.
  const std::int64_t margin =
      stat.modifiedNanoseconds == 0 ? kYoungWholeNanoseconds : kYoungFineNanoseconds;
  return stat.ageNanoseconds < margin;
}

bool SameStamp(const std::optional<FileStat>& a, const std::optional<FileStat>& b) {
  // Two missing stats match; one missing matches nothing.
  if (!a || !b) return a.has_value() == b.has_value();
  return a->size == b->size && a->fileId == b->fileId && a->modifiedSeconds == b->modifiedSeconds &&
         a->modifiedNanoseconds == b->modifiedNanoseconds;
}

std::optional<FileStamp> StampOf(FileSystem& files, const std::string& path) {
  const auto stat = files.Stat(path);
  if (!stat || !stat->isFile) return std::nullopt;
  return FileStamp{stat->modifiedSeconds, stat->modifiedNanoseconds, stat->size, stat->fileId,
                   IsYoungStamp(*stat)};
}

}  // namespace yav
