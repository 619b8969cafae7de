/*
 * Starts a program with posix_spawnp, which searches PATH and passes our environment, waits for
 * it, and records in ProgramEnd how it ended. With capture, its standard output goes into a
 * close-on-exec pipe. The pipe is read to end of file before waitpid, so a chatty program cannot
 * stall on a full pipe.
 */
#include "cluster/child_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace yav {

namespace {

constexpr std::size_t kMostOutput = 1 << 16;

// Stops at end of file or at any error other than EINTR. Once output reaches kMostOutput, further
// pieces are read and dropped, so output can exceed the limit by at most one piece (65536 + 4095
// bytes).
void ReadAll(int fd, std::string& output) {
  char piece[4096];
  for (;;) {
    const ssize_t got = read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    // Read on past the limit so that the program never blocks on a full pipe.
    if (output.size() < kMostOutput) output.append(piece, static_cast<std::size_t>(got));
  }
}

}  // namespace

ProgramEnd RunProgram(const std::vector<std::string>& arguments, bool captureOutput) {
  ProgramEnd end;
  int pipeEnds[2] = {-1, -1};
  // If the pipe cannot be made, nothing is spawned and the result stays "not started".
  if (captureOutput && pipe2(pipeEnds, O_CLOEXEC) != 0) return end;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (captureOutput) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (captureOutput) {
    // Our write end must be closed before reading, or read would never see end of file. The child
    // keeps only the copy dup2'd onto its standard output.
    close(pipeEnds[1]);
    if (error == 0) ReadAll(pipeEnds[0], end.output);
    close(pipeEnds[0]);
  }
  if (error != 0) return end;
  end.started = true;
  int status = 0;
  // Retried on EINTR so that a signal to us does not lose the child's status.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  } else {
    end.exitStatus = WEXITSTATUS(status);
  }
  return end;
}

std::string DescribeEnd(const ProgramEnd& end) {
  if (!end.started) return "could not be started";
  if (end.signal != 0) return "killed by signal " + std::to_string(end.signal);
  return "exit " + std::to_string(end.exitStatus);
}

}  // namespace yav
