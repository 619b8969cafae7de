/*
 * Turns the four closing signals into a readable descriptor: StopSignal blocks them and opens a
 * signalfd that Wait polls and reads. StopDeadline runs a thread that only watches that descriptor
 * and ends the process if a signal stays pending past the grace time. An eventfd written by
 * StopDeadline's destructor is what ends that watch.
 */
#include "stop_signal.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace yav::app {

StopSignal::StopSignal() {
  sigset_t set;
  sigemptyset(&set);
  for (const int closing : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&set, closing);
  // The signals must be blocked before the signalfd is made, or they would take their default
  // action instead of queueing on the descriptor.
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
  // A negative time polls without waiting, and a poll error or timeout reports no signal.
  if (poll(&watched, 1, milliseconds < 0 ? 0 : milliseconds) <= 0) return false;
  signalfd_siginfo info{};
  stopped_ = read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
  return stopped_;
}

StopDeadline::StopDeadline(int signalDescriptor, int graceMilliseconds)
    : doneFd_(eventfd(0, EFD_CLOEXEC)) {
  if (doneFd_ < 0 || signalDescriptor < 0) return;
  watcher_ = std::thread(
      [this, signalDescriptor, graceMilliseconds] { Watch(signalDescriptor, graceMilliseconds); });
}

StopDeadline::~StopDeadline() {
  if (watcher_.joinable()) {
    const std::uint64_t one = 1;
    if (write(doneFd_, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) watcher_.join();
    if (watcher_.joinable()) watcher_.detach();
  }
  if (doneFd_ >= 0) close(doneFd_);
}

// The signal is only looked at, never read: the program reads it itself.
void StopDeadline::Watch(int signalDescriptor, int graceMilliseconds) const {
  using Clock = std::chrono::steady_clock;
  pollfd watched[2] = {{doneFd_, POLLIN, 0}, {signalDescriptor, POLLIN, 0}};
  std::optional<Clock::time_point> pendingSince;
  for (;;) {
    int wait = -1;
    if (pendingSince) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *pendingSince + std::chrono::milliseconds(graceMilliseconds) - Clock::now());
      if (left.count() <= 0) {
        std::fputs("zuzad: a closing signal was not taken in time; ending at once\n", stderr);
        _exit(1);
      }
      wait = static_cast<int>(left.count());
    }
    if (poll(watched, pendingSince ? 1 : 2, wait) < 0) continue;
    if (watched[0].revents & POLLIN) return;
    // From here on the signal descriptor is left out of the poll, since the unread signal keeps it
    // readable; pendingSince is never cleared, so only doneFd_ ends the watch, e.g. with 5000 ms
    // grace and 3000 gone the next poll waits 2000.
    if (!pendingSince && (watched[1].revents & POLLIN)) pendingSince = Clock::now();
  }
}

}  // namespace yav::app
