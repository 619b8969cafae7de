// A databank file as read once: its bytes and where each line lies, with an
// index of the first line of each key built once the file is asked more
// than once. Kept with the file's stamp, it answers lookups, line numbers
// and scans without reading the unchanged file again.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sharing/file_stamp.h"

namespace yav {

class ParsedFile {
 public:
  explicit ParsedFile(std::string content);

  std::size_t LineCount() const { return lines_->size(); }
  std::string_view Line(std::size_t index) const;
  std::size_t Offset(std::size_t index) const { return (*lines_)[index].offset; }
  // The first line that is an entry of key (any letter case); none when none is.
  std::optional<std::size_t> FirstEntryOf(std::string_view key) const;

 private:
  struct Span {
    std::size_t offset;
    std::size_t length;
  };
  using Index = std::unordered_map<std::string, std::size_t>;
  ParsedFile() = default;
  std::optional<std::size_t> Scan(std::string_view key) const;

  std::string content_;
  std::shared_ptr<const std::vector<Span>> lines_;
  // Built at the second lookup: a single lookup is cheaper as a scan.
  mutable std::shared_ptr<const Index> index_;
  mutable int lookups_ = 0;
};

struct ParsedSlot {
  std::string path;
  FileStamp stamp;
  std::shared_ptr<const ParsedFile> file;
};

}  // namespace yav
