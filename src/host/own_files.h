// The node's own files: the root databank and every file and folder it
// names (STATUS, the settings and CD databanks, the inboxes, the console
// input, the relay's request folder, the temporary folder, ...), the
// programs databanks of the OPEN index, and the agent's run directory with
// the databanks, inboxes and logs kept there. No request may replace any of
// them: an incoming file would otherwise overwrite the node's configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "databank/databank.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace yav {

class OwnFiles {
 public:
  OwnFiles(FileSystem& files, Databank& data, const Environment& environment)
      : files_(files), data_(data), environment_(environment) {}

  // Why path may not be written by a request; "" when it may. A path is
  // told by what it leads to (any spelling, "..", symlinks, hard links),
  // and also when the file it names does not exist yet.
  std::string Why(const std::string& path);

 private:
  struct Place {
    std::string path;  // as the configuration names it
    bool folder = false;
  };
  std::vector<Place> Places();
  void AddNamed(std::vector<Place>& places, const std::string& databank);

  FileSystem& files_;
  Databank& data_;
  const Environment& environment_;
};

// The folder part of a cluster path ("C:\YAV" of "C:\YAV\STATUS", "C:\" of
// "C:\FileLoc"); and its last component.
std::string FolderPart(const std::string& path);
std::string LastComponent(const std::string& path);

}  // namespace yav
