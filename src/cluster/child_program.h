// Runs a program (ssh, rsync) to its end without a shell: standard input
// from /dev/null (no terminal to prompt on), standard output captured or
// left to ours, standard error left to ours.
#pragma once

#include <string>
#include <vector>

namespace yav {

struct ProgramEnd {
  bool started = false;
  int exitStatus = -1;  // when it exited
  int signal = 0;       // when a signal ended it
  std::string output;   // standard output, when captured
};

ProgramEnd RunProgram(const std::vector<std::string>& arguments, bool captureOutput);

// "exit N" or "killed by signal N".
std::string DescribeEnd(const ProgramEnd& end);

}  // namespace yav
