#include "platform/path_confinement.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "common/text.h"
#include "platform/cluster_path.h"

namespace yav {

namespace {

using posix::Descriptor;

constexpr int kMostLinks = 40;  // as many as the kernel follows in one lookup

struct NodeId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const NodeId&) const = default;
};

NodeId IdOf(const struct stat& info) {
  return {info.st_dev, info.st_ino};
}

std::string RealPathOf(const std::string& hostPath) {
  char buffer[PATH_MAX];
  return realpath(hostPath.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string ParentOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : hostPath.substr(0, slash);
}

// Opens one component below dir without following it (O_PATH: no access
// to its content, no side effects such as a FIFO's open).
Descriptor OpenComponent(int dir, const std::string& name, int extra = 0) {
  int fd;
  do {
    fd = openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC | extra);
  } while (fd < 0 && errno == EINTR);
  return Descriptor(fd);
}

// Opens relative beneath root in one openat2 call; not ok where the kernel
// lacks openat2, the path leaves root (an absolute symlink, a ".." out: the
// walk decides those) or is missing.
Descriptor OpenBeneath(int root, const std::string& relative, std::uint64_t flags) {
  if (relative.empty() || relative.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return Descriptor();
  }
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = -1;
  // EAGAIN: a rename elsewhere meanwhile; a few tries, then the walk.
  for (int tries = 0; tries < 4 && fd < 0; ++tries) {
    fd = syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    if (fd < 0 && errno != EINTR && errno != EAGAIN) break;
  }
  return Descriptor(static_cast<int>(fd));
}

std::string Joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string joined;
  for (std::size_t i = 0; i < count; ++i) joined += (i ? "/" : "") + parts[i];
  return joined;
}

// The directory holding the last of parts, opened beneath root.
Descriptor OpenParentBeneath(int root, const std::vector<std::string>& parts) {
  return OpenBeneath(root, Joined(parts, parts.size() - 1), O_PATH | O_DIRECTORY);
}

// The place of name in parent, a directory reached without following any
// symlink; none where name is a symlink the rule would follow.
std::optional<Place> QuickPlace(Descriptor parent, const std::string& name, FinalLink finalLink) {
  // Never followed: the caller's own call refuses a final symlink.
  if (finalLink == FinalLink::kNever) return Place{std::move(parent), name};
  struct stat info {};
  const bool link =
      fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
  if (link) return std::nullopt;
  return Place{std::move(parent), name};
}

// Resolves a path one component at a time. pending_ holds the components
// still to walk, the next one last; current_ is the directory reached, and
// ancestors_ the directories from the drive's root down to it, so that ".."
// can be checked to lead back to where the walk came from.
class DriveWalk {
 public:
  // quick: whether to try openat2 from the root before walking.
  DriveWalk(const DriveMap& drives, FinalLink finalLink, bool make, bool quick = true)
      : drives_(drives), final_(finalLink), make_(make), quick_(quick) {}

  std::optional<Place> Run(const std::string& driveRoot, std::vector<std::string> parts) {
    // The drive map is the administrator's: its entry is followed as it
    // stands, and resolved to text only when a walk climbs out of it.
    driveRoot_ = driveRoot;
    if (!Enter(driveRoot, "")) return std::nullopt;
    root_.clear();
    if (!parts.empty()) extension_ = parts.back();
    if (parts.size() >= 2 && !make_ && quick_) {
      if (auto place = Quickly(parts)) return place;
    }
    pending_.assign(parts.rbegin(), parts.rend());
    return Walk();
  }

 private:
  // openat2 for the directories; the walk only when the last component is
  // a symlink to follow, or openat2 cannot tell.
  std::optional<Place> Quickly(const std::vector<std::string>& parts) {
    Descriptor parent = OpenParentBeneath(current_.get(), parts);
    if (!parent.ok()) return std::nullopt;
    return QuickPlace(std::move(parent), parts.back(), final_);
  }

