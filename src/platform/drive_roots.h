// The root directories of the mapped drives, each opened once and held by
// the file system that uses them, so that a look at a file costs one call
// beneath its drive's root instead of a walk that opens the root first.
//
// A held root is let go, and opened again at the next look, when the mount
// table changes (a volume mounted or unmounted where a drive lies), when an
// entry of the drive map's folder is made, removed or replaced (a drive
// letter pointed at another medium), when the map itself names another
// folder, and when a call beneath it finds it stale (ESTALE, or the folder
// removed). Watching costs one poll per look, which touches no file system.
// Where the watches cannot be set up, nothing is held: every look opens its
// root afresh.
#pragma once

#include <map>
#include <string>

#include "platform/drive_map.h"
#include "platform/posix_io.h"

namespace yav {

class DriveRoots {
 public:
  explicit DriveRoots(const DriveMap& drives) : drives_(drives) {}

  // The root of a drive ("C" or "c"), opened with O_PATH; not ok when the
  // drive is not mapped or its root cannot be opened. Borrowed: valid until
  // the next call of this object.
  int Root(char letter);
  // After a call beneath Root(letter) failed with error: whether the root
  // had gone stale, in which case it is let go and a second try is worth it.
  bool WentStale(char letter, int error);
  const DriveMap& Drives() const { return drives_; }

 private:
  struct Held {
    std::string path;  // the drive map's entry it was opened from
    posix::Descriptor fd;
  };
  // Whether the roots held so far may still be used (never, unwatched: each
  // look then opens its root afresh).
  bool Unchanged();
  bool Watch();

  const DriveMap& drives_;
  posix::Descriptor mounts_;   // /proc/self/mountinfo: polled for changes of the mount table
  posix::Descriptor entries_;  // inotify on the drive map's folder
  enum class Watching { kNotYet, kYes, kNever } watch_ = Watching::kNotYet;
  std::map<char, Held> held_;  // by upper-case letter
};

}  // namespace yav
