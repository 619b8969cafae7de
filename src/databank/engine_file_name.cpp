/*
 * Tells whether a file name is one the engine makes: "DSP." first in any letter case, then ".TMP"
 * last, or ".OLD", ".NEW" or ".REC" followed by digits.
 */
#include "databank/engine_file_name.h"

#include <algorithm>
#include <iterator>

#include "common/text.h"

namespace yav {

namespace {

// Whether name ends in suffix followed by one or more digits.
bool EndsWithNumbered(std::string_view name, std::string_view suffix) {
  // For "DSP.A.OLD12" the head is "DSP.A.OLD"; a name with no trailing digit fails here.
  const std::size_t digits = name.find_last_not_of("0123456789");
  if (digits == std::string_view::npos || digits + 1 == name.size()) return false;
  const std::string_view head = name.substr(0, digits + 1);
  return head.size() >= suffix.size() && Upper(head.substr(head.size() - suffix.size())) == suffix;
}

}  // namespace

bool IsEngineFileName(std::string_view name) {
  if (name.size() < 4 || Upper(name.substr(0, 4)) != "DSP.") return false;
  if (name.size() > 4 && Upper(name.substr(name.size() - 4)) == ".TMP") return true;
  constexpr std::string_view kKept[] = {".OLD", ".NEW", ".REC"};
  return std::any_of(std::begin(kKept), std::end(kKept),
                     [&](std::string_view suffix) { return EndsWithNumbered(name, suffix); });
}

}  // namespace yav
