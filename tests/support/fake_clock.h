// A clock that stands still until a test moves it; sleeping moves it too.
#pragma once

#include <functional>

#include "platform/clock.h"

namespace yav::test {

class FakeClock : public Clock {
 public:
  explicit FakeClock(LocalTime start = LocalTime{2001, 3, 7, 14, 5, 9, 0}) : now_(start) {}

  LocalTime Now() override {
    const LocalTime reading = now_;
    Advance(stepPerReadingNanos_);
    return reading;
  }
  void SleepMilliseconds(int milliseconds) override {
    Advance(static_cast<long long>(milliseconds) * 1000000LL);
    ++sleeps_;
    if (onSleep) onSleep();
  }
  // Runs after every sleep: how a test lets other programs act during a wait.
  std::function<void()> onSleep;

  void Set(LocalTime time) { now_ = time; }
  // Every reading moves the clock on by this much (0: it stands still).
  void SetStepPerReading(long long nanoseconds) { stepPerReadingNanos_ = nanoseconds; }
  void AdvanceSeconds(double seconds) { Advance(static_cast<long long>(seconds * 1e9)); }
  int Sleeps() const { return sleeps_; }

  // Moves within the day; the date is kept (tests stay before midnight).
  void Advance(long long nanoseconds) {
    long long total = ((now_.hour * 60LL + now_.minute) * 60 + now_.second) * 1000000000LL +
                      now_.nanosecond + nanoseconds;
    now_.nanosecond = static_cast<long>(total % 1000000000LL);
    total /= 1000000000LL;
    now_.second = static_cast<int>(total % 60);
    now_.minute = static_cast<int>(total / 60 % 60);
    now_.hour = static_cast<int>(total / 3600 % 24);
  }

 private:
  LocalTime now_;
  long long stepPerReadingNanos_ = 0;
  int sleeps_ = 0;
};

}  // namespace yav::test
