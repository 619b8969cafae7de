// Opening a cluster path beneath its drive in one step: the drive's
// directory is opened once (the drive map is the administrator's), and the
// rest of the path is resolved from that descriptor with openat2 and
// RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS, so "..", an absolute symlink or
// a symlink leading out of the drive fails, and a folder swapped for a
// symlink after a check changes nothing: there is no second lookup.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/descriptor.h"
#include "platform/drive_map.h"

namespace yav {

// A regular file opened for reading beneath its drive.
struct OpenedSource {
  Descriptor file;      // read-only, close-on-exec
  std::string problem;  // why it was refused; empty when opened
};

// The folder a destination goes into, opened beneath its drive, and the
// destination's own name in it.
struct OpenedDestination {
  Descriptor folder;  // O_PATH, close-on-exec
  std::string name;   // one component: no "/", not "." or ".."
  std::string problem;
};

// Opens the source of a copy: only a regular file is taken (a folder, FIFO,
// device or a symlink as the last part is refused with the reason).
OpenedSource OpenSourceBeneath(const DriveMap& drives, std::string_view clusterPath);

// Opens the folder of a copy's destination; the destination itself may be
// missing or a regular file (a folder, symlink or anything else there is
// refused: the copy would not replace it by a file).
OpenedDestination OpenDestinationBeneath(const DriveMap& drives, std::string_view clusterPath);

// The path that reaches an open descriptor through /proc, for a program
// that inherits it ("/proc/self/fd/N").
std::string DescriptorPath(const Descriptor& descriptor);

}  // namespace yav
