#include "stop_signal.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace yav::app {

StopSignal::StopSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  fd_ = signalfd(-1, &set, SFD_CLOEXEC);
}

StopSignal::~StopSignal() {
  if (fd_ >= 0) close(fd_);
}

bool StopSignal::Wait(int milliseconds) {
  if (stopped_) return true;
  pollfd watched{fd_, POLLIN, 0};
  if (poll(&watched, 1, milliseconds < 0 ? 0 : milliseconds) <= 0) return false;
  signalfd_siginfo info{};
  stopped_ = read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
  return stopped_;
}

}  // namespace yav::app
