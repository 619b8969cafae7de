// The closing signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT) for programs that
// poll: they are blocked and read from a descriptor, so a wait between
// polls ends at once when one arrives, and the program shuts down in order.
#pragma once

#include <thread>

namespace yav::app {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Waits up to the given time; true once a closing signal has come.
  bool Wait(int milliseconds);
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  bool stopped_ = false;
};

// Ends the process when a closing signal stays unread for longer than the
// grace time: the program is then inside a wait that does not look at its
// signals (a repair of an oversized registry, a databank swap wait), and a
// closing signal must still end it.
class StopDeadline {
 public:
  StopDeadline(int signalDescriptor, int graceMilliseconds);
  ~StopDeadline();
  StopDeadline(const StopDeadline&) = delete;
  StopDeadline& operator=(const StopDeadline&) = delete;

 private:
  void Watch(int signalDescriptor, int graceMilliseconds) const;

  int doneFd_ = -1;  // readable once the program ends by itself
  std::thread watcher_;
};

}  // namespace yav::app
