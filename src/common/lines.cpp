/*
 * Builds on ForEachLine: SplitLines collects every line, and the other two tell how the content
 * and a given line end.
 */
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

std::string_view KeptLineEnd(std::string_view content, const LineRef& line) {
  const std::size_t end = line.offset + line.text.size();
  const std::size_t lf = content.find('\n', end);
  if (lf == std::string_view::npos) return "\r\n";
  // The text between a line and its LF is "\r" or nothing, so this gives "\r\n" or "\n".
  return content.substr(end, lf + 1 - end);
}

}  // namespace yav
