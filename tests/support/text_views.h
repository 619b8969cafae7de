// Views of the files tests read back.
#pragma once

#include <string>
#include <vector>

namespace yav::test {

// The texts of an activity log's lines, without their date and time.
inline std::vector<std::string> LogTextsOf(const std::string& content) {
  std::vector<std::string> texts;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find("\r\n", start);
    const std::string line = content.substr(start, end - start);
    const std::size_t bar = line.find("| ");
    texts.push_back(bar == std::string::npos ? line : line.substr(bar + 2));
    start = end == std::string::npos ? content.size() : end + 2;
  }
  return texts;
}

// The lines of an interface file without the entries' header lines.
inline std::vector<std::string> MessageLinesOf(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find("\r\n", start);
    std::string line = content.substr(start, end == std::string::npos ? end : end - start);
    if (line.rfind("---", 0) != 0) lines.push_back(line);
    start = end == std::string::npos ? content.size() : end + 2;
  }
  return lines;
}

}  // namespace yav::test