  std::optional<Place> Walk() {
    while (!pending_.empty()) {
      std::string name = std::move(pending_.back());
      pending_.pop_back();
      if (name.empty() || name == ".") continue;
      if (name == "..") {
        if (!Climb()) return std::nullopt;
        continue;
      }
      const bool last = pending_.empty();
      Descriptor next = OpenComponent(current_.get(), name);
      if (!next.ok() && errno == ENOENT && make_ && !last) {
        if (mkdirat(current_.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
          return std::nullopt;
        next = OpenComponent(current_.get(), name);
      }
      if (!next.ok()) {
        if (errno != ENOENT || !last || followedFinal_) return std::nullopt;
        return Place{std::move(current_), name};  // a new file's name
      }
      struct stat info {};
      if (fstat(next.get(), &info) != 0) return std::nullopt;
      if (S_ISLNK(info.st_mode)) {
        if (last && final_ == FinalLink::kNever) return Place{std::move(current_), name};
        if (!Follow(next.get(), last)) return std::nullopt;
        continue;
      }
      if (last) {
        if (followedFinal_ && !FinalFits(info, name)) return std::nullopt;
        return Place{std::move(current_), name};
      }
      if (!S_ISDIR(info.st_mode)) return std::nullopt;
      ancestors_.push_back(IdOf(info));
      current_ = std::move(next);
    }
    if (followedFinal_ && final_ == FinalLink::kSameExtension) return std::nullopt;
    return Place{std::move(current_), ""};
  }

  bool FinalFits(const struct stat& info, const std::string& name) const {
    switch (final_) {
      case FinalLink::kDirectory:
        return S_ISDIR(info.st_mode);
      case FinalLink::kSameExtension:
        return S_ISREG(info.st_mode) && SameExtension(name, extension_);
      default:
        return true;
    }
  }

  // Puts a symlink's target in front of what is still to walk.
  bool Follow(int link, bool last) {
    if (++links_ > kMostLinks) return false;
    if (last) followedFinal_ = true;
    char buffer[PATH_MAX];
    const ssize_t length = readlinkat(link, "", buffer, sizeof buffer);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer)) return false;
    const std::string_view target(buffer, static_cast<std::size_t>(length));
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= target.size();) {
      std::size_t slash = target.find('/', at);
      if (slash == std::string_view::npos) slash = target.size();
      parts.emplace_back(target.substr(at, slash - at));
      at = slash + 1;
    }
    pending_.insert(pending_.end(), parts.rbegin(), parts.rend());
    return target[0] != '/' || Relocate("/");
  }

  bool Climb() {
    if (ancestors_.size() <= 1) {
      if (root_.empty()) root_ = RealPathOf(driveRoot_);
      return !root_.empty() && Relocate(ParentOf(root_));
    }
    Descriptor up = OpenComponent(current_.get(), "..", O_DIRECTORY);
    struct stat info {};
    // A directory moved away meanwhile has another parent: refused.
    if (!up.ok() || fstat(up.get(), &info) != 0) return false;
    if (!(IdOf(info) == ancestors_[ancestors_.size() - 2])) return false;
    ancestors_.pop_back();
    current_ = std::move(up);
    return true;
  }

  // Goes on from a host path outside the drive walked so far (an absolute
  // symlink, or ".." above a drive's root): the next components are taken as
  // text while it lies on the way to some drive's root, until it reaches one.
  bool Relocate(std::string base) {
    if (roots_.empty()) {
      for (const char letter : drives_.Letters()) {
        std::string real = RealPathOf(*drives_.DriveRoot(letter));
        if (!real.empty()) roots_.push_back(std::move(real));
      }
    }
    for (;;) {
      const std::string* holder = nullptr;
      bool onTheWay = false;
      for (const std::string& root : roots_) {
        if (HostPathIsUnder(base, root) && (!holder || root.size() > holder->size()))
          holder = &root;
        onTheWay = onTheWay || HostPathIsUnder(root, base);
      }
      if (holder) return Enter(*holder, base);
      if (!onTheWay || pending_.empty()) return false;
      std::string name = std::move(pending_.back());
      pending_.pop_back();
      if (name.empty() || name == ".") continue;
      if (name == "..") {
        base = ParentOf(base);
      } else {
        base = (base == "/" ? "" : base) + "/" + name;
      }
    }
  }

  // Starts again at a drive's root; what base holds below it is walked next.
  bool Enter(const std::string& root, const std::string& base) {
    if (root.empty()) return false;
    Descriptor fd(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!fd.ok() || fstat(fd.get(), &info) != 0) return false;
    root_ = root;
    current_ = std::move(fd);
    ancestors_.assign(1, IdOf(info));
    if (base.size() > root.size()) {
      std::vector<std::string> below;
      const std::string rest = base.substr(root == "/" ? 1 : root.size() + 1);
      for (std::size_t at = 0; at <= rest.size();) {
        std::size_t slash = rest.find('/', at);
        if (slash == std::string::npos) slash = rest.size();
        below.push_back(rest.substr(at, slash - at));
        at = slash + 1;
      }
      pending_.insert(pending_.end(), below.rbegin(), below.rend());
    }
    return true;
  }

  const DriveMap& drives_;
  FinalLink final_;
  bool make_;
  bool quick_;
  std::vector<std::string> pending_;
  Descriptor current_;
  std::vector<NodeId> ancestors_;
  std::string driveRoot_;           // the drive's entry in the drive map, where the walk began
  std::string root_;                // real host path of the drive walked ("" until needed)
  std::vector<std::string> roots_;  // real host paths of every drive, once needed
  std::string extension_;           // the path's own last component
  int links_ = 0;
  bool followedFinal_ = false;
};

