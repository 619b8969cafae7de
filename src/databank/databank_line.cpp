/*
 * Splits databank lines at their first "=" into a key and a value, both trimmed of spaces.
 */
#include "databank/databank_line.h"

#include "common/text.h"

namespace yav {

bool IsEntryLine(std::string_view line) {
  return line.find('=') != std::string_view::npos;
}

std::string KeyOf(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return "";
  return Trim(line.substr(0, equals));
}

std::string ValueOf(std::string_view line) {
  // Only the first "=" splits, so "a = b=c" gives key "a" and value "b=c".
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return Trim(line);
  return Trim(line.substr(equals + 1));
}

}  // namespace yav

namespace yav {

// A line counts as an entry of key when its untrimmed left side, trimmed, equals key in any letter
// case; for example, " Port =8" is an entry of "port".
bool IsEntryOf(std::string_view line, std::string_view key) {
  const std::size_t equals = line.find('=');
  return equals != std::string_view::npos &&
         EqualsIgnoreCase(TrimView(line.substr(0, equals)), key);
}

}  // namespace yav
