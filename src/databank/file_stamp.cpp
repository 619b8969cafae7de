#include "databank/file_stamp.h"

#include <cstdio>

namespace yav {

std::string FileStamp::Text() const {
  char text[64];
  std::snprintf(text, sizeof text, "%lld.%09lld %lld", static_cast<long long>(seconds),
                static_cast<long long>(nanoseconds), static_cast<long long>(size));
  return text;
}

std::optional<FileStamp> StampOf(FileSystem& files, const std::string& path) {
  const auto stat = files.Stat(path);
  if (!stat || !stat->isFile) return std::nullopt;
  return FileStamp{stat->modifiedSeconds, stat->modifiedNanoseconds, stat->size, stat->fileId};
}

}  // namespace yav
