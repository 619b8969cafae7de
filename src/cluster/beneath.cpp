/*
 * Turns a cluster path such as "C:\Banks\bank" into descriptors opened beneath the host folder of
 * its drive. SplitAtDrive checks the drive letter, opens the mapped root with O_PATH and rebuilds
 * the rest as "/"-joined parts. OpenBelow then resolves that rest from the root descriptor in one
 * openat2 call. OpenSourceBeneath opens the last part itself without following a link, and reopens
 * it read-only through /proc only after fstat shows a regular file. OpenDestinationBeneath opens
 * only the parent folder and inspects the last name with fstatat. Each failure is returned as text
 * through WhyNotOpened or WhatItIs, not as an error code.
 */
#include "cluster/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace yav {

// The path is good only while the descriptor stays open, and only in this process or a program
// that inherits that number.
std::string DescriptorPath(const Descriptor& descriptor) {
  return "/proc/self/fd/" + std::to_string(descriptor.get());
}

namespace {

// A cluster path split at its drive: the drive's open directory and the
// rest with "/" between its parts ("" for the drive itself).
struct DrivePath {
  Descriptor root;
  std::string rest;
  std::string problem;
};

// Example: "c:\Banks\\bank\" opens the root that DriveRoot gives for 'c'. The leading separator is
// skipped, the doubled one is skipped because rest already ends in "/", and the trailing one is
// popped, which leaves "Banks/bank".
DrivePath SplitAtDrive(const DriveMap& drives, std::string_view clusterPath) {
  DrivePath result;
  // A bare "C:" passes and leaves rest empty, which names the drive folder itself.
  if (clusterPath.size() < 2 || clusterPath[1] != ':' ||
      !std::isalpha(static_cast<unsigned char>(clusterPath[0]))) {
    result.problem = "the path has no drive letter";
    return result;
  }
  const auto root = drives.DriveRoot(clusterPath[0]);
  if (!root) {
    result.problem = "drive " + std::string(clusterPath.substr(0, 2)) + " is not mapped";
    return result;
  }
  // The root is opened O_PATH because it only serves as the starting point for openat2 and fstatat
  // and is never read. Any failure here is reported as a missing folder, whatever errno says.
  result.root = Descriptor(open(root->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!result.root.ok()) {
    result.problem = "the folder of drive " + std::string(clusterPath.substr(0, 2)) + " is missing";
    return result;
  }
  // Dots are copied unchanged. A ".." that would climb above the root reaches openat2, and
  // RESOLVE_BENEATH refuses it there.
  for (char c : clusterPath.substr(2)) {
    const char part = c == '\\' ? '/' : c;
    // Empty parts ("a\\b", a leading "\") name nothing of their own.
    if (part == '/' && (result.rest.empty() || result.rest.back() == '/')) continue;
    result.rest += part;
  }
  while (!result.rest.empty() && result.rest.back() == '/') result.rest.pop_back();
  return result;
}

// Turns the errno left by a failed open or stat into the reason text of a problem. EXDEV and ELOOP
// come from the RESOLVE_ and O_NOFOLLOW limits, and ENOSYS comes from a kernel without openat2.
std::string WhyNotOpened(int error) {
  switch (error) {
    case ENOENT:
      return "no such file";
    case EXDEV:
      return "the path leads out of its drive (\"..\" or a symlink)";
    case ELOOP:
      return "the path leads through a symlink out of its drive or in a loop";
    case ENOTDIR:
      return "a part of the path is not a folder";
    case EACCES:
    case EPERM:
      return "no access";
    case ENAMETOOLONG:
      return "the name is too long";
    case ENOSYS:
      return "this kernel cannot open a path beneath a folder (openat2)";
    default:
      return "cannot open it (error " + std::to_string(error) + ")";
  }
}

// An empty rest means the drive folder itself. It is duplicated, so the caller owns a descriptor
// of its own, and flags are ignored. openat2 can fail with EAGAIN when a rename races the lookup
// under RESOLVE_BENEATH, so that case is retried.
Descriptor OpenBelow(const Descriptor& root, const std::string& rest, std::uint64_t flags) {
  if (rest.empty()) return Descriptor(fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = -1;
  do {
    fd = syscall(SYS_openat2, root.get(), rest.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EAGAIN);
  return Descriptor(static_cast<int>(fd));
}

// Only called for a mode that is not a regular file, so anything left over, such as a character or
// block device, is reported as "a device".
std::string WhatItIs(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symlink";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

}  // namespace

OpenedSource OpenSourceBeneath(const DriveMap& drives, std::string_view clusterPath) {
  OpenedSource source;
  DrivePath path = SplitAtDrive(drives, clusterPath);
  if (!path.problem.empty()) {
    source.problem = path.problem;
    return source;
  }
  // O_PATH opens whatever is there without side effects (a FIFO does not
  // block, a device is not opened); only a regular file is read.
  const Descriptor found = OpenBelow(path.root, path.rest, O_PATH | O_NOFOLLOW);
  if (!found.ok()) {
    source.problem = WhyNotOpened(errno);
    return source;
  }
  // Because of O_NOFOLLOW, a symlink as the last part is opened as the link itself, so fstat sees
  // a symlink and it is refused below.
  struct stat status {};
  if (fstat(found.get(), &status) != 0) {
    source.problem = WhyNotOpened(errno);
    return source;
  }
  if (!S_ISREG(status.st_mode)) {
    source.problem = "the source is " + WhatItIs(status.st_mode) + ", not a regular file";
    return source;
  }
  // Reopened through the descriptor: the same file, whatever the path
  // names by now.
  source.file = Descriptor(open(DescriptorPath(found).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (!source.file.ok()) source.problem = WhyNotOpened(errno);
  return source;
}

OpenedDestination OpenDestinationBeneath(const DriveMap& drives, std::string_view clusterPath) {
  OpenedDestination destination;
  DrivePath path = SplitAtDrive(drives, clusterPath);
  if (!path.problem.empty()) {
    destination.problem = path.problem;
    return destination;
  }
  // Example: rest "Banks/bank" gives folder "Banks" and name "bank". Rest "bank" gives folder "",
  // which is the drive folder through OpenBelow's duplicate. An empty rest gives an empty name and
  // is refused.
  const std::size_t slash = path.rest.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.rest.substr(0, slash);
  destination.name = slash == std::string::npos ? path.rest : path.rest.substr(slash + 1);
  if (destination.name.empty() || destination.name == "." || destination.name == "..") {
    destination.problem = "the destination names a folder, not a file";
    return destination;
  }
  // This open has no O_NOFOLLOW, so a symlink as the folder's last part is followed, but
  // RESOLVE_BENEATH still keeps the result inside the drive.
  destination.folder = OpenBelow(path.root, folder, O_PATH | O_DIRECTORY);
  if (!destination.folder.ok()) {
    destination.problem = "its folder: " + WhyNotOpened(errno);
    return destination;
  }
  struct stat status {};
  // AT_SYMLINK_NOFOLLOW makes a link at the destination name show as a link, which is refused.
  // ENOENT is not a problem: a missing destination leaves folder and name set and problem empty.
  if (fstatat(destination.folder.get(), destination.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
      0) {
    if (errno != ENOENT) destination.problem = WhyNotOpened(errno);
    return destination;
  }
  if (!S_ISREG(status.st_mode)) {
    destination.problem = "the destination is " + WhatItIs(status.st_mode) + ", not a file";
  }
  return destination;
}

}  // namespace yav
