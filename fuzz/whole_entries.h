// What a reader of an inbox must give out for given bytes: each entry's
// lines other than its header, each ended with CR LF, in order; entries
// without text are passed over. An entry ends where a line begins with
// "---" (the next header); lines before the first header are an entry of
// their own.
#pragma once

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/lines.h"

namespace yav::fuzz {

inline std::string TextOfEntry(std::string_view entry) {
  std::string text;
  bool first = true;
  ForEachLine(entry, [&](LineRef line) {
    if (!(first && line.text.substr(0, 3) == "---")) text.append(line.text).append("\r\n");
    first = false;
    return true;
  });
  return text;
}

// Entries of more than longest bytes (header and line ends included) are
// refused, and passed over as well.
inline std::vector<std::string> WholeEntries(std::string_view content,
                                             std::size_t longest = std::string_view::npos) {
  std::vector<std::string> texts;
  for (std::size_t start = 0; start < content.size();) {
    const std::size_t header = content.find("\n---", start);
    const std::size_t end = header == std::string_view::npos ? content.size() : header + 1;
    std::string text = TextOfEntry(content.substr(start, end - start));
    if (!text.empty() && end - start <= longest) texts.push_back(std::move(text));
    start = end;
  }
  return texts;
}

// Both lists of messages, for the report of a failure.
inline void ShowMessages(const std::vector<std::string>& given,
                         const std::vector<std::string>& expected) {
  const auto show = [](const char* title, const std::vector<std::string>& texts) {
    std::cerr << title << ":\n";
    for (const std::string& text : texts) std::cerr << "  [" << text << "]\n";
  };
  show("given", given);
  show("expected", expected);
}

// The names in a directory of the host.
inline std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

inline void EmptyDirectory(const std::string& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::filesystem::remove_all(entry.path());
  }
}

}  // namespace yav::fuzz
