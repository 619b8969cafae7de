// Splitting a command line into program and arguments by the rules of the
// cluster's platform: blanks separate, double quotes group, and backslashes
// escape a double quote (2n backslashes and a quote: n backslashes and a
// grouping quote; 2n+1: n backslashes and a literal quote). The program
// name itself is taken plainly: quotes only group it, backslashes stay.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace yav {

struct SplitCommand {
  std::string program;
  bool programQuoted = false;
  std::string rest;  // the command line after the program, untouched
  std::vector<std::string> arguments;
};

SplitCommand SplitCommandLine(std::string_view commandLine);
std::vector<std::string> SplitArguments(std::string_view text);

}  // namespace yav
