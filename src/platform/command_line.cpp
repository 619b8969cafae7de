/*
 * Splits a command line into its program and its arguments. SplitCommandLine takes the program by
 * its plain rules, then hands the untouched remainder to SplitArguments, which applies the
 * backslash and quote rules one argument at a time.
 */
#include "platform/command_line.h"

namespace yav {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) return arguments;
    std::string argument;
    bool quoted = false;
    while (i < text.size() && (quoted || !IsBlank(text[i]))) {
      std::size_t backslashes = 0;
      while (i < text.size() && text[i] == '\\') ++backslashes, ++i;
      if (i < text.size() && text[i] == '"') {
        // Each pair of backslashes before a quote yields one backslash: two backslashes and a
        // quote give one backslash and a grouping quote, and one backslash and a quote give a
        // literal quote.
        argument.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          argument += '"';
        } else if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
          argument += '"';  // "" inside quotes is one literal quote
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
        continue;
      }
      // Backslashes not followed by a quote stay as written, so C:\dir keeps both of its
      // characters unchanged.
      argument.append(backslashes, '\\');
      if (i < text.size() && (quoted || !IsBlank(text[i]))) argument += text[i++];
    }
    // A lone pair of quotes yields an empty argument.
    arguments.push_back(std::move(argument));
  }
}

SplitCommand SplitCommandLine(std::string_view commandLine) {
  SplitCommand split;
  std::size_t i = 0;
  while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
  if (i < commandLine.size() && commandLine[i] == '"') {
    const std::size_t close = commandLine.find('"', i + 1);
    // An unclosed quote makes the program the rest of the line.
    const std::size_t end = close == std::string_view::npos ? commandLine.size() : close;
    split.program = std::string(commandLine.substr(i + 1, end - i - 1));
    split.programQuoted = true;
    i = end == commandLine.size() ? end : end + 1;
  } else {
    const std::size_t start = i;
    while (i < commandLine.size() && !IsBlank(commandLine[i])) ++i;
    split.program = std::string(commandLine.substr(start, i - start));
  }
  split.rest = std::string(commandLine.substr(i));
  split.arguments = SplitArguments(split.rest);
  return split;
}

}  // namespace yav
