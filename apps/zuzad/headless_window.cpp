#include "headless_window.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>

#include "platform/cluster_path.h"

namespace yav::zuzad {

void HeadlessWindow::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  // Progress dots added to the caption stay on the caption's line.
  const bool progress = caption.size() > caption_.size() &&
                        caption.compare(0, caption_.size(), caption_) == 0 &&
                        caption.find_first_not_of('.', caption_.size()) == std::string::npos;
  caption_ = caption;
  if (progress) return;
  out_ << caption << std::endl;  // at once, not at the end
}

void HeadlessWindow::SetTimerInterval(int milliseconds) {
  interval_ = std::max(milliseconds, 1);
  due_ = Clock::now() + std::chrono::milliseconds(interval_);
}

void HeadlessWindow::EnableTimer() {
  timerOn_ = true;
  due_ = Clock::now() + std::chrono::milliseconds(interval_);
}

// Without a person the answer is the folder to accept files into, where
// the file goes under its own name; or the offer is declined.
void HeadlessWindow::ShowQuerier(const IncomingOffer& /*offer*/) {
  if (!host_) return;
  if (options_.acceptTo.empty()) {
    host_->OnQuerierClosed("this node accepts no incoming files");
    return;
  }
  destination_ = options_.acceptTo + (options_.acceptTo.back() == '\\' ? "" : "\\");
  host_->OnQuerierOk();
}

bool HeadlessWindow::WaitForSignal(int milliseconds) {
  pollfd watched{signalFd_, POLLIN, 0};
  if (poll(&watched, 1, std::max(milliseconds, 0)) <= 0) return false;
  signalfd_siginfo info{};
  const ssize_t got = read(signalFd_, &info, sizeof info);
  return got == static_cast<ssize_t>(sizeof info);
}

void HeadlessWindow::TickIfDue() {
  if (!timerOn_ || !host_ || Clock::now() < due_) return;
  host_->Tick();
  due_ = Clock::now() + std::chrono::milliseconds(interval_);
}

void HeadlessWindow::Yield() {
  // A yield with nothing to do waits briefly for a signal instead of spinning.
  if (WaitForSignal(kYieldMilliseconds) && host_) {
    host_->Unload();
    return;
  }
  TickIfDue();
}

void HeadlessWindow::RunOnce() {
  const auto wait =
      timerOn_ ? std::chrono::duration_cast<std::chrono::milliseconds>(due_ - Clock::now()).count()
               : 1000;
  if (WaitForSignal(static_cast<int>(std::max<long long>(wait, 0))) && host_) {
    host_->Unload();
    return;
  }
  TickIfDue();
}

}  // namespace yav::zuzad
