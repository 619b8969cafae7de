// Paths as the cluster writes them: a drive letter, ":", backslashes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yav {

// The drive letter of a path such as "C:\FileLoc", upper-cased; none for a
// relative path, a UNC path ("\\server\share") or any other form.
std::optional<char> DriveLetterOf(std::string_view clusterPath);

// The components after the drive, resolved the way the cluster's platform
// does it: "\" and "/" both separate, "." is dropped and ".." removes the
// component before it but never climbs above the drive's root.
std::vector<std::string> PathComponents(std::string_view clusterPath);

// The last component: the text after the last "\" (or the drive's ":").
std::string FileNameOf(std::string_view clusterPath);

// The directory part: everything before the last "\"; "" when there is none.
std::string DirectoryOf(std::string_view clusterPath);

}  // namespace yav
