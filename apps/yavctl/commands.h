// yavctl's subcommands. Each takes the parsed command line (the subcommand
// name already removed from the positional arguments) and returns the exit
// status: 0, or 2 when the command line itself is wrong.
#pragma once

#include <iosfwd>
#include <string>

#include "command_line.h"
#include "node.h"

namespace yav::ctl {

struct Invocation {
  CommandLine line;
  NodeOptions node;
  std::ostream& out;
  std::ostream& err;
};

constexpr int kUsageError = 2;

int RunInit(Invocation& call);
// The databank commands: query, set, remove, create, delete, line, linecount,
// findentry, dump and serial; -1 when name is none of them.
int RunDatabankCommand(const std::string& name, Invocation& call);

// Prints "yavctl: " and the message, and returns the usage status.
int UsageError(Invocation& call, const std::string& message);

}  // namespace yav::ctl
