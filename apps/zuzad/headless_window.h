// The agent without a window: each new caption is one status line on
// standard output, questions get their default (or configured) answer, an
// incoming file is declined unless a directory to accept files into is
// given, and the event loop waits on the timer and on the closing signals.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "host/host_ui.h"
#include "host/service_pack.h"
#include "platform/cluster_path.h"
#include "platform/headless_ui.h"

namespace yav::zuzad {

struct HeadlessOptions {
  bool korvaneYes = false;
  std::string acceptTo;  // cluster directory for incoming files; "" declines them
  // Whether acceptTo is there as a directory, asked at each offer.
  std::function<bool()> acceptFolderThere;
  // Ends the process once the shut-down is done; nothing after it runs.
  std::function<void()> endProcess;
};

class HeadlessWindow : public HostUi {
 public:
  HeadlessWindow(std::ostream& out, Clock& clock, HeadlessOptions options, int signalFd)
      : out_(out),
        options_(std::move(options)),
        signalFd_(signalFd),
        boxes_(out, clock, options_.korvaneYes) {}

  void Attach(ServicePack& host) { host_ = &host; }
  // Waits for the next tick or a closing signal and handles it.
  void RunOnce();
  bool Ended() const { return ended_; }

  void ShowWarning(const std::string& title, const std::string& text) override {
    boxes_.ShowWarning(title, text);
  }
  bool AskYesNo(const std::string& title, const std::string& text) override {
    return boxes_.AskYesNo(title, text);
  }
  void Yield() override;
  void SetCaption(const std::string& caption) override;
  std::string Caption() override { return caption_; }
  void ShowWindow() override {}
  void Repaint() override {}
  int CheckState(Check check) override { return checks_[check]; }
  void SetCheckState(Check check, int state) override { checks_[check] = state; }
  std::string DriveText() override { return drive_; }
  void SetDriveText(const std::string& text) override { drive_ = text; }
  void SetUploadEnabled(bool) override {}
  // What a person would read in the window is a status line here.
  void Tell(const std::string& text) override { out_ << Printable(text) << std::endl; }
  void SetTimerInterval(int milliseconds) override;
  void EnableTimer() override;
  void ShowQuerier(const IncomingOffer& offer) override;
  std::string QuerierDestination() override { return destination_; }
  bool AcceptFolderThere() const {
    return !options_.acceptFolderThere || options_.acceptFolderThere();
  }
  // What happens to incoming files, as the agent records it for yavctl check.
  std::string IncomingFiles() const {
    return options_.acceptTo.empty() ? "declined" : "accepted to " + options_.acceptTo;
  }
  void HideQuerier() override {}
  void ShowUploadDialog(const std::vector<std::string>&) override {}
  void CloseUploadDialog() override {}
  void EndProcess() override {
    ended_ = true;
    out_.flush();
    if (options_.endProcess) options_.endProcess();
  }
  bool Ending() const override { return ended_; }

  static constexpr int kYieldMilliseconds = 20;

 private:
  using Clock = std::chrono::steady_clock;
  // Waits up to the given time for a closing signal; true when one came.
  bool WaitForSignal(int milliseconds);
  void TickIfDue();

  std::ostream& out_;
  HeadlessOptions options_;
  int signalFd_;
  HeadlessUi boxes_;  // the message boxes, printed
  ServicePack* host_ = nullptr;
  std::string caption_ = "YAV Service Pack";
  std::map<Check, int> checks_;
  std::string drive_ = "c:";
  std::string destination_ = "C:\\";
  int interval_ = 1000;
  bool timerOn_ = false;
  Clock::time_point due_ = Clock::now();
  bool ended_ = false;
};

}  // namespace yav::zuzad
