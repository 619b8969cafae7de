// Reading a text file field by field: a field ends at a comma or at the end
// of a line; blanks before a field are skipped; a field that begins with a
// double quote runs to the next double quote, and both quotes are removed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace yav {

std::vector<std::string> ReadFields(std::string_view content);

}  // namespace yav
