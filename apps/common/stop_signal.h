// SIGTERM and SIGINT for programs that poll: they are blocked and read from
// a descriptor, so a wait between polls ends at once when one arrives.
#pragma once

namespace yav::app {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Waits up to the given time; true once SIGTERM or SIGINT has come.
  bool Wait(int milliseconds);
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  bool stopped_ = false;
};

}  // namespace yav::app
