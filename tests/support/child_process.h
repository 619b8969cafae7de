// Runs a program of the build as a child process, its standard output
// going to a file; no shell is involved.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace yav::test {

class ChildProcess {
 public:
  // Standard error goes to errorFile; the child runs in directory when one is given.
  ChildProcess(const std::vector<std::string>& argv, const std::string& outputFile,
               const std::string& errorFile = "/dev/null", const std::string& directory = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Waits for the child; gives its exit status (-1 when it did not exit).
  int Wait();
  void Signal(int signal);
  // Waits up to the given time; the exit status once the child has exited
  // (-1 when a signal ended it), none while it still runs.
  std::optional<int> WaitUpTo(int seconds);
  int Pid() const { return pid_; }

 private:
  int pid_ = -1;
};

// Runs a program to its end and gives what it printed on standard output
// and on standard error, and its exit status.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};
RunResult Run(const std::vector<std::string>& argv);

}  // namespace yav::test
