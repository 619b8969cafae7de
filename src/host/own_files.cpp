/*
 * Decides whether a path a request names would land on one of the node's own files or folders.
 * Places gathers the root databank, the executable directory and every drive path named by the
 * root databank and by the OPEN index, each marked as a folder or a file by whether it is a
 * directory when gathered. Why matches the request's path against them by the file identity Stat
 * reports rather than by spelling. FolderPart and LastComponent split backslash paths for both.
 */
#include "host/own_files.h"

#include "common/text.h"
#include "platform/cluster_path.h"

namespace yav {

std::string FolderPart(const std::string& path) {
  const std::size_t cut = path.find_last_of('\\');
  if (cut == std::string::npos) return "";
  // A cut at index 2 is the drive's root: FolderPart("C:\FileLoc") gives "C:\", and
  // FolderPart("C:\") gives "C:\" again, which is why callers that walk upwards need their own
  // stop.
  if (cut <= 2 && path.size() > 1 && path[1] == ':') return path.substr(0, 2) + "\\";
  return path.substr(0, cut);
}

std::string LastComponent(const std::string& path) {
  const std::size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Every value of a databank that is a path on a drive.
void OwnFiles::AddNamed(std::vector<Place>& places, const std::string& databank) {
  const auto lines = files_.ReadLines(databank);
  if (!lines) return;
  for (const std::string& line : *lines) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string value = Trim(line.substr(equals + 1));
    if (!DriveLetterOf(value)) continue;
    // Whether a place is a folder is fixed now; a named path that does not exist yet is taken as a
    // file and later matched by folder and name.
    places.push_back({value, files_.IsDirectory(value)});
  }
}

std::vector<OwnFiles::Place> OwnFiles::Places() {
  std::vector<Place> places{{kRootDatabank, false}, {environment_.ExecutableDirectory(), true}};
  AddNamed(places, kRootDatabank);
  const std::string index = data_.Query(kRootDatabank, "OPEN databanks");
  if (!index.empty()) AddNamed(places, index);
  return places;
}

std::string OwnFiles::Why(const std::string& path) {
  const auto target = files_.Stat(path);
  const auto folder = files_.Stat(FolderPart(path));
  const std::string name = Upper(LastComponent(path));
  // The folders the path lies in, as they resolve, from its own upwards.
  std::vector<std::uint64_t> ancestors;
  // The path itself counts as an ancestor only when it is an existing directory, so a destination
  // that is one of the node's folders is refused as well.
  if (target && target->isDirectory) ancestors.push_back(target->fileId);
  for (std::string up = FolderPart(path); !up.empty(); up = FolderPart(up)) {
    // A folder that cannot be stat'ed adds nothing; the walk ends after a root of three characters
    // or less, such as "C:\".
    if (const auto stat = files_.Stat(up)) ancestors.push_back(stat->fileId);
    if (up.size() <= 3) break;  // the drive's root
  }
  for (const Place& place : Places()) {
    const auto own = files_.Stat(place.path);
    if (place.folder) {
      if (!own) continue;
      for (std::uint64_t id : ancestors) {
        if (id == own->fileId) return path + " lies in the node's own folder " + place.path;
      }
      continue;
    }
    // Checked by identity first, which needs both files to exist; the folder-and-name test below
    // covers a place whose file is not there yet.
    if (own && target && target->isFile && target->fileId == own->fileId) {
      return path + " is the node's own " + place.path;
    }
    // Not there yet: the same name in the same folder.
    const auto ownFolder = files_.Stat(FolderPart(place.path));
    if (ownFolder && folder && ownFolder->fileId == folder->fileId &&
        Upper(LastComponent(place.path)) == name) {
      return path + " is the node's own " + place.path;
    }
  }
  return "";
}

}  // namespace yav
