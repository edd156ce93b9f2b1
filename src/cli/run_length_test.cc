// The length of a scripted scan and the limits of its clock: what --scans,
// --duration and --delay take and what they refuse, with the reason; and
// how many scans a duration holds.
#include "cli/run_length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(ParseScanCount, AnyWholeNumberFromOneUp) {
  uint64_t scans = 0;
  std::string error;
  EXPECT_TRUE(ParseScanCount("1", scans, error));
  EXPECT_EQ(scans, 1u);
  EXPECT_TRUE(ParseScanCount("33554432", scans, error));  // above what a buffer could hold
  EXPECT_TRUE(ParseScanCount("18446744073709551615", scans, error));
  EXPECT_EQ(scans, UINT64_MAX);
  EXPECT_EQ(error, "");
  const struct {
    const char* text;
    const char* error;
  } refused[] = {{"0", "at least 1 scan"},
                 {"", "expected a whole number of scans, at least 1"},
                 {"-5", "expected a whole number of scans, at least 1"},
                 {"1e3", "expected a whole number of scans, at least 1"},
                 {"18446744073709551616", "at most 18446744073709551615 scans"}};
  for (const auto& c : refused) {
    EXPECT_FALSE(ParseScanCount(c.text, scans, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ParseDuration, SecondsMinutesHoursDaysOrPlainSeconds) {
  const struct {
    const char* text;
    double seconds;
  } cases[] = {{"90s", 90}, {"30m", 1800}, {"8h", 28800}, {"2d", 172800}, {"90", 90}, {"1.5h", 5400}, {".5s", 0.5}};
  for (const auto& c : cases) {
    double seconds = 0;
    std::string error;
    EXPECT_TRUE(ParseDuration(c.text, seconds, error)) << c.text << ": " << error;
    EXPECT_EQ(seconds, c.seconds) << c.text;
  }
}

TEST(ParseDuration, RefusesWhatIsNoTimeOrDoesNotFitTheClock) {
  const char* noTime = "expected a time such as 90s, 30m, 8h or 2d (seconds without a unit)";
  const struct {
    const char* text;
    const char* error;
  } cases[] = {{"", noTime},          {"nan", noTime},
               {"inf", noTime},       {"-5s", noTime},
               {"5x", noTime},        {"1e3", noTime},
               {"s", noTime},         {"1.2.3", noTime},
               {"0", "a time above 0"}, {"0s", "a time above 0"},
               {"100000000000s", "a time the clock can hold, at most 285 years"}};
  for (const auto& c : cases) {
    double seconds = 0;
    std::string error;
    EXPECT_FALSE(ParseDuration(c.text, seconds, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ParseDelay, WholeMillisecondsAndNeverAnEmptyText) {
  uint32_t ms = 7;
  std::string error;
  EXPECT_TRUE(ParseDelay("0", ms, error));
  EXPECT_EQ(ms, 0u);
  EXPECT_TRUE(ParseDelay("4294967295", ms, error));
  for (const char* text : {"", " ", "-1", "1.5", "nan", "4294967296"}) {
    EXPECT_FALSE(ParseDelay(text, ms, error)) << text;
    EXPECT_NE(error, "") << text;
  }
}

// A rate whose period the clock cannot time would never end its first wait
// (4.9e-324 Hz has an infinite period), and a non-finite one is no rate.
TEST(RateFitsTheClock, AboveTheLowestTimedRateAndFinite) {
  EXPECT_TRUE(RateFitsTheClock(1000));
  EXPECT_TRUE(RateFitsTheClock(kLowestScanRate));
  EXPECT_TRUE(std::isfinite(1e6 / kLowestScanRate) && 1.0 / kLowestScanRate < kLongestTimedSeconds);
  for (double rate : {4.9e-324, 1e-12, 0.0, -1.0, double{INFINITY}, double{NAN}}) EXPECT_FALSE(RateFitsTheClock(rate)) << rate;
}

// The scans that start within the time: one at its start, then one a period.
TEST(ScansInDuration, TheScansThatStartWithinIt) {
  EXPECT_EQ(ScansInDuration(90, 1), 90u);
  EXPECT_EQ(ScansInDuration(90.5, 1), 91u);
  EXPECT_EQ(ScansInDuration(0.9, 100), 90u);  // 0.9 x 100 is a hair above 90
  EXPECT_EQ(ScansInDuration(1, 1), 1u);       // exactly one period
  EXPECT_EQ(ScansInDuration(0.5, 1), 0u);     // shorter than one
  EXPECT_EQ(ScansInDuration(2 * 86400, 1000), 172800000u);
}

}  // namespace
