/*
 * Builds a map from upper-case drive letter to the host path of each "x:" entry in
 * prefix/dosdevices, and converts paths both ways through it. The constructor reads the folder
 * once; Reload clears and rereads it, counting each reading so that callers can tell when a host
 * path they made may be out of date. ToHost joins a drive's root with the cluster path's
 * components, while ToCluster resolves the real path of both the host path and every root and
 * picks the longest root that contains it. ChoosePrefix picks the prefix directory by precedence.
 */
#include "platform/drive_map.h"

#include <dirent.h>

#include <climits>
#include <cstdlib>

#include "platform/cluster_path.h"

namespace yav {

DriveMap::DriveMap(std::string prefix) : prefix_(std::move(prefix)) {
  Reload();
}

static bool IsDriveEntry(const std::string& name) {
  if (name.size() != 2 || name[1] != ':') return false;
  const char c = name[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void DriveMap::Reload() {
  // The count rises even when the folder cannot be opened, so a map emptied that way still counts
  // as a new reading.
  ++readings_;
  roots_.clear();
  const std::string devices = prefix_ + "/dosdevices";
  if (DIR* dir = opendir(devices.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (!IsDriveEntry(name)) continue;
      const bool lower = name[0] >= 'a';
      // Subtracting 32 turns an ASCII lower-case letter into upper case: 'c' becomes 'C', so both
      // spellings share one key.
      const char letter = static_cast<char>(lower ? name[0] - 32 : name[0]);
      // A lower-case entry, as Wine writes them, wins over an upper-case one.
      if (lower || !roots_.count(letter)) roots_.insert_or_assign(letter, devices + "/" + name);
    }
    closedir(dir);
  }
}

std::optional<std::string> DriveMap::DriveRoot(char letter) const {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  const auto found = roots_.find(letter);
  if (found == roots_.end()) return std::nullopt;
  return found->second;
}

std::vector<char> DriveMap::Letters() const {
  std::vector<char> letters;
  for (const auto& [letter, root] : roots_) letters.push_back(letter);
  return letters;
}

std::optional<std::string> DriveMap::ToHost(std::string_view clusterPath) const {
  const auto letter = DriveLetterOf(clusterPath);
  if (!letter) return std::nullopt;
  const auto found = roots_.find(*letter);  // upper case, as the map keeps it
  if (found == roots_.end()) return std::nullopt;
  // Built in place: a look at a file costs little more than this.
  std::string host = found->second == "/" ? "" : found->second;
  host.reserve(host.size() + clusterPath.size() + 1);
  // A root of "/" starts the path empty, so "C:\\Windows" becomes "/Windows" rather than
  // "//Windows".
  for (const std::string& part : PathComponents(clusterPath)) host.append(1, '/').append(part);
  // Only a "/" root with no components gets here, and the result is the root itself.
  if (host.empty()) return std::string("/");
  // A trailing separator still asks for a directory, as it does in the cluster.
  const char last = clusterPath.back();
  // For example, "C:\\dir\\" with C mapped to /p gives "/p/dir/".
  if ((last == '\\' || last == '/') && host.back() != '/') host += '/';
  return host;
}

static std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  // When realpath fails, for instance because the path is missing, the path is compared as given.
  return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

bool HostPathIsUnder(const std::string& path, const std::string& root) {
  // The root "/" contains every absolute path.
  if (root == "/") return !path.empty() && path[0] == '/';
  // The slash check keeps "/data2" from counting as lying under "/data".
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

std::optional<std::string> DriveMap::ToCluster(const std::string& hostPath) const {
  const std::string real = RealPath(hostPath);
  std::optional<char> best;
  std::string bestRoot;
  for (const auto& [letter, root] : roots_) {
    std::string realRoot = RealPath(root);
    if (!HostPathIsUnder(real, realRoot)) continue;
    // Only a strictly longer root replaces the best one, so on a tie the first letter in map order
    // wins. With C at "/" and D at "/home", "/home/u" picks D.
    if (best && realRoot.size() <= bestRoot.size()) continue;
    best = letter;
    bestRoot = std::move(realRoot);
  }
  if (!best) return std::nullopt;
  std::string rest = bestRoot == "/" ? real : real.substr(bestRoot.size());
  for (char& c : rest) c = c == '/' ? '\\' : c;
  while (!rest.empty() && rest.back() == '\\') rest.pop_back();
  return std::string(1, *best) + ":" + rest;
}

std::string ChoosePrefix(const std::string& fromCommandLine, const std::string& yavPrefixVariable,
                         const std::string& homeVariable) {
  if (!fromCommandLine.empty()) return fromCommandLine;
  if (!yavPrefixVariable.empty()) return yavPrefixVariable;
  // With all three empty the prefix is "./.yav".
  return (homeVariable.empty() ? std::string(".") : homeVariable) + "/.yav";
}

}  // namespace yav
