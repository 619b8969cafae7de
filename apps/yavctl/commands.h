// yavctl's subcommands. Each takes the parsed command line (the subcommand
// name already removed from the positional arguments) and returns the exit
// status: 0 when done, 1 when it could not be done (a message on standard
// error says why), 2 when the command line itself is wrong.
#pragma once

#include <iosfwd>
#include <string>

#include "options.h"

namespace yav::ctl {
using app::CommandLine;
using app::OptionTable;
using app::ParseCommandLine;
}  // namespace yav::ctl
#include "node.h"

namespace yav::ctl {

struct Invocation {
  CommandLine line;
  NodeOptions node;
  std::ostream& out;
  std::ostream& err;
};

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

int RunInit(Invocation& call);
// Each of these runs its group's command called name; -1 when name is none of them.
int RunMessageCommand(const std::string& name, Invocation& call);
int RunStatusCommand(Invocation& call);
int RunTavoCommand(Invocation& call);
// The stand-ins for the cluster's other programs.
int RunConsole(Invocation& call);
int RunRelay(Invocation& call);
// The far end of the relay, as the forced command of its ssh key.
int RunRelayServe(Invocation& call);
int RunKorvane(Invocation& call);
int RunRodero(Invocation& call);
// The databank commands: query, set, remove, create, delete, line, linecount,
// findentry, dump and serial; -1 when name is none of them.
int RunDatabankCommand(const std::string& name, Invocation& call);

// Prints "yavctl: " and the message, and returns the usage status.
int UsageError(Invocation& call, const std::string& message);
// True when exactly count positional arguments are there; else status is
// set to the usage error for form.
bool NeedArguments(Invocation& call, std::size_t count, const std::string& form, int& status);
// The text of a command-line argument: the two characters \n become CR LF.
std::string WithLineEnds(const std::string& text);
// The text of a message argument: each line feed becomes CR LF (a backslash
// stays a backslash, as in cluster paths).
std::string WithCrLf(const std::string& text);
// Sets the node up as the agent's start-up does for databanks and interface files.
void StartNode(Node& node);

// recover list | merge [FILE DB] | clear: the recovery files of dead rewrites.
int RunRecover(Invocation& call);

// Prints "yavctl: " and the message, and returns the status of a command
// that could not be done.
int Failure(Invocation& call, const std::string& message);
// True when the prefix holds a node (its root databank); else status is set
// to the failure and the message says to run init.
bool HaveNode(Invocation& call, Node& node, int& status);
// Explains why a databank cannot be read; "" when its file is there.
std::string WhyUnreadable(Node& node, const std::string& name);
// The options a command takes besides the global ones.
const OptionTable& CommandOptions(const std::string& command);
// Every option of every command, and the global ones.
const OptionTable& AllOptions();
// The node's drive map, file systems and the relay's reach.
int RunCheck(Invocation& call);

}  // namespace yav::ctl
