/*
 * Builds the ssh and rsync argument vectors for one copy to or from another node and runs them as
 * child programs. RunRemoteCopy first sends a check command through AskFarEnd and compares the
 * node ID in the answer. It then runs rsync with the local descriptor made inheritable for that
 * run only. Failures come back as a CopyOutcome whose retry flag is set for transport trouble and
 * cleared for refusals and local problems; ProbeRemoteNode uses the same ask to read a node's ID.
 */
#include "cluster/remote_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <set>

#include "cluster/child_program.h"
#include "cluster/relay_wire.h"
#include "common/text.h"

namespace yav {

namespace {

constexpr int kSshFailed = 255;

// rsync's exit statuses that a later attempt may not meet again: the
// connection, the protocol start, a time-out, or ssh itself (255).
const std::set<int> kTransportFailures = {5, 10, 12, 30, 35, kSshFailed};

constexpr const char* kNotTheRelay =
    "the far end does not answer as the relay (is the relay's key installed there with "
    "\"yavctl relay-serve\" as its forced command?)";

// BatchMode keeps ssh from prompting, so a missing key fails instead of waiting; an empty port or
// config leaves ssh's defaults.
std::vector<std::string> SshOptions(const RemoteNode& node, const std::string& sshConfig) {
  std::vector<std::string> options = {"-o", "BatchMode=yes", "-o", "ConnectTimeout=10"};
  if (!node.port.empty()) options.insert(options.end(), {"-p", node.port});
  if (!sshConfig.empty()) options.insert(options.end(), {"-F", sshConfig});
  return options;
}

// The same for rsync's -e, which splits on blanks and honours single quotes.
std::string SshCommand(const RemoteNode& node, const std::string& sshConfig) {
  // The config path goes in single quotes so a blank in it stays one word; RsyncArguments refuses
  // a path holding a quote before this is built.
  std::string command = "ssh -o BatchMode=yes -o ConnectTimeout=10";
  if (!node.port.empty()) command += " -p " + node.port;
  if (!sshConfig.empty()) command += " -F '" + sshConfig + "'";
  return command;
}

// The order matters: not started, then a signal, then the status, so a killed rsync is never
// reported by its exit status.
std::string DescribeRsync(const ProgramEnd& end) {
  if (!end.started) return "rsync could not be started (is it installed?)";
  if (end.signal != 0) return "rsync was killed by signal " + std::to_string(end.signal);
  switch (end.exitStatus) {
    case kSshFailed:
      return "ssh could not reach the node (exit 255)";
    case 12:
      return "the connection ended early (exit 12: ssh could not connect, or the far end "
             "refused the copy)";
    case 23:
      return "rsync could not transfer the file (exit 23)";
    default:
      return "rsync failed (exit " + std::to_string(end.exitStatus) + ")";
  }
}

// The far end's answer to a probe or a check: "ok" or a refusal.
CopyOutcome AskFarEnd(const RemoteNode& node, const std::string& sshConfig,
                      const std::string& command, std::string& answer) {
  if (sshConfig.find('\'') != std::string::npos) {
    return {false, false, "the ssh config path holds a quote"};
  }
  // The answer keeps standard output with trailing CR and LF dropped, so "ok node 7\r\n" compares
  // as "ok node 7".
  const ProgramEnd end = RunProgram(SshArguments(node, sshConfig, command), true);
  answer = end.output;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  if (!end.started) return {false, true, "ssh could not be started (is it installed?)"};
  if (end.signal != 0) return {false, true, "ssh was " + DescribeEnd(end)};
  if (end.exitStatus == kSshFailed) return {false, true, "ssh could not reach the node (exit 255)"};
  // A refusal counts only with status kRelayRefused and an answer starting "refused: "; the reason
  // is what follows those nine characters. Any other nonzero status is taken as the far end not
  // being the relay, and is worth retrying.
  if (end.exitStatus == kRelayRefused && answer.rfind("refused: ", 0) == 0) {
    return {false, false, "the far end refused: " + answer.substr(9)};
  }
  if (end.exitStatus != 0) return {false, true, kNotTheRelay};
  return {true, false, ""};
}

// A download's result: only a regular file is taken as arrived.
bool ArrivedAsFile(const RemoteCopy& copy) {
  // With AT_SYMLINK_NOFOLLOW a symbolic link under localName fails the regular-file test instead
  // of being followed.
  struct stat status {};
  return fstatat(copy.localDescriptor, copy.localName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode);
}

}  // namespace

std::vector<std::string> SshArguments(const RemoteNode& node, const std::string& sshConfig,
                                      const std::string& remoteCommand) {
  std::vector<std::string> arguments = {"ssh"};
  const auto options = SshOptions(node, sshConfig);
  arguments.insert(arguments.end(), options.begin(), options.end());
  if (!node.user.empty()) arguments.insert(arguments.end(), {"-l", node.user});
  arguments.insert(arguments.end(), {"--", node.host, remoteCommand});
  return arguments;
}

// For a download, with localDescriptor 5 and localName "a.txt", the arguments are "host:<hex>/3"
// and "/proc/self/fd/5/a.txt"; for an upload the local side is "/proc/self/fd/5" itself.
std::optional<std::vector<std::string>> RsyncArguments(const RemoteCopy& copy) {
  if (copy.sshConfig.find('\'') != std::string::npos) return std::nullopt;
  const bool download = copy.direction == CopyDirection::kFromRemote;
  const std::string remoteSpec = copy.node.Destination() + ":" + EncodeRelayPath(copy.remotePath) +
                                 (download ? kSentName : "");
  const std::string local = "/proc/self/fd/" + std::to_string(copy.localDescriptor) +
                            (download ? "/" + copy.localName : "");
  // The paths travel on the command line (the far end checks them there),
  // not in rsync's protocol; --copy-links follows the descriptors' paths to
  // their files; --ignore-times copies even when size and time match.
  std::vector<std::string> arguments = {"rsync",
                                        "--no-protect-args",
                                        "--ignore-times",
                                        "--copy-links",
                                        std::string("--rsync-path=") + kRelayProgram,
                                        "-e",
                                        SshCommand(copy.node, copy.sshConfig)};
  if (copy.progress) arguments.push_back("--info=progress2");
  // rsync copies from its first path to its second, so this order alone sets the direction.
  if (copy.direction == CopyDirection::kToRemote) {
    arguments.insert(arguments.end(), {local, remoteSpec});
  } else {
    arguments.insert(arguments.end(), {remoteSpec, local});
  }
  return arguments;
}

CopyOutcome RunRemoteCopy(const RemoteCopy& copy) {
  const bool upload = copy.direction == CopyDirection::kToRemote;
  std::string answer;
  const CopyOutcome asked =
      AskFarEnd(copy.node, copy.sshConfig,
                std::string(kRelayProgram) + (upload ? " check-receive " : " check-send ") +
                    EncodeRelayPath(copy.remotePath),
                answer);
  if (!asked.done) return asked;
  // With a known ID the answer must be exactly "ok node " plus that ID, letters compared without
  // case; an empty nodeId accepts any successful answer.
  if (!copy.nodeId.empty() && !EqualsIgnoreCase(answer, "ok node " + copy.nodeId)) {
    return {false, true, "the key leads to another node (\"" + answer + "\")"};
  }
  const auto arguments = RsyncArguments(copy);
  if (!arguments) return {false, false, "the ssh config path holds a quote"};
  // rsync reaches the local file through the descriptor, so it must inherit it.
  const int flags = fcntl(copy.localDescriptor, F_GETFD);
  if (flags < 0 || fcntl(copy.localDescriptor, F_SETFD, flags & ~FD_CLOEXEC) != 0) {
    return {false, false, "the local file cannot be handed to rsync"};
  }
  const ProgramEnd end = RunProgram(*arguments, false);
  fcntl(copy.localDescriptor, F_SETFD, flags);
  // A start failure or a signal is always worth retrying; a status only when it is in
  // kTransportFailures, so 23 is final while 12 retries.
  if (!end.started || end.signal != 0 || end.exitStatus != 0) {
    return {false, !end.started || end.signal != 0 || kTransportFailures.count(end.exitStatus) > 0,
            DescribeRsync(end)};
  }
  // rsync's success is not enough for a download: a regular file must now stand under localName.
  if (!upload && !ArrivedAsFile(copy)) return {false, false, "no regular file arrived"};
  return {true, false, ""};
}

CopyOutcome ProbeRemoteNode(const RemoteNode& node, const std::string& sshConfig,
                            std::string* answeredId) {
  std::string answer;
  CopyOutcome outcome = AskFarEnd(node, sshConfig, std::string(kRelayProgram) + " probe", answer);
  if (!outcome.done) return outcome;
  const std::string lead = std::string(kRelayProgram) + " node ";
  // Whatever follows the lead, even nothing, is taken as the node's ID.
  if (answer.rfind(lead, 0) != 0) return {false, true, kNotTheRelay};
  if (answeredId) *answeredId = answer.substr(lead.size());
  return outcome;
}

}  // namespace yav
