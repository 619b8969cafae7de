/*
 * Splits text into fields line by line: each line is scanned left to right and its fields are
 * appended to one shared vector, so the result is a flat list with no mark of where a line ended.
 */
#include "host/fields.h"

#include "common/lines.h"

namespace yav {

namespace {

// Example: ` a, "b,c" x ,d` gives "a", "b,c", "d", because text after a closing quote up to the
// next comma is dropped. An unquoted field keeps its trailing blanks, an unclosed quote runs to
// the line end, and a trailing comma adds one empty field.
void FieldsOfLine(std::string_view line, std::vector<std::string>& fields) {
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::string field;
    if (i < line.size() && line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? line.size() : close;
      field = std::string(line.substr(i + 1, end - i - 1));
      i = end == line.size() ? end : end + 1;
      const std::size_t comma = line.find(',', i);
      i = comma == std::string_view::npos ? line.size() : comma;
    } else {
      const std::size_t comma = line.find(',', i);
      const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
      field = std::string(line.substr(i, end - i));
      i = end;
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) return;
    ++i;  // past the comma
  }
}

}  // namespace

std::vector<std::string> ReadFields(std::string_view content) {
  std::vector<std::string> fields;
  ForEachLine(content, [&](LineRef line) {
    FieldsOfLine(line.text, fields);
    return true;
  });
  return fields;
}

}  // namespace yav
