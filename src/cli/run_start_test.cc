// How a run's start is read and watched: times of day and dates, the level
// crossing's words, what can never be met, and the crossing itself.
#include "cli/run_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Local midday of a fixed day, whatever the machine's zone.
WallClock::time_point Local(int year, int month, int day, int hour, int minute, int second) {
  tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  when.tm_isdst = -1;
  return WallClock::from_time_t(mktime(&when));
}

TEST(ParseStartTime, TheNextTimeTheClockShowsItOrADateThatHasNotPassed) {
  const WallClock::time_point now = Local(2027, 1, 3, 15, 30, 0);
  const struct {
    const char* text;
    WallClock::time_point at;  // epoch: refused
  } cases[] = {
      {"16:00", Local(2027, 1, 3, 16, 0, 0)},
      {"15:30:01", Local(2027, 1, 3, 15, 30, 1)},
      {"15:30", Local(2027, 1, 4, 15, 30, 0)},  // now is not the future: tomorrow's
      {"02:00", Local(2027, 1, 4, 2, 0, 0)},
      {"2027-01-04T02:00", Local(2027, 1, 4, 2, 0, 0)},
      {"2027-01-04 02:00:30", Local(2027, 1, 4, 2, 0, 30)},
      {"2027-01-03T15:00", {}},  // passed
      {"2027-02-30T00:00", {}},  // no such day
      {"24:00", {}},
      {"9:00", {}},
      {"16:00:", {}},
      {"", {}},
      {"2027-01-04T02:00Z", {}},
  };
  for (const auto& c : cases) {
    WallClock::time_point at;
    std::string error;
    const bool parsed = ParseStartTime(c.text, now, at, error);
    EXPECT_EQ(parsed, c.at != WallClock::time_point{}) << c.text << ": " << error;
    if (parsed) {
      EXPECT_EQ(at, c.at) << c.text;
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
}

TEST(ImpossibleStart, ALevelOutsideTheRangeOrACodeNotReadCanNeverBeMet) {
  StartCondition start;
  start.when = LevelCrossing{0, true, 1000};
  EXPECT_EQ(ImpossibleStart(start, {0, 1}, -5000, 4999.99, 1, ""), "");
  start.when->millivolts = 4999.99;  // nothing is above the highest value
  EXPECT_NE(ImpossibleStart(start, {0}, -5000, 4999.99, 1, ""), "");
  start.when = LevelCrossing{0, false, -5000};  // nothing is below the lowest
  EXPECT_NE(ImpossibleStart(start, {0}, -5000, 4999.99, 1, ""), "");
  start.when = LevelCrossing{3, true, 0};
  EXPECT_NE(ImpossibleStart(start, {0, 1}, -5000, 4999.99, 1, "").find("code 3"), std::string::npos);
  StartCondition every;
  every.everySeconds = 10;
  EXPECT_EQ(ImpossibleStart(every, {0}, -5000, 4999.99, 10, ""), "");
  EXPECT_NE(ImpossibleStart(every, {0}, -5000, 4999.99, 10.5, ""), "");
  EXPECT_NE(ImpossibleStart(every, {0}, -5000, 4999.99, 0, "--scans"), "");
}

// A crossing is a value beyond the level after one that was not: never the
// first value, however far beyond it is.
TEST(CrossingWatch, OnlyAValueAfterOneOnTheOtherSideCrosses) {
  CrossingWatch above(LevelCrossing{0, true, 100});
  EXPECT_FALSE(above.Crossed(150));
  EXPECT_FALSE(above.Crossed(160));
  EXPECT_FALSE(above.Crossed(100));  // at the level is not above it
  EXPECT_TRUE(above.Crossed(100.5));
  CrossingWatch below(LevelCrossing{0, false, -50});
  EXPECT_FALSE(below.Crossed(0));
  EXPECT_TRUE(below.Crossed(-51));
  EXPECT_FALSE(below.Crossed(-60));
}

}  // namespace
