// yavctl relay-serve: the far end of the relay, the forced command of the
// relay's key in authorized_keys (docs/deploy.md, section 3). It reads the
// command the relay asked for from SSH_ORIGINAL_COMMAND and serves it on
// this node's own drives only (src/cluster/relay_serve.h).
#include "cluster/relay_serve.h"
#include "commands.h"
#include "options.h"

namespace yav::ctl {

int RunRelayServe(Invocation& call) {
  if (!call.line.positional.empty()) return UsageError(call, "usage: relay-serve");
  const std::string command = app::EnvironmentVariable("SSH_ORIGINAL_COMMAND");
  if (command.empty()) {
    return Failure(call,
                   "relay-serve is the forced command of the relay's ssh key: it serves what "
                   "SSH_ORIGINAL_COMMAND asks, and that is not set");
  }
  Node node(call.node);
  StartNode(node);
  RelayServeStep step = PlanRelayServe(node.Drives(), node.Status().GetLocalID(), command);
  return RunRelayServeStep(step, call.out, call.err);
}

}  // namespace yav::ctl
