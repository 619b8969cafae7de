// The local clock: date, time, and the seconds-since-midnight reading kept
// in single precision, as the cluster's logs show it.
#pragma once

#include <string>

namespace yav {

struct LocalTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  long nanosecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  // Pauses the caller; used between polls of waits that do not yield.
  virtual void SleepMilliseconds(int milliseconds) = 0;
};

std::string DateText(const LocalTime& time);  // MM-DD-YYYY
std::string TimeText(const LocalTime& time);  // hh:mm:ss, 24-hour
float SecondsSinceMidnight(const LocalTime& time);
// The fraction of a seconds-since-midnight reading as the logs write it:
// "" on a whole second, else at most seven significant digits after a point
// with no zero before it, trailing zeros dropped (".5", ".25", ".5078125").
std::string ClockFraction(float secondsSinceMidnight);

// Seconds from one seconds-since-midnight reading to a later one, adding a
// day when the clock passed midnight in between.
double ElapsedSeconds(float from, float to);

// Seconds on a clock that only goes forward (across midnight too), counted
// from the first reading; each Read must follow the previous one within a day.
class ForwardSeconds {
 public:
  double Read(Clock& clock);

 private:
  double elapsed_ = -1;  // -1 before the first reading
  float lastReading_ = 0;
};

// The local date and time of a moment given in seconds since the epoch.
LocalTime LocalTimeOfEpoch(long long seconds);

// The host's clock.
class SystemClock : public Clock {
 public:
  LocalTime Now() override;
  void SleepMilliseconds(int milliseconds) override;
};

}  // namespace yav
