/*
 * Pulls drive letters, components, file names and directories out of backslash-separated paths,
 * and screens names for control characters. Each function works on the text alone and never
 * touches the file system.
 */
#include "platform/cluster_path.h"

namespace yav {

static bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
static bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::optional<char> DriveLetterOf(std::string_view clusterPath) {
  if (clusterPath.size() < 2 || !IsLetter(clusterPath[0]) || clusterPath[1] != ':') {
    return std::nullopt;
  }
  const char letter = clusterPath[0];
  // Subtracting 32 turns an ASCII lower-case letter into its capital: 'c' gives 'C'.
  return static_cast<char>(letter >= 'a' ? letter - 32 : letter);
}

std::vector<std::string> PathComponents(std::string_view clusterPath) {
  std::vector<std::string> parts;
  std::string_view rest = clusterPath.substr(DriveLetterOf(clusterPath) ? 2 : 0);
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end == rest.size() ? end : end + 1);
    // Doubled separators give empty parts, which are skipped like ".".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the root is dropped: "C:\..\x" gives {"x"}.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
  return parts;
}

std::string FileNameOf(std::string_view clusterPath) {
  // Only "\" and ":" cut here, not "/": "C:name.txt" gives "name.txt".
  const std::size_t cut = clusterPath.find_last_of("\\:");
  return std::string(cut == std::string_view::npos ? clusterPath : clusterPath.substr(cut + 1));
}

std::string DirectoryOf(std::string_view clusterPath) {
  const std::size_t cut = clusterPath.find_last_of('\\');
  // "C:\x" gives "C:", the drive without its root separator.
  return cut == std::string_view::npos ? std::string() : std::string(clusterPath.substr(0, cut));
}

bool HasControlCharacter(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

std::string Printable(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    if (HasControlCharacter(std::string_view(&c, 1))) c = '?';
  }
  return shown;
}

std::string OfferedFileName(std::string_view offeredName) {
  // Any separator cuts, so "..\..\x" offers "x". A name ending in a separator offers "", which is
  // refused.
  const std::size_t cut = offeredName.find_last_of("\\/:");
  const std::string_view name =
      cut == std::string_view::npos ? offeredName : offeredName.substr(cut + 1);
  if (name.empty() || name == "." || name == ".." || HasControlCharacter(name)) return "";
  return std::string(name);
}

}  // namespace yav
