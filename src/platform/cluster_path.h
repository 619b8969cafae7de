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

// Whether a name holds NUL or another control character (below 0x20, 0x7F),
// which no file a request names may carry.
bool HasControlCharacter(std::string_view name);
// A name from another computer as it may be printed: control characters
// (terminal escapes among them) become "?".
std::string Printable(std::string_view name);

// The file name an offer may be stored under: the last component of the
// offered name under any separator ("\\", "/", ":"); "" when that is empty,
// "." or "..", or holds a control character.
std::string OfferedFileName(std::string_view offeredName);

}  // namespace yav
