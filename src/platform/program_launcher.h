// Starting other programs from a command line, without waiting for them.
#pragma once

#include <string>
#include <vector>

namespace yav {

// Window show states of the cluster's programs.
enum WindowStyle : int {
  kWindowHidden = 0,
  kWindowNormal = 1,
  kWindowMinimisedFocus = 2,
  kWindowMaximised = 3,
  kWindowNormalNoFocus = 4,
  kWindowMinimisedNoFocus = 6,
};

class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // Starts the program of a command line (cluster form) detached; false when
  // it could not be started. Never runs a shell.
  virtual bool Start(const std::string& commandLine, int windowStyle) = 0;
  // Starts a program (a whole path, never split) with the given arguments,
  // each handed over exactly as it is.
  virtual bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                            int windowStyle) = 0;
};

// A launcher that starts nothing, for tools that must never start programs.
class NullLauncher : public ProgramLauncher {
 public:
  bool Start(const std::string&, int) override { return false; }
  bool StartProgram(const std::string&, const std::vector<std::string>&, int) override {
    return false;
  }
};

}  // namespace yav
