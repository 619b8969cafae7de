// Keeps the files that requests from other computers name inside the node:
// a path is accepted only when, after "..", symlinks and the drive letter's
// case are resolved, it lies under the real directory of a mapped drive.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/drive_map.h"

namespace yav {

// The real host path of a cluster path that stays on the mapped drives:
// control characters, a missing or unmapped drive letter and UNC paths are
// refused; the deepest part that exists is resolved through its symlinks
// and must lie under the real directory of some mapped drive; a missing
// last part must not be a symlink of its own. None when refused.
std::optional<std::string> ConfineToDrives(const DriveMap& drives, std::string_view clusterPath);

// Whether a real host path (symlinks already resolved) lies under the real
// directory of some mapped drive.
bool InsideDrives(const DriveMap& drives, const std::string& realHostPath);

}  // namespace yav
