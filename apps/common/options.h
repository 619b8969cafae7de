// A command line of the programs: options may stand anywhere among the positional
// arguments; "--name value", "--name=value" and bare flags. Only the options of
// the program's table are accepted.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace yav::app {

struct OptionRule {
  std::string name;  // without "--"
  bool takesValue;
};
using OptionTable = std::vector<OptionRule>;

struct CommandLine {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // name without "--" -> value
  std::vector<std::string> flags;              // names of bare flags

  bool Has(const std::string& name) const;
  std::string Option(const std::string& name, const std::string& fallback = "") const;
};

// An environment variable's value; "" when it is not set.
std::string EnvironmentVariable(const char* name);

// Parses argv[1..] against the table of known options; none, with a message
// in error, for an unknown option, an option without its value or a flag
// given one. A value never starts with "--" unless given as "--name=value".
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            const OptionTable& known, std::string& error);

// The first option or flag of the line that the table does not hold; "" when
// every one is there.
std::string OptionOutside(const CommandLine& line, const OptionTable& allowed);

}  // namespace yav::app
