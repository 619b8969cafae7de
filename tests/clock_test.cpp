#include "platform/clock.h"

#include <gtest/gtest.h>

namespace yav {
namespace {

TEST(Clock, DateAndTimeTextsArePaddedAndFixedOrder) {
  const LocalTime time{2001, 3, 7, 4, 5, 9, 0};
  EXPECT_EQ(DateText(time), "03-07-2001");
  EXPECT_EQ(TimeText(time), "04:05:09");
}

TEST(Clock, FractionFollowsTheSinglePrecisionReading) {
  const struct {
    LocalTime time;
    const char* fraction;
  } cases[] = {
      {{2001, 3, 7, 14, 5, 9, 500000000}, ".5"},
      {{2001, 3, 7, 14, 5, 9, 250000000}, ".25"},
      {{2001, 3, 7, 14, 5, 9, 0}, ""},
      {{2001, 3, 7, 14, 5, 9, 507812500}, ".5078125"},
      // A thousandth of a second rounds to the whole second in single precision.
      {{2001, 3, 7, 14, 5, 9, 1000000}, ""},
      // Early in the day the steps are finer and the digits start later.
      {{2001, 3, 7, 0, 0, 1, 3906250}, ".00390625"},
      // After 18:12:16 the steps are 1/128 s.
      {{2001, 3, 7, 20, 0, 0, 10000000}, ".0078125"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClockFraction(SecondsSinceMidnight(c.time)), c.fraction)
        << TimeText(c.time) << " +" << c.time.nanosecond << "ns";
  }
}

TEST(Clock, FractionHasAtMostSevenSignificantDigits) {
  // 1.1 s is not exact in single precision; the reading rounds to seven digits.
  EXPECT_EQ(ClockFraction(1.1f), ".1");
  EXPECT_EQ(ClockFraction(0.123456789f), ".1234568");
}

}  // namespace
}  // namespace yav
