// The options of each yavctl command. An option given to a command that
// does not take it is a wrong command line.
#include <algorithm>

#include "commands.h"

namespace yav::ctl {

namespace {

// Options every command accepts; the flag says whether the option takes a value ("--prefix DIR")
// or stands alone ("--help").
const OptionTable kGlobal = {
    {"prefix", true}, {"run-path", true}, {"log", true}, {"help", false}, {"version", false}};

const std::vector<std::pair<std::string, OptionTable>> kCommands = {
    {"init", {{"id", true}, {"pulse", true}, {"share", true}, {"host-drive", true}}},
    {"post", {{"source", true}, {"create", false}, {"to", true}}},
    {"send", {{"source", true}}},
    {"control", {{"source", true}}},
    {"tavo", {{"address-type", true}, {"process", true}}},
    {"console", {{"once", false}}},
    {"relay", {{"once", false}, {"ssh-config", true}}},
    {"check", {{"ssh-config", true}}},
    {"korvane", {{"drive", true}, {"once", false}, {"media", false}, {"media-root", true}}},
    {"rodero", {{"register", false}, {"hold", true}}},
};

// The table is taken by value, so kCommands stays unchanged.
OptionTable WithGlobal(OptionTable table) {
  table.insert(table.end(), kGlobal.begin(), kGlobal.end());
  return table;
}

}  // namespace

// The tables are built once, on first call, each with the global options appended. A command
// missing from kCommands, such as "query", gets only the globals.
const OptionTable& CommandOptions(const std::string& command) {
  static const auto tables = [] {
    std::vector<std::pair<std::string, OptionTable>> result;
    for (const auto& [name, table] : kCommands) result.emplace_back(name, WithGlobal(table));
    return result;
  }();
  const auto found = std::find_if(tables.begin(), tables.end(),
                                  [&](const auto& entry) { return entry.first == command; });
  return found == tables.end() ? kGlobal : found->second;
}

// The union used for the first parse. For a name that several commands share, the first rule met
// wins; "once" and "ssh-config" are declared the same way wherever they appear, so the order does
// not matter for them.
const OptionTable& AllOptions() {
  static const OptionTable all = [] {
    OptionTable result = kGlobal;
    for (const auto& [name, table] : kCommands) {
      for (const auto& rule : table) {
        const bool known = std::any_of(result.begin(), result.end(),
                                       [&](const auto& other) { return other.name == rule.name; });
        if (!known) result.push_back(rule);
      }
    }
    return result;
  }();
  return all;
}

}  // namespace yav::ctl
