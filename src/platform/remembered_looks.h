// A look at a file in one call where one call can tell no more than the
// confined look does (the walk beneath the drive's root, four calls: see
// drive_roots.h and path_confinement.h).
//
// The one call is an lstat, which the kernel resolves as everything stands
// at that moment: the drive map's entry, every mount, every folder on the
// way. Its answer is taken in two cases only:
// - A path not remembered, looked at by its host path: nothing by that name,
//   every symlink followed (ENOENT). The confined look, which follows fewer,
//   finds nothing either.
// - A remembered path, looked at from the drive map's folder held open (the
//   entry, "c:/Inbox/f.txt", resolved below it: as cheap as a bare stat of
//   the file's real path): the very file the last confined look of the same
//   cluster path found, every fact unchanged (device and inode, type and
//   permissions, link count, size, modification and change times). The
//   kernel moves a file's change time at every change of it (a write, a
//   rename, a link made or removed, new permissions, new times set), and no
//   call on the file sets it back; whatever the way the lstat went, the facts
//   answered are field for field the ones found on the drive.
// Anything else (another file, a symlink, nothing there, an error, a path
// with "..", the drive map read again) is left to the confined look, and
// what it finds is remembered (or, when it finds nothing, forgotten).
//
// There is no window between a change and its being seen: nothing is
// watched, each look resolves the path anew. A folder of the path swapped
// for a symlink out of the drive, a folder renamed and another put at its
// name, the drive map pointed elsewhere, a volume mounted on the way: the
// next lstat reaches another file (or none) and the confined look decides.
// The one thing answered that a confined look would not: when a folder of
// the path (or the node's prefix with the map's folder) was moved out of
// the drives whole (a rename on the same mount) with a symlink to it left
// at its name, and the file in it is unchanged, the file's facts as found
// inside the drive. That tells nothing from outside (the facts are the ones
// seen inside, about the same unchanged file), and nothing is opened, read
// or written this way: every open goes beneath the drive's root, where the
// symlink is refused.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/drive_map.h"
#include "platform/posix_io.h"

namespace yav {

class RememberedLooks {
 public:
  explicit RememberedLooks(const DriveMap& drives) : drives_(drives) {}

  enum class Glance {
    kMissing,  // nothing by that name
    kKnown,    // info holds the remembered file's facts, unchanged
    kAsk,      // the confined look decides
  };
  // One lstat for clusterPath (no call off the drives or with "..").
  Glance Look(const std::string& clusterPath, struct stat& info);
  // What a confined look of clusterPath found; symlinks are not remembered.
  void Remember(const std::string& clusterPath, const struct stat& info);
  // A confined look of clusterPath found nothing.
  void Forget(const std::string& clusterPath) { found_.erase(clusterPath); }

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
    std::string belowMap;  // the host path below the drive map's folder ("c:/bank")
    std::uint64_t mapReading;
    Facts facts;
  };
  static Facts FactsOf(const struct stat& info);
  static bool Same(const Facts& a, const Facts& b);
  // The remembered look of clusterPath, made from the drive map as it reads now.
  const Found* Remembered(const std::string& clusterPath) const;
  // The drive map's folder, opened at the map's present reading; -1 when not.
  int MapFolder();

  const DriveMap& drives_;
  std::unordered_map<std::string, Found> found_;  // by cluster path as asked
  posix::Descriptor mapFolder_;
  std::uint64_t mapFolderReading_ = 0;
};

}  // namespace yav
