// Splitting a databank line into key and value: the texts before and after
// its first "=", each trimmed of spaces.
#pragma once

#include <string>
#include <string_view>

namespace yav {

struct DatabankEntry {
  std::string key;
  std::string value;
  bool operator==(const DatabankEntry&) const = default;
};

// The key of a line; "" when it has no "=".
std::string KeyOf(std::string_view line);
// The value of a line; the whole line trimmed when it has no "=".
std::string ValueOf(std::string_view line);
bool IsEntryLine(std::string_view line);
// Whether a line is an entry of key, without regard to letter case; cheap
// enough for scanning whole files.
bool IsEntryOf(std::string_view line, std::string_view key);

}  // namespace yav