std::string DescriptorPath(int fd) {
  char buffer[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(self.c_str(), buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

std::string_view ExtensionOf(std::string_view name) {
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// A cluster path's drive letter and components, when it may be looked at.
struct OnDrive {
  char letter = 0;
  std::vector<std::string> parts;
};

std::optional<OnDrive> Split(const DriveMap& drives, std::string_view clusterPath) {
  if (clusterPath.size() > kLongestClusterPath || HasControlCharacter(clusterPath)) {
    return std::nullopt;
  }
  const auto letter = DriveLetterOf(clusterPath);
  if (!letter || !drives.DriveRoot(*letter)) return std::nullopt;
  return OnDrive{*letter, PathComponents(clusterPath)};
}

std::optional<Place> Walked(const DriveMap& drives, const OnDrive& path, FinalLink finalLink,
                            bool makeDirectories, bool quick) {
  return DriveWalk(drives, finalLink, makeDirectories, quick)
      .Run(*drives.DriveRoot(path.letter), path.parts);
}

// relative opened beneath the drive's held root; tried once more with the
// root opened afresh when it had gone stale.
Descriptor OpenBeneathHeld(DriveRoots& roots, char letter, const std::string& relative,
                           std::uint64_t flags) {
  for (int round = 0;; ++round) {
    const int root = roots.Root(letter);
    if (root < 0) return Descriptor();
    Descriptor fd = OpenBeneath(root, relative, flags);
    const int error = errno;
    if (fd.ok() || round > 0 || !roots.WentStale(letter, error)) {
      errno = error;
      return fd;
    }
  }
}

// The directory holding the path's last component, beneath the held root.
Descriptor OpenParentHeld(DriveRoots& roots, const OnDrive& path) {
  if (path.parts.size() >= 2) {
    return OpenBeneathHeld(roots, path.letter, Joined(path.parts, path.parts.size() - 1),
                           O_PATH | O_DIRECTORY);
  }
  int root = roots.Root(path.letter);
  // A file at the root is opened from the root itself, so no call beneath
  // it can find the root removed: asked here (one fstat).
  if (root >= 0 && roots.WentStale(path.letter, ENOENT)) root = roots.Root(path.letter);
  return Descriptor(root < 0 ? -1 : fcntl(root, F_DUPFD_CLOEXEC, 0));
}

}  // namespace

bool SameExtension(std::string_view a, std::string_view b) {
  return Upper(ExtensionOf(a)) == Upper(ExtensionOf(b));
}

std::optional<Place> PlaceOnDrives(const DriveMap& drives, std::string_view clusterPath,
                                   FinalLink finalLink, bool makeDirectories) {
  const auto path = Split(drives, clusterPath);
  if (!path) return std::nullopt;
  return Walked(drives, *path, finalLink, makeDirectories, true);
}

std::optional<Place> PlaceOnDrives(DriveRoots& roots, std::string_view clusterPath,
                                   FinalLink finalLink) {
  const auto path = Split(roots.Drives(), clusterPath);
  if (!path) return std::nullopt;
  if (!path->parts.empty()) {
    Descriptor parent = OpenParentHeld(roots, *path);
    if (parent.ok()) {
      if (auto place = QuickPlace(std::move(parent), path->parts.back(), finalLink)) return place;
    }
  }
  return Walked(roots.Drives(), *path, finalLink, false, false);
}

Look LookOnDrives(DriveRoots& roots, std::string_view clusterPath, struct stat& info) {
  const auto path = Split(roots.Drives(), clusterPath);
  if (!path || path->parts.empty()) return Look::kNotTold;
  const Descriptor fd = OpenBeneathHeld(
      roots, path->letter, Joined(path->parts, path->parts.size()), O_PATH | O_NOFOLLOW);
  if (!fd.ok()) return errno == ENOENT || errno == ENOTDIR ? Look::kMissing : Look::kNotTold;
  return fstat(fd.get(), &info) == 0 ? Look::kFound : Look::kNotTold;
}

std::optional<std::string> ConfineToDrives(const DriveMap& drives, std::string_view clusterPath) {
  const auto place = PlaceOnDrives(drives, clusterPath, FinalLink::kAny);
  if (!place) return std::nullopt;
  const std::string directory = DescriptorPath(place->directory.get());
  if (directory.empty()) return std::nullopt;
  if (place->name.empty()) return directory;
  return (directory == "/" ? "" : directory) + "/" + place->name;
}

}  // namespace yav
