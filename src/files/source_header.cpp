// The "SET SOURCE = " header in front of a message.
#include "common/text.h"
#include "files/interface_files.h"

namespace yav {

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string_view DropCrLfAtEnds(std::string_view text) {
  if (StartsWith(text, kCrLf)) text.remove_prefix(2);
  if (EndsWith(text, kCrLf)) text.remove_suffix(2);
  return text;
}

}  // namespace

std::string TrimEntryText(std::string_view text) {
  return Trim(DropCrLfAtEnds(text));
}

std::string InterfaceFiles::AddSource(std::string& computer, std::string_view text) {
  if (TrimView(text).empty()) return "";
  const std::string_view trimmed = TrimView(computer);
  if (trimmed.empty() || trimmed == "0.0.0.0") computer = status_.GetLocalID();
  return "SET SOURCE = " + computer + "\r\n" + std::string(text);
}

SourcedText InterfaceFiles::SplitSource(std::string_view message) {
  const std::size_t lineEnd = message.find(kCrLf);
  const std::size_t equals = message.find('=');
  // A header needs its "=" and its line end; anything else is no header
  // and the message is kept whole.
  const bool header = Upper(message.substr(0, 10)) == "SET SOURCE" &&
                      lineEnd != std::string_view::npos && equals < lineEnd;
  if (!header) return SourcedText{status_.GetLocalID(), std::string(message)};
  SourcedText result;
  result.Source = Trim(message.substr(equals + 1, lineEnd - equals - 1));
  result.Text = std::string(DropCrLfAtEnds(TrimView(message.substr(lineEnd + 2))));
  return result;
}

}  // namespace yav
