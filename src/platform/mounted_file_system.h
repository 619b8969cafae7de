// Which file system holds a directory, from statfs and /proc/self/mountinfo,
// and whether it is one known to break the cluster's file protocols (locks
// that do not cross computers, times in whole seconds, no atomic rename).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace yav {

class DriveMap;

struct MountedFileSystem {
  std::string mountPoint;
  std::string type;     // "ext4", "fuse.glusterfs", "fuse.sshfs", "nfs4", ...
  std::string source;   // "server:volume", "user@host:dir", "/dev/sda1"
  std::string options;  // the mount's and the super block's options, comma-joined
};

// The mount of device (major:minor as stat gives it) in mountinfo text;
// among several (bind mounts) the one whose mount point is the longest
// leading part of realPath.
std::optional<MountedFileSystem> FindMount(const std::string& mountinfo, unsigned major,
                                           unsigned minor, const std::string& realPath);

// Why the file system breaks the protocols; "" when it is not known to.
std::string ProtocolTrouble(const MountedFileSystem& mount);

// The mount holding a host directory on this machine; none when it cannot
// be found.
std::optional<MountedFileSystem> MountOf(const std::string& hostDirectory);

// Whether a lease granted on a file of this file system (statfs f_type; none
// when statfs failed) proves that no other handle holds the file. FUSE, NFS,
// CIFS/SMB and the cluster file systems grant leases seeing only this
// computer's openers, not another computer's.
bool LeaseIsProof(std::optional<long> fileSystemType);

// The statfs f_type of the file system holding an open file; none when
// fstatfs fails.
std::optional<long> FileSystemTypeOf(int fd);

// One line per mapped drive on a file system known to break the protocols
// (each mount named once): drive, mount point, type, source and why.
std::vector<std::string> FileSystemWarnings(const DriveMap& drives);

}  // namespace yav
