// Runs a program under strace, either to list the system calls it makes on
// the files of one folder (and on its standard output), or to make one of
// those calls fail with an error or end the program with SIGKILL right at it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/host_files.h"

namespace yav::test {

inline constexpr const char* kStracePath = "/usr/bin/strace";

// One call of a run: its name and which call of that name it was (from 1),
// counted over every call of the run as strace's "when=" counts them.
struct TracedCall {
  std::string name;
  int occurrence = 0;
  std::string line;  // as strace showed it
};

// What to do at one call: fail it with errorName, or kill the program there.
struct InjectedFault {
  std::string call;
  int occurrence = 0;
  std::string errorName;  // "EIO", "ENOSPC", "EDQUOT"; "" for SIGKILL
  std::string Text() const {
    return call + " #" + std::to_string(occurrence) + " " +
           (errorName.empty() ? "SIGKILL" : errorName);
  }
};

struct TracedRun {
  std::optional<int> status;  // none: still running after the time allowed (then killed)
  bool killed = false;        // ended by a signal
  std::vector<TracedCall> calls;
};

inline bool StraceAvailable() {
  return access(kStracePath, X_OK) == 0;
}

// The calls of a trace that touch a path under folder, or standard output.
inline std::vector<TracedCall> CallsOn(const std::string& trace, const std::string& folder) {
  std::vector<TracedCall> calls;
  std::map<std::string, int> seen;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t paren = line.find('(');
    if (line.empty() || line[0] == '+' || line[0] == '-' || paren == std::string::npos) continue;
    if (line.find("resumed>") != std::string::npos) continue;
    if (line.starts_with("execve(")) continue;
    const std::string name = line.substr(0, paren);
    const int occurrence = ++seen[name];
    const bool onFolder = line.find(folder + "/") != std::string::npos;
    const bool onOutput = line.compare(paren, 4, "(1</") == 0;
    if (onFolder || onOutput) calls.push_back({name, occurrence, line});
  }
  return calls;
}

// Ends the children of a process (strace's tracee, which outlives strace).
inline void KillChildrenOf(int pid) {
  const std::string list =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  std::istringstream children(ReadFile(list));
  int child = 0;
  while (children >> child) kill(child, SIGKILL);
}

// Runs argv under strace; with a fault, injects it. Standard output goes to
// out; the calls on folder are listed from the trace.
inline TracedRun RunTraced(const std::vector<std::string>& argv, const std::string& folder,
                           const std::string& out, const std::optional<InjectedFault>& fault,
                           const std::string& scratch, int seconds = 60) {
  const std::string trace = scratch + "/trace";
  // LeakSanitizer cannot stop a traced process to look at its memory.
  std::vector<std::string> command = {
      kStracePath, "-qq", "-y", "-o", trace, "-E", "ASAN_OPTIONS=detect_leaks=0"};
  if (fault) {
    const std::string action =
        fault->errorName.empty() ? "signal=SIGKILL" : "error=" + fault->errorName;
    command.push_back("-e");
    command.push_back("inject=" + fault->call + ":" + action +
                      ":when=" + std::to_string(fault->occurrence));
  }
  command.push_back("--");
  command.insert(command.end(), argv.begin(), argv.end());
  ChildProcess child(command, out, scratch + "/err");
  TracedRun run;
  run.status = child.WaitUpTo(seconds);
  if (!run.status) KillChildrenOf(child.Pid());
  const std::string traced = ReadFile(trace);
  run.killed = traced.find("+++ killed by") != std::string::npos;
  run.calls = CallsOn(traced, folder);
  return run;
}

}  // namespace yav::test
