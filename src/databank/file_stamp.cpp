#include "databank/file_stamp.h"

#include <cstdio>

namespace yav {

std::string FileStamp::Text() const {
  char text[64];
  std::snprintf(text, sizeof text, "%lld.%09lld %lld", static_cast<long long>(seconds),
                static_cast<long long>(nanoseconds), static_cast<long long>(size));
  return text;
}

namespace {

// How long after a change its stamp is trusted: the clock's step plus a
// margin, 2 s where times are whole seconds, a tenth of a second otherwise.
constexpr std::int64_t kWholeSecondsMargin = 2'000'000'000;
constexpr std::int64_t kFineMargin = 100'000'000;

}  // namespace

std::optional<FileStamp> StampOf(FileSystem& files, const std::string& path) {
  const auto stat = files.Stat(path);
  if (!stat || !stat->isFile) return std::nullopt;
  const std::int64_t margin = stat->modifiedNanoseconds == 0 ? kWholeSecondsMargin : kFineMargin;
  return FileStamp{stat->modifiedSeconds, stat->modifiedNanoseconds, stat->size, stat->fileId,
                   stat->ageNanoseconds < margin};
}

}  // namespace yav
