#include "cluster/remote_copy.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <set>

extern char** environ;

namespace yav {

namespace {

constexpr int kSpawnFailed = 127;

// rsync's exit statuses that a later attempt may not meet again: the
// connection, the protocol start, a time-out, or ssh itself (255).
const std::set<int> kTransportFailures = {5, 10, 12, 30, 35, 255, kSpawnFailed};

std::string SshCommand(const RemoteCopy& copy) {
  // rsync splits this on spaces and honours single quotes.
  std::string command = "ssh -o BatchMode=yes -o ConnectTimeout=10";
  if (!copy.node.port.empty()) command += " -p " + copy.node.port;
  if (!copy.sshConfig.empty()) command += " -F '" + copy.sshConfig + "'";
  return command;
}

std::string Describe(int status) {
  switch (status) {
    case kSpawnFailed:
      return "rsync could not be started (is it installed?)";
    case 255:
      return "ssh could not reach the node (exit 255)";
    case 12:
      return "the connection ended early (exit 12: ssh could not connect, or no rsync there)";
    case 23:
      return "rsync could not transfer the file (exit 23: missing source or no write access)";
    default:
      return "rsync failed (exit " + std::to_string(status) + ")";
  }
}

int Spawn(const std::vector<std::string>& arguments, bool quiet = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // No terminal to prompt on: a missing key fails instead of waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return kSpawnFailed;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

}  // namespace

std::optional<std::string> RemoteHostPath(const RemoteNode& node, const std::string& clusterPath) {
  if (clusterPath.size() < 2 || clusterPath[1] != ':' ||
      !std::isalpha(static_cast<unsigned char>(clusterPath[0]))) {
    return std::nullopt;
  }
  std::string rest = clusterPath.substr(2);
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  if (!rest.empty() && rest[0] != '/') rest.insert(0, "/");
  // The far side cannot check a path against its drives: one that climbs
  // out of its drive with ".." is not sent at all.
  if ((rest + "/").find("/../") != std::string::npos) return std::nullopt;
  std::string prefix = node.prefix;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(clusterPath[0])));
  return prefix + "/dosdevices/" + drive + ":" + rest;
}

std::optional<std::vector<std::string>> RsyncArguments(const RemoteCopy& copy) {
  const auto remote = RemoteHostPath(copy.node, copy.remotePath);
  if (!remote || copy.sshConfig.find('\'') != std::string::npos) return std::nullopt;
  const std::string remoteSpec = copy.node.Destination() + ":" + *remote;
  // --ignore-times: copy even when size and time happen to match.
  std::vector<std::string> arguments = {"rsync", "--protect-args", "--ignore-times", "-e",
                                        SshCommand(copy)};
  if (copy.progress) arguments.push_back("--info=progress2");
  if (copy.direction == CopyDirection::kToRemote) {
    arguments.push_back(copy.localPath);
    arguments.push_back(remoteSpec);
  } else {
    arguments.push_back(remoteSpec);
    arguments.push_back(copy.localPath);
  }
  return arguments;
}

CopyOutcome RunRemoteCopy(const RemoteCopy& copy) {
  const auto arguments = RsyncArguments(copy);
  if (!arguments) return {false, false, "the remote path has no drive letter or leaves its drive"};
  const int status = Spawn(*arguments);
  if (status == 0) return {true, false, ""};
  return {false, kTransportFailures.count(status) > 0, Describe(status)};
}

CopyOutcome ProbeRemoteNode(const RemoteNode& node, const std::string& sshConfig) {
  RemoteCopy probe{CopyDirection::kFromRemote, node, "", "", sshConfig, false};
  const std::vector<std::string> arguments = {
      "rsync", "--protect-args",  "--list-only",
      "-e",    SshCommand(probe), node.Destination() + ":" + node.prefix + "/dosdevices/"};
  const int status = Spawn(arguments, true);
  if (status == 0) return {true, false, ""};
  return {false, kTransportFailures.count(status) > 0, Describe(status)};
}

}  // namespace yav
