#include "platform/remembered_looks.h"

#include <fcntl.h>

#include <cerrno>

namespace yav {

namespace {

// Paths remembered at most: the node looks at a few dozen files of its own;
// a flood of other names starts the memory afresh instead of growing it.
constexpr std::size_t kMostRemembered = 512;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

RememberedLooks::Facts RememberedLooks::FactsOf(const struct stat& info) {
  return {info.st_dev,  info.st_ino,  info.st_mode, info.st_nlink,
          info.st_size, info.st_mtim, info.st_ctim};
}

bool RememberedLooks::Same(const Facts& a, const Facts& b) {
  return a.device == b.device && a.inode == b.inode && a.mode == b.mode && a.links == b.links &&
         a.size == b.size && SameTime(a.modified, b.modified) && SameTime(a.changed, b.changed);
}

const RememberedLooks::Found* RememberedLooks::Remembered(const std::string& clusterPath) const {
  const auto known = found_.find(clusterPath);
  if (known == found_.end() || known->second.mapReading != drives_.Readings()) return nullptr;
  return &known->second;
}

int RememberedLooks::MapFolder() {
  if (!mapFolder_.ok() || mapFolderReading_ != drives_.Readings()) {
    const std::string folder = drives_.Prefix() + "/dosdevices";
    mapFolder_ = posix::Descriptor(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    mapFolderReading_ = drives_.Readings();
  }
  return mapFolder_.get();
}

RememberedLooks::Glance RememberedLooks::Look(const std::string& clusterPath, struct stat& info) {
  // ".." may be climbed otherwise by the kernel than by the walk.
  if (clusterPath.find("..") != std::string::npos) return Glance::kAsk;
  if (const Found* known = Remembered(clusterPath)) {
    const int folder = MapFolder();
    const bool looked =
        folder >= 0 && fstatat(folder, known->belowMap.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    return looked && Same(known->facts, FactsOf(info)) ? Glance::kKnown : Glance::kAsk;
  }
  const auto hostPath = drives_.ToHost(clusterPath);
  if (!hostPath) return Glance::kAsk;
  if (fstatat(AT_FDCWD, hostPath->c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return Glance::kAsk;
  return errno == ENOENT ? Glance::kMissing : Glance::kAsk;
}

void RememberedLooks::Remember(const std::string& clusterPath, const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return;
  const auto hostPath = drives_.ToHost(clusterPath);
  const std::string folder = drives_.Prefix() + "/dosdevices/";
  // Every drive's host path begins with its entry in the map's folder.
  if (!hostPath || hostPath->compare(0, folder.size(), folder) != 0) return;
  if (found_.size() >= kMostRemembered && !found_.count(clusterPath)) found_.clear();
  found_.insert_or_assign(
      clusterPath, Found{hostPath->substr(folder.size()), drives_.Readings(), FactsOf(info)});
}

}  // namespace yav
