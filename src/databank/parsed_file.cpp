/*
 * Splits the content once into line spans; the first key lookup scans them, and from the second on
 * an index of upper-cased, trimmed keys answers instead.
 */
#include "databank/parsed_file.h"

#include "common/lines.h"
#include "common/text.h"
#include "databank/databank_line.h"

namespace yav {

ParsedFile::ParsedFile(std::string content) : content_(std::move(content)) {
  auto lines = std::make_shared<std::vector<Span>>();
  ForEachLine(content_, [&lines](LineRef line) {
    lines->push_back({line.offset, line.text.size()});
    return true;
  });
  lines_ = std::move(lines);
}

std::string_view ParsedFile::Line(std::size_t index) const {
  const Span& span = (*lines_)[index];
  return std::string_view(content_).substr(span.offset, span.length);
}

std::optional<std::size_t> ParsedFile::Scan(std::string_view key) const {
  for (std::size_t i = 0; i < lines_->size(); ++i) {
    if (IsEntryOf(Line(i), key)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> ParsedFile::FirstEntryOf(std::string_view key) const {
  // lookups_ counts only until the index exists: the first call makes it 1 and scans, and the
  // second goes on to build the index.
  if (!index_ && ++lookups_ < 2) return Scan(TrimView(key));
  if (!index_) {
    auto index = std::make_shared<Index>();
    for (std::size_t i = 0; i < lines_->size(); ++i) {
      const std::string_view line = Line(i);
      const std::size_t equals = line.find('=');
      if (equals != std::string_view::npos) {
        // try_emplace keeps the earliest line when a key repeats, so a repeated key maps to its
        // first line.
        index->try_emplace(Upper(TrimView(line.substr(0, equals))), i);
      }
    }
    index_ = std::move(index);
  }
  const auto found = index_->find(Upper(TrimView(key)));
  if (found == index_->end()) return std::nullopt;
  return found->second;
}

}  // namespace yav
