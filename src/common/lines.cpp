#include "common/lines.h"

namespace yav {

std::vector<LineRef> SplitLines(std::string_view content) {
  std::vector<LineRef> lines;
  ForEachLine(content, [&lines](LineRef line) {
    lines.push_back(line);
    return true;
  });
  return lines;
}

bool EndsWithLineEnd(std::string_view content) {
  return content.empty() || content.back() == '\n';
}

}  // namespace yav
