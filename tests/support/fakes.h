// Scripted stand-ins for the launcher, the user interface and the random
// generator.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/program_launcher.h"
#include "platform/random.h"
#include "platform/ui_port.h"
#include "support/fake_clock.h"

namespace yav::test {

// Records every start in starts and reports success each time; onStart gets the command line or
// program name right after it is recorded.
class FakeLauncher : public ProgramLauncher {
 public:
  struct Start {
    std::string commandLine;  // or the program, for StartProgram
    int windowStyle;
    std::vector<std::string> arguments;
  };
  bool Start(const std::string& commandLine, int windowStyle) override {
    // A plain command line has no separate arguments, so its record keeps an empty list.
    starts.push_back({commandLine, windowStyle, {}});
    if (onStart) onStart(commandLine);
    return true;
  }
  bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                    int windowStyle) override {
    starts.push_back({program, windowStyle, arguments});
    if (onStart) onStart(program);
    return true;
  }
  // The struct keyword is needed here because the member function Start hides the nested type's
  // name.
  std::vector<struct Start> starts;
  std::function<void(const std::string&)> onStart;
};

class FakeUi : public UiPort {
 public:
  explicit FakeUi(FakeClock& clock) : clock_(clock) {}
  void ShowWarning(const std::string& title, const std::string& text) override {
    warnings.push_back(title + "|" + text);
  }
  bool AskYesNo(const std::string& title, const std::string& text) override {
    questions.push_back(title + "|" + text);
    // Every question gets the same preset answer, false unless the test changes it.
    return answer;
  }
  // Each yield lets 100 ms pass and runs what the test scheduled.
  void Yield() override {
    ++yields;
    clock_.Advance(100000000);
    if (onYield) onYield();
  }
  bool Ending() const override { return ending; }
  std::vector<std::string> warnings;
  std::vector<std::string> questions;
  bool answer = false;
  bool ending = false;
  int yields = 0;
  std::function<void()> onYield;

 private:
  FakeClock& clock_;
};

class FakeRandom : public Random {
 public:
  // Seeds are only recorded; they never change what Next returns.
  void Seed(float seed) override { seeds.push_back(seed); }
  // With no values Next returns 0.5; otherwise it cycles through them, so values {0.2, 0.8} give
  // 0.2, 0.8, 0.2 and so on.
  float Next() override { return values.empty() ? 0.5f : values[next_++ % values.size()]; }
  std::vector<float> values;
  std::vector<float> seeds;

 private:
  std::size_t next_ = 0;
};

}  // namespace yav::test
