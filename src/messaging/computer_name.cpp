/*
 * Checks that a computer name leaves the console message forms' delimiters in place.
 */
#include "messaging/computer_name.h"

#include "platform/cluster_path.h"

namespace yav {

bool IsComputerName(std::string_view name) {
  return !HasControlCharacter(name) && name.find_first_of("[]") == std::string_view::npos;
}

}  // namespace yav
