// yavctl rodero: the least of Rodero. It records itself running, brings the
// STATUS databank down to at most 51199 bytes (first blank and non-entry
// lines and repeated keys go, then the keys of applications that do not
// run; never "Local ID", "Pulse" or a running application's keys), and
// records itself as not running. "--register" only records the command
// line that starts it, for agents that start Rodero themselves.
#include <algorithm>
#include <iostream>
#include <set>
#include <thread>

#include "cluster.h"
#include "commands.h"
#include "common/lines.h"
#include "common/text.h"
#include "platform/posix_environment.h"

namespace yav::ctl {

namespace {

constexpr std::size_t kSmallEnough = 51199;
constexpr int kDefaultHoldMilliseconds = 2000;

struct Entry {
  std::string key;
  std::string line;
};

std::size_t SizeOf(const std::vector<Entry>& entries) {
  std::size_t size = 0;
  for (const Entry& entry : entries) size += entry.line.size() + 2;
  return size;
}

// The application a key belongs to: the longest name followed by a blank.
std::string OwnerOf(const std::string& upperKey, const std::set<std::string>& applications) {
  std::string owner;
  for (const std::string& application : applications) {
    if (StartsWith(upperKey, application + " ") && application.size() > owner.size()) {
      owner = application;
    }
  }
  return owner;
}

std::string Shrink(const std::string& content) {
  std::vector<Entry> entries;
  std::set<std::string> seen, applications, running;
  ForEachLine(content, [&](LineRef line) {
    const std::string key = Upper(KeyOf(line.text));
    if (key.empty() || !seen.insert(key).second) return true;
    entries.push_back({key, std::string(line.text)});
    if (!EndsWith(key, " RUNNING")) return true;
    const std::string application = key.substr(0, key.size() - 8);
    applications.insert(application);
    if (Upper(ValueOf(line.text)) == "YES") running.insert(application);
    return true;
  });
  if (SizeOf(entries) > kSmallEnough) {
    std::erase_if(entries, [&](const Entry& entry) {
      if (entry.key == "LOCAL ID" || entry.key == "PULSE") return false;
      const std::string owner = OwnerOf(entry.key, applications);
      return !owner.empty() && !running.count(owner);
    });
  }
  std::string result;
  for (const Entry& entry : entries) result += entry.line + "\r\n";
  return result;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The command line that starts this stand-in for the node.
std::string OwnCommand(Node& node, const NodeOptions& options) {
  const std::string program = node.Drives().ToCluster(ExecutableHostPath()).value_or("");
  return Quoted(program) + " --prefix " + Quoted(options.prefix) + " --run-path " +
         Quoted(options.runPath.empty() ? kRunPath : options.runPath) + " rodero";
}

}  // namespace

int RunRodero(Invocation& call) {
  if (!call.line.positional.empty())
    return UsageError(call, "usage: rodero [--register] [--hold MS]");
  Node node(call.node);
  int exitStatus = 0;
  if (!HaveNode(call, node, exitStatus)) return exitStatus;
  StartNode(node);
  StatusRegistry& status = node.Status();
  status.LocateStatusDatabank();
  const std::string statusPath = status.StatusDatabankPath();
  if (call.line.Has("register")) {
    if (!node.Drives().ToCluster(ExecutableHostPath())) {
      call.err << "yavctl: this program lies on no drive of the node, so no agent could start "
                  "it; map its directory as a drive first\n";
      return 1;
    }
    node.Data().Set(statusPath, "Rodero path", OwnCommand(node, call.node));
    node.Data().Set(statusPath, "Rodero running", "No");
    Report(call.out, "rodero: registered for " + status.GetLocalID());
    return 0;
  }
  const auto started = std::chrono::steady_clock::now();
  status.RegisterApplication("Rodero");
  node.Data().Set(statusPath, "Rodero path", OwnCommand(node, call.node));
  const auto before = node.Files().Stat(node.Data().ResolveDatabankPath(statusPath));
  node.Data().Rewrite(statusPath, Shrink);
  const auto after = node.Files().Stat(node.Data().ResolveDatabankPath(statusPath));
  Report(call.out, "rodero: STATUS " + std::to_string(before ? before->size : 0) + " -> " +
                       std::to_string(after ? after->size : 0) + " bytes");
  // Stays registered as running long enough for agents polling once a
  // second to see it.
  const int hold = static_cast<int>(
      LenientNumber(call.line.Option("hold", std::to_string(kDefaultHoldMilliseconds))));
  std::this_thread::sleep_until(started + std::chrono::milliseconds(hold));
  status.UnregisterApplication("Rodero");
  return 0;
}

}  // namespace yav::ctl
