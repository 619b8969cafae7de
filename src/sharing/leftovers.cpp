/*
 * Lists a folder once and keeps its plain files whose names parse as temp names the taker accepts;
 * the other tests answer from a stat the caller has, or from one open.
 */
#include "sharing/leftovers.h"

namespace yav {

std::optional<LeftoverListing> ListLeftovers(FileSystem& files, const std::string& folder,
                                             const std::function<bool(const TempName&)>& own) {
  auto entries = files.List(folder);
  if (!entries) return std::nullopt;
  // The whole listing is kept, folders and foreign names too, for the caller.
  LeftoverListing listing{std::move(*entries), {}};
  for (const DirectoryEntry& entry : listing.entries) {
    if (!entry.isFile) continue;
    auto temp = ParseTempName(entry.name);
    if (temp && own(*temp)) listing.own.push_back(LeftoverFile{entry.name, std::move(*temp)});
  }
  return listing;
}

bool IsSecondName(const FileStat& leftover, const std::optional<FileStat>& current) {
  return current && leftover.fileId == current->fileId;
}

bool UnchangedFor(const FileStat& leftover, double seconds) {
  // A change age of 7.5e9 ns is 7.5 s, which passes for 7 s.
  return static_cast<double>(leftover.changeAgeNanoseconds) / 1e9 >= seconds;
}

bool HeldElsewhere(FileSystem& files, const std::string& path) {
  // An unknown answer is not equal to true, so it counts as not held.
  return files.OpenElsewhere(path) == true;
}

}  // namespace yav
