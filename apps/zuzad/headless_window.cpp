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

void HeadlessWindow::ShowQuerier(const std::string& offeredName) {
  if (!host_) return;
  const std::string shown = Printable(offeredName);
  // Only the offered file's own name counts, so the file always lands
  // inside the directory, whatever separators or ".." the offer holds.
  const std::string name = OfferedFileName(offeredName);
  declineReason_.clear();
  if (options_.acceptTo.empty()) {
    declineReason_ = "this node takes no incoming files (its agent runs without --accept-to)";
  } else if (options_.acceptFolderThere && !options_.acceptFolderThere()) {
    declineReason_ = "its folder for incoming files " + options_.acceptTo + " is missing";
  } else if (name.empty()) {
    declineReason_ = "no usable file name";
  }
  if (!declineReason_.empty()) {
    out_ << "Incoming file " << shown << " declined: " << declineReason_ << std::endl;
    host_->OnQuerierClosed();
    return;
  }
  destination_ = options_.acceptTo + "\\" + name;
  out_ << "Incoming file " << shown << " accepted to " << destination_ << std::endl;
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
