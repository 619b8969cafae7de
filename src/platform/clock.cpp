/*
 * Formats local clock readings for the logs and measures elapsed seconds from single-precision
 * seconds-since-midnight readings. SystemClock reads the host's real-time clock. ElapsedSeconds
 * and ForwardSeconds count across midnight by adding a day to a negative difference.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace yav {

std::string DateText(const LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", time.month, time.day, time.year);
  return text;
}

std::string TimeText(const LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return text;
}

float SecondsSinceMidnight(const LocalTime& time) {
  const double seconds = time.hour * 3600.0 + time.minute * 60.0 + time.second;
  return static_cast<float>(seconds + time.nanosecond / 1e9);
}

std::string ClockFraction(float secondsSinceMidnight) {
  const float fraction = secondsSinceMidnight - std::floor(secondsSinceMidnight);
  if (fraction <= 0.0f) return "";
  // Seven significant digits: "d.dddddde-N" gives the digits and where they stand.
  char scientific[32];
  std::snprintf(scientific, sizeof scientific, "%.6e", static_cast<double>(fraction));
  std::string digits{scientific[0]};
  digits += std::string(scientific + 2, 6);
  // The exponent starts at index 9, after one digit, a point, six digits and "e": "5.000000e-01"
  // gives digits "5000000", exponent -1 and finally ".5".
  const int exponent = std::atoi(scientific + 9);
  if (exponent >= 0) return "";  // rounds up to a whole second
  // An exponent of -N needs N-1 zeros after the point: "7.812500e-03" becomes ".0078125" once the
  // trailing zeros are dropped.
  std::string text = "." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  while (text.back() == '0') text.pop_back();
  return text;
}

double ElapsedSeconds(float from, float to) {
  const double elapsed = static_cast<double>(to) - static_cast<double>(from);
  return elapsed < 0 ? elapsed + 86400.0 : elapsed;
}

double ForwardSeconds::Read(Clock& clock) {
  const float reading = SecondsSinceMidnight(clock.Now());
  // The first Read only starts the count at 0. Later ones add the step, so a reading of 0.25 after
  // one of 86399.5 adds 0.75.
  elapsed_ = elapsed_ < 0 ? 0 : elapsed_ + ElapsedSeconds(lastReading_, reading);
  lastReading_ = reading;
  return elapsed_;
}

LocalTime LocalTimeOfEpoch(long long seconds) {
  const time_t moment = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&moment, &local);
  return LocalTime{local.tm_year + 1900,
                   local.tm_mon + 1,
                   local.tm_mday,
                   local.tm_hour,
                   local.tm_min,
                   local.tm_sec,
                   0};
}

LocalTime SystemClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalTime local = LocalTimeOfEpoch(now.tv_sec);
  local.nanosecond = now.tv_nsec;
  return local;
}

void SystemClock::SleepMilliseconds(int milliseconds) {
  // An interrupted sleep resumes with the remaining time that nanosleep wrote back into pause;
  // 1500 ms starts as 1 s and 500000000 ns.
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace yav
