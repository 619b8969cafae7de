/*
 * Runs programs without a shell through posix_spawn, with standard output and error sent to files
 * that are opened truncated. ChildProcess holds the pid of a running child until Wait or WaitUpTo
 * reaps it and sets the pid to -1. The destructor kills and reaps any child still held. Run
 * spawns, waits, and reads both outputs from a scratch directory that it then removes.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/host_files.h"

// Passed to posix_spawn so that children get the test process's environment.
extern char** environ;

namespace yav::test {

namespace {

int Spawn(const std::vector<std::string>& argv, const std::string& out, const std::string& err,
          const std::string& directory = "") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] must be a path to the program; on failure -1 is
  // returned, which the waiters treat as no child.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitFor(int pid) {
  if (pid < 0) return -1;
  int status = 0;
  // Retried until the child is reaped, so an interrupted wait does not lose its status.
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& outputFile,
                           const std::string& errorFile, const std::string& directory)
    : pid_(Spawn(argv, outputFile, errorFile, directory)) {}

std::optional<int> ChildProcess::WaitUpTo(int seconds) {
  if (pid_ < 0) return -1;
  int status = 0;
  // Polls with WNOHANG, so the wait can give up at the time limit while the child keeps running.
  const bool exited = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
  if (!exited) return std::nullopt;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildProcess::~ChildProcess() {
  if (pid_ < 0) return;
  // SIGKILL and then a reap, so no child outlives its owner or stays a zombie.
  kill(pid_, SIGKILL);
  Wait();
}

void ChildProcess::Signal(int signal) {
  // pid_ is -1 once the child is reaped, so no signal goes to a pid the system may have reused.
  if (pid_ > 0) kill(pid_, signal);
}

int ChildProcess::Wait() {
  const int status = WaitFor(pid_);
  pid_ = -1;
  return status;
}

RunResult Run(const std::vector<std::string>& argv) {
  const std::string directory = MakeTempDirectory("yav-run");
  const std::string out = directory + "/out", err = directory + "/err";
  RunResult result;
  result.status = WaitFor(Spawn(argv, out, err));
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  std::filesystem::remove_all(directory);
  return result;
}

}  // namespace yav::test
