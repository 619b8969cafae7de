// Runs a program of the build as a child process, its standard output
// going to a file; no shell is involved.
#pragma once

#include <string>
#include <vector>

namespace yav::test {

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::string& outputFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Waits for the child; gives its exit status (-1 when it did not exit).
  int Wait();
  void Signal(int signal);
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
