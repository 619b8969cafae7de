// Keeps every file the agent touches on the node's mapped drives: a cluster
// path is resolved one component at a time from a descriptor of its drive's
// root, and the directory holding its last component is opened in the same
// step, so nothing can be swapped between a check and the open. A symlink is
// followed only while what it leads to lies on some mapped drive (another
// drive is fine); ".." in a symlink never climbs out of them. The cost is
// linear in the path's length: one openat2 call where the kernel has it and
// the path is short, else one open per component.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/drive_map.h"
#include "platform/drive_roots.h"
#include "platform/posix_io.h"

namespace yav {

// The longest cluster path taken, in bytes: the cluster's platform allows no
// longer one. Longer names are refused before they are looked at.
inline constexpr std::size_t kLongestClusterPath = 32767;

// What becomes of a path's last component when it is a symlink.
enum class FinalLink {
  kNever,          // not followed: the name itself is opened (and refused), renamed or removed
  kAny,            // followed to whatever it leads to on the drives, which must exist
  kDirectory,      // followed only to a directory on the drives
  kSameExtension,  // followed only to an existing file whose name ends as the path's does
};

// Where a path's last component lives: its directory, opened with O_PATH
// on the drives, and the component's name in it ("" when the path is that
// directory itself, as for a drive's root). Open the name relative to the
// directory with O_NOFOLLOW: a symlink put there since would be refused.
struct Place {
  posix::Descriptor directory;
  std::string name;
  // The name to give *at() calls: "." for the directory itself.
  const char* Name() const { return name.empty() ? "." : name.c_str(); }
};

// The place of a cluster path on the mapped drives; none for a path longer
// than kLongestClusterPath, a control character, a missing or unmapped
// drive letter, a UNC path, a missing
// directory on the way, a symlink leading out of the drives, more than 40
// symlinks, or a final symlink the rule refuses. With makeDirectories,
// missing directories on the way are created.
std::optional<Place> PlaceOnDrives(const DriveMap& drives, std::string_view clusterPath,
                                   FinalLink finalLink, bool makeDirectories = false);

// The same place, found from the drives' held roots: where the kernel can
// open the path's directory beneath its drive's root in one call (openat2
// with RESOLVE_BENEATH), that is the whole cost; else, or where the last
// component is a symlink to follow, the walk decides.
std::optional<Place> PlaceOnDrives(DriveRoots& roots, std::string_view clusterPath,
                                   FinalLink finalLink);

// What one look at a path's last component as it stands (a symlink is not
// followed) found beneath its drive's held root.
enum class Look {
  kFound,    // info holds the component's facts
  kMissing,  // nothing by that name, or a folder on the way missing
  kNotTold,  // not found in one call (a symlink on the way leads out of the
             // root, the kernel lacks the call, ...): the walk decides
};
Look LookOnDrives(DriveRoots& roots, std::string_view clusterPath, struct stat& info);

// The real host path of a cluster path that stays on the mapped drives (as
// PlaceOnDrives with FinalLink::kAny decides); none when refused.
std::optional<std::string> ConfineToDrives(const DriveMap& drives, std::string_view clusterPath);

// Whether two names end in the same extension (the text after the last
// ".", compared without regard to case; none is an extension of its own).
bool SameExtension(std::string_view a, std::string_view b);

}  // namespace yav
