// Splits file content into lines. A line ends at CR LF or at a lone LF; a
// lone CR is part of the line. The end of the content after a line end does
// not make an extra empty line, so "a\r\n" holds one line and "a\r\n\r\n" two.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace yav {

struct LineRef {
  std::string_view text;  // without its line end
  std::size_t offset;     // where the line starts in the content
};

std::vector<LineRef> SplitLines(std::string_view content);

// Calls visit(line) for each line in order until visit returns false.
template <typename Visit>
void ForEachLine(std::string_view content, Visit&& visit) {
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t lf = content.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? content.size() : lf;
    std::size_t textEnd = end;
    if (lf != std::string_view::npos && textEnd > start && content[textEnd - 1] == '\r') --textEnd;
    if (!visit(LineRef{content.substr(start, textEnd - start), start})) return;
    start = lf == std::string_view::npos ? content.size() : lf + 1;
  }
}

// True when the content is empty or its last line is ended.
bool EndsWithLineEnd(std::string_view content);

// The line end a copied line keeps: its own (CR LF, or a lone LF of a file
// edited by hand), or CR LF for a last line that has none.
std::string_view KeptLineEnd(std::string_view content, const LineRef& line);

}  // namespace yav
