#include "options.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace yav::app {

static const std::set<std::string> kFlags = {"help",     "version",  "once",
                                             "headless", "register", "media"};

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
                                            std::string& error) {
  CommandLine line;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || argument.size() < 3 || argument.compare(0, 2, "--") != 0) {
      line.positional.push_back(argument);
      continue;
    }
    std::string name = argument.substr(2);
    const std::size_t equals = name.find('=');
    if (equals != std::string::npos) {
      line.options[name.substr(0, equals)] = name.substr(equals + 1);
    } else if (kFlags.count(name)) {
      line.flags.push_back(name);
    } else if (i + 1 < arguments.size()) {
      line.options[name] = arguments[++i];
    } else {
      error = "option --" + name + " needs a value";
      return std::nullopt;
    }
  }
  return line;
}

}  // namespace yav::app
