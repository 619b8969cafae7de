/*
 * Finds and vets node files. IsNodeId limits an ID to one plain file-name part. NodeFilePrefix
 * reads the nodes directory from the root databank and then the "Prefix" from the node's own file
 * in it. LocalPrefixProblem checks that a local prefix resolves to a real node folder that the
 * relaying node's own drives cannot reach.
 */
#include "cluster/node_directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "common/text.h"

namespace yav {

bool IsNodeId(std::string_view untrimmed) {
  const std::string_view id = TrimView(untrimmed);
  // A ".." anywhere in the ID is refused, not only as a whole part, so "a..b" fails too.
  if (id.empty() || id == "." || id.find("..") != std::string_view::npos) return false;
  return std::none_of(id.begin(), id.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '\\' || c == '/' || c == '[' || c == ']' || byte < 0x20 || byte == 0x7F;
  });
}

std::optional<std::string> NodeFilePrefix(Databank& data, std::string_view id) {
  const std::string name = Trim(id);
  // The ID is trimmed first, so " N1 " and "N1" read the same file.
  if (!IsNodeId(name)) return std::nullopt;
  const std::string nodes = data.Query(kRootDatabank, "ZIZU Cluster Nodes");
  // An unset or empty nodes entry is answered the same way as an unknown node.
  if (nodes.empty()) return std::nullopt;
  const std::string prefix = data.Query(nodes + "\\" + name, "Prefix");
  if (prefix.empty()) return std::nullopt;
  return prefix;
}

namespace {

bool IsKind(const std::string& path, mode_t kind) {
  struct stat status {};
  // lstat counts a symlink as its own kind, so a dosdevices folder or a FileLoc that is a symlink
  // fails the check.
  return lstat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == kind;
}

}  // namespace

std::string LocalPrefixProblem(const std::string& prefix, const DriveMap& viaDrives) {
  if (prefix.empty() || prefix[0] != '/') return "its prefix is not an absolute host directory";
  std::error_code error;
  // canonical resolves symlinks and "..", so the drive check below compares real locations. A
  // prefix reached through a link into a drive is still caught.
  const std::string real = std::filesystem::canonical(prefix, error).string();
  if (error) return "its prefix " + prefix + " does not exist";
  for (const char letter : viaDrives.Letters()) {
    const auto root = viaDrives.DriveRoot(letter);
    if (!root) continue;
    const std::string realRoot = std::filesystem::canonical(*root, error).string();
    // A drive whose folder cannot be resolved is skipped.
    if (error || realRoot == "/") continue;
    if (HostPathIsUnder(real, realRoot)) {
      return std::string("its prefix lies on drive ") + letter +
             ": of this node, where requests write files";
    }
  }
  if (!IsKind(real + "/dosdevices", S_IFDIR)) return "its prefix holds no drive map (dosdevices/)";
  // The root databank is located through the drive map found in the prefix itself, and it must be
  // a regular file.
  const auto root = DriveMap(real).ToHost(kRootDatabank);
  if (!root || !IsKind(*root, S_IFREG)) return "its prefix holds no node (no C:\\FileLoc)";
  return "";
}

}  // namespace yav
