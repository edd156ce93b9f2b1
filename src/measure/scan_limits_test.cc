/*
 * Checks the scan set-up's arithmetic with numbers worked out by hand: the highest rate a set-up
 * allows, the run's duration, the buffer's size and the limits on entered and stored values. The
 * worked rates and durations are compared as formatted text, while limited values and byte counts
 * are compared exactly. The set-ups are plain Configuration values filled in by the tests, with no
 * board behind them.
 */
#include "measure/scan_limits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "settings/settings_range.h"

namespace {

// The width of 8 pads with leading spaces, so these belong to the expected strings; two decimals
// hide rounding in a double's last digits.
std::string Shown(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%8.2lf", value);
  return text;
}

Configuration MakeSetUp(uint32_t points, uint32_t averaging, uint32_t delay, uint32_t calibrationTime) {
  Configuration cfg;
  cfg.pointsPerScan = points;
  cfg.averaging = averaging;
  cfg.interChannelDelay = delay;
  cfg.calibrationTime = calibrationTime;
  return cfg;
}

struct RateCase {
  uint32_t points, averaging, delay, calibrationTime;
  const char* shown;
};

TEST(MaxScanRate, WorkedValues) {
  // Two points at 3500 conversions a second take 2 x (1/3500 + 0.0003) s = 1.1714 ms, hence
  // 853.66. Two points of four conversions at 874 with a 10 ms delay take 2 x (0.01 + 4/874 +
  // 0.0003) s = 29.75 ms, hence 33.61.
  const RateCase cases[] = {
      {1, 1, 0, 1000, " 1000.00"},  // 3500 limited to 1000
      {1, 1, 0, 3000, "  874.00"},
      {1, 1, 0, 6000, "  218.00"},
      {1, 8, 0, 1000, "  437.50"},
      {2, 1, 0, 1000, "  853.66"},
      {2, 4, 10, 3000, "   33.61"},
      {2, 1, 568, 1000, "    0.88"},
      // One point: the delay does not enter, whatever it holds.
      {1, 1, 568, 3000, "  874.00"},
      // Class edges: 1500 is the fast class, 1501 and 4999 the middle, 5000 the slow.
      {1, 1, 0, 1500, " 1000.00"},
      {1, 1, 0, 1501, "  874.00"},
      {1, 1, 0, 4999, "  874.00"},
      {1, 1, 0, 5000, "  218.00"},
  };
  for (const RateCase& c : cases) {
    EXPECT_EQ(Shown(MaxScanRate(MakeSetUp(c.points, c.averaging, c.delay, c.calibrationTime))), c.shown)
        << c.points << " " << c.averaging << " " << c.delay << " " << c.calibrationTime;
  }
}

TEST(MaxScanRate, HugeDelayStaysPositive) {
  // The largest 32-bit delay is about 4.29 million seconds a point; over 32 points that makes
  // 1.37e8 s, or 7.3e-9 scans a second.
  const double rate = MaxScanRate(MakeSetUp(32, 256, 4294967295u, 6000));
  EXPECT_GT(rate, 0.0);
  EXPECT_LT(rate, 1e-8);
}

struct DurationCase {
  uint32_t points, scans;
  double rate, maxRate;
  uint64_t bytes;
  const char* shown;
};

TEST(RunDuration, SizeAndDuration) {
  // The first term counts the gaps between scans, so a single scan leaves just 1 / maxRate: 1 /
  // 0.88 is 1.14 s whatever the scan rate.
  const DurationCase cases[] = {
      {1, 100, 1000.0, 1000.0, 400, "    0.10"},
      {1, 1, 500.0, 1000.0, 4, "    0.00"},  // one scan: one period of the maximum
      {1, 1, 0.5, 0.88, 4, "    1.14"},
      {8, 1000, 10.0, 100.0, 32000, "   99.91"},  // 999 / 10 + 1 / 100
  };
  for (const DurationCase& c : cases) {
    Configuration cfg;
    cfg.pointsPerScan = c.points;
    cfg.scansPerRun = c.scans;
    cfg.scanRate = c.rate;
    EXPECT_EQ(ScanBufferBytes(c.points, c.scans), c.bytes);
    EXPECT_EQ(Shown(RunDuration(cfg, c.maxRate)), c.shown) << c.points << " " << c.scans;
  }
}

TEST(ScanLimits, EnteredValuesAreClamped) {
  EXPECT_EQ(LimitPointsPerScan(0), 1u);
  EXPECT_EQ(LimitPointsPerScan(40), 32u);
  EXPECT_EQ(LimitPointsPerScan(4294967295u), 32u);  // "-1" typed
  EXPECT_EQ(LimitPointsPerScan(17), 17u);
  EXPECT_EQ(LimitScansPerRun(0), 1u);
  EXPECT_EQ(LimitScansPerRun(4294967295u), 4294967295u);
  EXPECT_EQ(LimitEnteredRate(0.0, 1000.0), 1.0);
  EXPECT_EQ(LimitEnteredRate(-3.0, 1000.0), 1.0);
  EXPECT_EQ(LimitEnteredRate(-3.0, 0.88), 0.88);  // 1.0 is above the maximum
  EXPECT_EQ(LimitEnteredRate(__builtin_nan(""), 500.0), 1.0);
  // Infinity passes the test for a positive rate and is caught by the maximum instead.
  EXPECT_EQ(LimitEnteredRate(__builtin_inf(), 500.0), 500.0);
  EXPECT_EQ(LimitEnteredRate(1e300, 500.0), 500.0);
  EXPECT_EQ(LimitEnteredRate(123.456, 500.0), 123.456);  // not rounded to a period
}

TEST(ScanLimits, StoredValuesAreBroughtIntoRange) {
  Configuration cfg;
  cfg.pointsPerScan = 0;
  cfg.averaging = 0;
  cfg.scansPerRun = 0;
  cfg.scanRate = -2.0;
  BringSettingsIntoRange(cfg);
  EXPECT_EQ(cfg.pointsPerScan, 1u);
  EXPECT_EQ(cfg.averaging, 256u);  // as the averaging dialog wraps
  EXPECT_EQ(cfg.scansPerRun, 1u);
  EXPECT_EQ(cfg.scanRate, 1.0);

  cfg.pointsPerScan = 99;
  // Averaging is expected to wrap, not clamp: too large a value goes to 1, as 0 went to 256 above.
  cfg.averaging = 100000;
  cfg.scanRate = __builtin_nan("");
  BringSettingsIntoRange(cfg);
  EXPECT_EQ(cfg.pointsPerScan, 32u);
  EXPECT_EQ(cfg.averaging, 1u);
  EXPECT_EQ(cfg.scanRate, 1.0);

  Configuration fine;
  fine.pointsPerScan = 7;
  fine.averaging = 3;
  fine.scansPerRun = 12;
  fine.scanRate = 0.25;
  Configuration copy = fine;
  BringSettingsIntoRange(copy);
  EXPECT_EQ(copy.pointsPerScan, 7u);
  EXPECT_EQ(copy.averaging, 3u);
  EXPECT_EQ(copy.scansPerRun, 12u);
  EXPECT_EQ(copy.scanRate, 0.25);
}

TEST(ScanBufferBytes, ByteCountBeyond32BitsDoesNotFit) {
  // 32 x 2^25 x 4 = 2^32 bytes: one past what 32 bits hold; wrapped, it
  // would be a block of 0 bytes.
  EXPECT_TRUE(ScanBufferBytesFit(32, (1u << 25) - 1));
  EXPECT_FALSE(ScanBufferBytesFit(32, 1u << 25));
  EXPECT_FALSE(ScanBufferBytesFit(1, 1u << 30));
  // Just under 2^39 bytes, which the 64-bit product still holds, so the comparison sees the true
  // size.
  EXPECT_FALSE(ScanBufferBytesFit(32, 4294967295u));
}

}  // namespace
