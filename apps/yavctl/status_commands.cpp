// yavctl status: the registry of a node's STATUS databank. "status
// local-id ID" is what writes the computer's address.
#include <iostream>

#include "cluster/node_directory.h"
#include "commands.h"

namespace yav::ctl {

namespace {

// One subcommand, with the least and most number of arguments it takes after its name and the
// usage shown when the count falls outside them.
struct StatusForm {
  const char* name;
  std::size_t least;
  std::size_t most;
  const char* usage;
};

// For example, "info" takes two arguments to read a value and three to write one, and "local-id"
// takes none to read and one to write.
const StatusForm kStatusForms[] = {
    {"register", 1, 1, "status register APP"},      {"unregister", 1, 1, "status unregister APP"},
    {"info", 2, 3, "status info APP NAME [VALUE]"}, {"path", 1, 1, "status path APP"},
    {"installed", 1, 1, "status installed APP"},    {"running", 1, 1, "status running APP"},
    {"local-id", 0, 1, "status local-id [ID]"},     {"pulse", 0, 0, "status pulse"},
};

const char* TrueFalse(bool value) {
  return value ? "True" : "False";
}

// Each test matches the subcommand and its argument count. RunStatusCommand has already checked
// the count against kStatusForms, so args[0] exists wherever it is read.
void Run(const std::string& sub, const std::vector<std::string>& args, Node& node,
         std::ostream& out) {
  StatusRegistry& status = node.Status();
  if (sub == "register") status.RegisterApplication(args[0]);
  if (sub == "unregister") status.UnregisterApplication(args[0]);
  if (sub == "info" && args.size() == 3) status.SetApplicationInfo(args[0], args[1], args[2]);
  if (sub == "info" && args.size() == 2) out << status.GetApplicationInfo(args[0], args[1]) << "\n";
  if (sub == "path") out << status.GetApplicationPath(args[0]) << "\n";
  if (sub == "installed") out << TrueFalse(status.IsApplicationInstalled(args[0])) << "\n";
  if (sub == "running") out << TrueFalse(status.IsApplicationRunning(args[0])) << "\n";
  if (sub == "local-id" && args.size() == 1) {
    // The databank is located before its path is taken, so the new ID is written into STATUS
    // itself.
    status.LocateStatusDatabank();
    node.Data().Set(status.StatusDatabankPath(), "Local ID", args[0]);
  }
  if (sub == "local-id" && args.empty()) out << status.GetLocalID() << "\n";
  if (sub == "pulse") out << status.GetPulse() << "\n";
}

}  // namespace

// Drops the subcommand from the positional arguments, so args holds only its arguments; an empty
// or unknown subcommand ends in a usage error.
int RunStatusCommand(Invocation& call) {
  auto& args = call.line.positional;
  const std::string sub = args.empty() ? "" : args.front();
  if (!args.empty()) args.erase(args.begin());
  for (const StatusForm& form : kStatusForms) {
    if (sub != form.name) continue;
    if (args.size() < form.least || args.size() > form.most) {
      return UsageError(call, std::string("usage: ") + form.usage);
    }
    // A node's ID names its files on the shared drive (S:\Nodes\<ID>).
    if (sub == "local-id" && args.size() == 1 && !IsNodeId(args[0])) {
      // The ID is checked before any node is opened, so a refused ID writes nothing.
      return Failure(call, "\"" + args[0] +
                               "\" cannot be a node ID: it would name another file "
                               "(no \\, /, .. or control characters)");
    }
    Node node(call.node);
    int status = 0;
    if (!HaveNode(call, node, status)) return status;
    StartNode(node);
    Run(sub, args, node, call.out);
    return 0;
  }
  return UsageError(call, "unknown status command '" + sub + "'");
}

}  // namespace yav::ctl
