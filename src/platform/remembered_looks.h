// A look at a file in one call where one call can tell no more than the
// confined look does (the walk beneath the drive's root, four calls: see
// drive_roots.h and path_confinement.h).
//
// The one call is an lstat of the file's host path, which the kernel
// resolves as everything stands at that moment: the drive map's entry, every
// mount, every folder on the way. Its answer is taken in two cases only:
// - Nothing by that name, every symlink followed (ENOENT): the confined
//   look, which follows fewer, finds nothing either.
// - The very file the last confined look of the same cluster path found,
//   unchanged since: the same device and inode, type and permissions, link
//   count, size, modification time and change time. The kernel moves a
//   file's change time at every change of it (a write, a rename, a link
//   made or removed, new permissions, new times set), and no call sets it
//   back; the facts answered are thus field for field the ones found on the
//   drive.
// Anything else (another file, a symlink, an error, a path with "..") is
// left to the confined look, and what it finds is remembered.
//
// There is no window between a change and its being seen: nothing is
// watched, each look resolves the path anew. A folder of the path swapped
// for a symlink out of the drive, a folder renamed and another put at its
// name, the drive map pointed elsewhere, a volume mounted on the way: the
// next lstat reaches another file (or none) and the confined look decides.
// The one thing answered that a confined look would not: when a folder of
// the path was moved out of the drive (a rename on the same mount) with a
// symlink to it left at its name, and the file in it is unchanged, the
// file's facts as found inside the drive. That tells nothing from outside
// (the facts are the ones seen inside, about the same unchanged file), and
// nothing is opened, read or written this way: every open goes beneath the
// drive's root, where the symlink is refused.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/drive_map.h"

namespace yav {

class RememberedLooks {
 public:
  explicit RememberedLooks(const DriveMap& drives) : drives_(drives) {}

  enum class Glance {
    kMissing,  // nothing by that name
    kKnown,    // info holds the remembered file's facts, unchanged
    kAsk,      // the confined look decides
  };
  // One lstat of clusterPath's host path (no call off the drives).
  Glance Look(const std::string& clusterPath, struct stat& info);
  // What a confined look of clusterPath found; symlinks are not remembered.
  void Remember(const std::string& clusterPath, const struct stat& info);

 private:
  struct Facts {
    dev_t device;
    ino_t inode;
    mode_t mode;
    nlink_t links;
    off_t size;
    timespec modified;
    timespec changed;
  };
  struct Found {
    std::string hostPath;  // made from the drive map's reading below
    std::uint64_t mapReading;
    Facts facts;
  };
  static Facts FactsOf(const struct stat& info);
  static bool Same(const Facts& a, const Facts& b);
  // The remembered look of clusterPath, made from the drive map as it reads now.
  const Found* Remembered(const std::string& clusterPath) const;

  const DriveMap& drives_;
  std::unordered_map<std::string, Found> found_;  // by cluster path as asked
};

}  // namespace yav
