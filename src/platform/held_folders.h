// The folders of the files a node polls, held open for a second at a time,
// so that a poll is one look at the file's name below its folder.
//
// A poll of an inbox on a shared drive otherwise resolves every folder of
// its path anew: over FUSE with its caches off, GlusterFS's brick counts a
// lookup of each name and an attribute fetch of each folder (7 calls for a
// file two folders down, 3 below a held folder). A folder is found
// beneath its drive's root as every confined look finds it, and found
// again once it has been held for kHeldSeconds, or at once when the drive
// map was read again. Only a path polled again within kHeldSeconds is
// held: a folder found anew at every poll would cost more than the look by
// name it saves. Within that second a folder renamed, removed or
// replaced is still looked into where it now lies: a file put at the
// polled name in its stead is seen up to a second late. Only the file's
// facts are answered, never its content, and only for a plain file, a
// folder or nothing there; anything else (a symlink, a FIFO, an error) is
// left to the look by name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/drive_map.h"
#include "platform/file_system.h"
#include "platform/path_confinement.h"

namespace yav {

class HeldFolders {
 public:
  static constexpr double kHeldSeconds = 1.0;

  explicit HeldFolders(const DriveMap& drives) : drives_(drives) {}

  // What is at clusterPath, looked at below its folder as held (found with
  // place when it is not held, or held too long); none where the caller
  // looks by name.
  std::optional<FileSystem::Sighting> See(const std::string& clusterPath,
                                          const std::function<std::optional<Place>()>& place);

 private:
  struct Held {
    std::optional<Place> place;
    std::uint64_t mapReading = 0;
    double foundAt = 0;
    double polledAt = -1;
  };
  Held* Found(const std::string& clusterPath, const std::function<std::optional<Place>()>& place);

  const DriveMap& drives_;
  std::map<std::string, Held> held_;  // by cluster path
};

}  // namespace yav
