// A command line of the programs: options may stand anywhere among the positional
// arguments; "--name value", "--name=value" and bare flags.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace yav::app {

struct CommandLine {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // name without "--" -> value
  std::vector<std::string> flags;              // names of bare flags

  bool Has(const std::string& name) const;
  std::string Option(const std::string& name, const std::string& fallback = "") const;
};

// An environment variable's value; "" when it is not set.
std::string EnvironmentVariable(const char* name);

// Parses argv[1..]; none, with a message in error, when an option lacks its value.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error);

}  // namespace yav::app
