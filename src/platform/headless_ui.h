// The user interface of a program without a window: message boxes are
// printed, questions take their default answer, and a yield sleeps briefly.
#pragma once

#include <ostream>

#include "platform/clock.h"
#include "platform/ui_port.h"

namespace yav {

class HeadlessUi : public UiPort {
 public:
  HeadlessUi(std::ostream& out, Clock& clock, bool yesAnswer = false)
      : out_(out), clock_(clock), yesAnswer_(yesAnswer) {}

  void ShowWarning(const std::string& title, const std::string& text) override;
  bool AskYesNo(const std::string& title, const std::string& text) override;
  void Yield() override { clock_.SleepMilliseconds(kYieldMilliseconds); }

  static constexpr int kYieldMilliseconds = 20;

 private:
  std::ostream& out_;
  Clock& clock_;
  bool yesAnswer_;
};

}  // namespace yav
