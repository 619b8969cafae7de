/*
 * Finds the mount holding a host directory and judges whether its file system keeps the cluster's
 * file protocols. MountOf canonicalizes the path and stats it for its device numbers. It then has
 * FindMount pick the matching mountinfo line through ParseLine, and falls back to statfs when none
 * matches. ProtocolTrouble turns a mount's type and options into a reason. FileSystemWarnings runs
 * both for each drive root. LeaseIsProof and FileSystemTypeOf work on statfs f_type alone.
 */
#include "platform/mounted_file_system.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/drive_map.h"

namespace yav {

namespace {

constexpr long kFuseMagic = 0x65735546;

// statfs f_type of file systems whose leases do not see other computers.
constexpr long kLocalOnlyLeases[] = {
    kFuseMagic,  // FUSE (GlusterFS, sshfs, ...)
    0x6969,      // NFS
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2/3
    0x517B,      // SMB
    0x00C36400,  // Ceph
    0x01021997,  // 9P
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x01161970,  // GFS2
    0x7461636F,  // OCFS2
    0x47504653,  // GPFS
    0x0BD00BD0,  // Lustre
};

bool IsOctal(const std::string& digits) {
  return digits.find_first_not_of("01234567") == std::string::npos;
}

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field.substr(i + 1, 3))) {
      text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

bool HasOption(const std::string& options, const std::string& wanted) {
  std::stringstream stream(options);
  // Options are matched whole: "local_lock=none" does not match "local_lock=all".
  for (std::string option; std::getline(stream, option, ',');) {
    if (option == wanted) return true;
  }
  return false;
}

// Matches only at a component boundary: "/mnt/a" leads "/mnt/a" and "/mnt/a/b" but not "/mnt/ab";
// "/" leads every path.
bool Leads(const std::string& mountPoint, const std::string& path) {
  if (mountPoint == "/") return true;
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// One line: id parent major:minor root mount-point options [tags] - type source super.
std::optional<MountedFileSystem> ParseLine(const std::string& line, std::string& device) {
  std::istringstream fields(line);
  std::string id, parent, root, mountPoint, options, word;
  // device gets the major:minor field, handed back for FindMount to match.
  if (!(fields >> id >> parent >> device >> root >> mountPoint >> options)) return std::nullopt;
  // Skips optional tags; without a "-" the stream runs dry and the type read below fails.
  while (fields >> word && word != "-") {
  }
  MountedFileSystem mount;
  std::string super;
  if (!(fields >> mount.type >> mount.source)) return std::nullopt;
  // Super options are optional: a missing field does not refuse the line.
  fields >> super;
  mount.mountPoint = Unescape(mountPoint);
  mount.source = Unescape(mount.source);
  // Joined so HasOption searches the mount's and the super block's options together.
  mount.options = options + "," + super;
  return mount;
}

}  // namespace

std::optional<MountedFileSystem> FindMount(const std::string& mountinfo, unsigned major,
                                           unsigned minor, const std::string& realPath) {
  const std::string wanted = std::to_string(major) + ":" + std::to_string(minor);
  std::optional<MountedFileSystem> best;
  std::istringstream lines(mountinfo);
  for (std::string line; std::getline(lines, line);) {
    std::string device;
    const auto mount = ParseLine(line, device);
    if (!mount || device != wanted) continue;
    const bool leads = Leads(mount->mountPoint, realPath);
    const bool bestLeads = best && Leads(best->mountPoint, realPath);
    // The first match is kept unless a later one leads realPath and the kept one does not, or
    // leads with a longer mount point. For device 8:1 at "/" and "/srv/data" with realPath
    // "/srv/data/x", "/srv/data" wins.
    if (!best || (leads && (!bestLeads || mount->mountPoint.size() > best->mountPoint.size()))) {
      best = mount;
    }
  }
  return best;
}

std::string ProtocolTrouble(const MountedFileSystem& mount) {
  const std::string& type = mount.type;
  if (type == "fuse.sshfs" || type == "sshfs") {
    return "sshfs has no locks across computers, keeps times in whole seconds and cannot "
           "rename without replacing";
  }
  if ((type == "nfs" || type == "nfs4") &&
      (HasOption(mount.options, "nolock") || HasOption(mount.options, "local_lock=all") ||
       HasOption(mount.options, "local_lock=posix"))) {
    return "NFS mounted with local locks only (nolock or local_lock): locks do not cross "
           "computers";
  }
  if ((type == "cifs" || type == "smb3") && HasOption(mount.options, "nobrl")) {
    return "CIFS mounted with nobrl: locks do not cross computers";
  }
  return "";
}

std::optional<MountedFileSystem> MountOf(const std::string& hostDirectory) {
  std::error_code error;
  // Resolved so Leads compares real paths; a failed canonical or stat gives none.
  const std::string real = std::filesystem::canonical(hostDirectory, error).string();
  struct stat status {};
  if (error || stat(real.c_str(), &status) != 0) return std::nullopt;
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  auto mount = FindMount(text.str(), major(status.st_dev), minor(status.st_dev), real);
  // Without mountinfo, statfs still tells a FUSE file system apart.
  struct statfs system {};
  // Fallback only: the mount point is the directory itself, and type "fuse" matches no
  // ProtocolTrouble case.
  if (!mount && statfs(real.c_str(), &system) == 0 && system.f_type == kFuseMagic) {
    mount = MountedFileSystem{real, "fuse", "", ""};
  }
  return mount;
}

bool LeaseIsProof(std::optional<long> fileSystemType) {
  // A failed fstatfs proves nothing.
  if (!fileSystemType) return false;
  // Keeps the low 32 bits so a sign-extended f_type still equals the list's entries.
  const auto type = static_cast<unsigned long>(*fileSystemType) & 0xFFFFFFFFul;
  for (const long localOnly : kLocalOnlyLeases) {
    if (type == static_cast<unsigned long>(localOnly)) return false;
  }
  return true;
}

std::optional<long> FileSystemTypeOf(int fd) {
  struct statfs system {};
  if (fstatfs(fd, &system) != 0) return std::nullopt;
  return static_cast<long>(system.f_type);
}

std::vector<std::string> FileSystemWarnings(const DriveMap& drives) {
  std::vector<std::string> warnings;
  std::set<std::string> named;
  for (const char letter : drives.Letters()) {
    const auto root = drives.DriveRoot(letter);
    const auto mount = root ? MountOf(*root) : std::nullopt;
    // Drives sharing one troubled mount give a single warning, under the first letter Letters
    // yields.
    if (!mount || named.count(mount->mountPoint)) continue;
    const std::string trouble = ProtocolTrouble(*mount);
    if (trouble.empty()) continue;
    named.insert(mount->mountPoint);
    warnings.push_back(std::string(1, letter) + ": is on " + mount->mountPoint + " (" +
                       mount->type + " " + mount->source + "): " + trouble +
                       "; databanks and inboxes there can lose data (see docs/deploy.md)");
  }
  return warnings;
}

}  // namespace yav
