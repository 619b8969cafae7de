// The drive map: a prefix directory whose dosdevices/ holds one entry per
// drive ("c:", "d:", ... a directory or a symlink to one). Only those
// drives exist: a host path outside all of them has no cluster form, and
// the host's "/" is reachable only through a drive mapped to it on purpose.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yav {

class DriveMap {
 public:
  // Reads prefix/dosdevices once; Reload() reads it again.
  explicit DriveMap(std::string prefix);

  void Reload();
  const std::string& Prefix() const { return prefix_; }
  // How many times the map was read: a host path made from it is the one
  // made now while this is unchanged.
  std::uint64_t Readings() const { return readings_; }

  // The host directory of a drive ("C" or "c"); none when it is not mapped.
  std::optional<std::string> DriveRoot(char letter) const;
  // The mapped drive letters, upper case, in order.
  std::vector<char> Letters() const;

  // The host path of a cluster path; none for an unmapped drive, a UNC path
  // or a path without a drive letter.
  std::optional<std::string> ToHost(std::string_view clusterPath) const;
  // The cluster form of an existing host path: the drive whose target is the
  // longest prefix of its real path. No trailing backslash ("C:" for a root).
  std::optional<std::string> ToCluster(const std::string& hostPath) const;

 private:
  std::string prefix_;
  std::map<char, std::string> roots_;  // upper-case letter -> host directory
  std::uint64_t readings_ = 0;
};

// Whether a host path is root itself or lies below it (both without a
// trailing slash, except the root "/").
bool HostPathIsUnder(const std::string& path, const std::string& root);

// The prefix chosen by the command line, else $YAV_PREFIX, else $HOME/.yav.
std::string ChoosePrefix(const std::string& fromCommandLine, const std::string& yavPrefixVariable,
                         const std::string& homeVariable);

}  // namespace yav
