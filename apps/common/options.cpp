/*
 * Splits a program's arguments into positional words, valued options and bare flags, checks each
 * option name against an OptionTable, and stops with a message at the first misuse. A caller can
 * then test the parsed line against a narrower table with OptionOutside and read values through
 * Has and Option.
 */
#include "options.h"

#include <algorithm>
#include <cstdlib>

namespace yav::app {

namespace {

// The returned pointer points into table, so it is valid only while that table lives; when a name
// is listed twice, the first rule wins.
const OptionRule* Find(const OptionTable& table, const std::string& name) {
  const auto found = std::find_if(table.begin(), table.end(),
                                  [&](const OptionRule& rule) { return rule.name == name; });
  return found == table.end() ? nullptr : &*found;
}

// Needs more than two characters: a bare "--" is handled as the end marker before this test, and
// "-x" stays a positional word.
bool LooksLikeOption(const std::string& argument) {
  return argument.size() > 2 && argument.compare(0, 2, "--") == 0;
}

}  // namespace

std::string EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool CommandLine::Has(const std::string& name) const {
  return options.count(name) || std::find(flags.begin(), flags.end(), name) != flags.end();
}

std::string CommandLine::Option(const std::string& name, const std::string& fallback) const {
  const auto found = options.find(name);
  return found == options.end() ? fallback : found->second;
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            const OptionTable& known, std::string& error) {
  CommandLine line;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !LooksLikeOption(argument)) {
      line.positional.push_back(argument);
      continue;
    }
    const std::string text = argument.substr(2);
    const std::size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    const OptionRule* rule = Find(known, name);
    if (!rule) {
      error = "unknown option --" + name;
      return std::nullopt;
    }
    if (!rule->takesValue && equals != std::string::npos) {
      error = "option --" + name + " takes no value";
      return std::nullopt;
    }
    if (!rule->takesValue) {
      line.flags.push_back(name);
    } else if (equals != std::string::npos) {
      // A repeated option keeps its last value, while a repeated flag is listed twice.
      line.options[name] = text.substr(equals + 1);
    } else if (i + 1 < arguments.size() && !LooksLikeOption(arguments[i + 1])) {
      line.options[name] = arguments[++i];
    } else {
      error = "option --" + name + " needs a value";
      return std::nullopt;
    }
  }
  return line;
}

// Options are checked before flags, and options in the map's sorted name order, so with both
// "zeta" and "alpha" outside the table "alpha" is returned.
std::string OptionOutside(const CommandLine& line, const OptionTable& allowed) {
  for (const auto& [name, value] : line.options) {
    if (!Find(allowed, name)) return name;
  }
  for (const std::string& name : line.flags) {
    if (!Find(allowed, name)) return name;
  }
  return "";
}

}  // namespace yav::app
