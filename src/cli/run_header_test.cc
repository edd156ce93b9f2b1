// The line read and scan print before they start: what is read, how often,
// how many and about how long, for each way a run ends.
#include "cli/run_header.h"

#include <gtest/gtest.h>

#include "board/model786.h"

namespace {

// 3500 conversions a second, so that 7000 single readings back to back come to exactly 2 s.
constexpr double kConversion = 1.0 / 3500;

TEST(ReadDescription, SaysWhatIsReadHowOftenHowManyAndHowLong) {
  Configuration cfg;
  cfg.channelCode = 3;
  // 99 periods of 0.1 s and one conversion make 9.9003 s, shown as 10.
  EXPECT_EQ(ReadDescription(cfg, 100, 100, std::nullopt, kConversion),
            "code 3 (channel 0 sub 3), bipolar, averaging 1, every 100 ms, 100 readings, about 10 s");
  // Back to back, a reading takes its conversions.
  EXPECT_EQ(ReadDescription(cfg, 0, 7000, std::nullopt, kConversion),
            "code 3 (channel 0 sub 3), bipolar, averaging 1, back to back, 7000 readings, about 2 s");
  // A single reading has no period before it: the length is one conversion, 0.000286 s, kept to
  // two significant digits.
  EXPECT_EQ(ReadDescription(cfg, 0, 1, std::nullopt, kConversion),
            "code 3 (channel 0 sub 3), bipolar, averaging 1, back to back, 1 reading, about 0.00029 s");
  // An interval shorter than the reading paces nothing.
  cfg.averaging = 256;
  // 256 conversions take 0.0731 s, well over the 1 ms interval, so 100 readings last 7.3 s.
  EXPECT_EQ(ReadDescription(cfg, 1, 100, std::nullopt, kConversion),
            "code 3 (channel 0 sub 3), bipolar, averaging 256, every 1 ms, 100 readings, about 7 s");
  cfg.averaging = 1;
  // With a time instead of a count, the readings are worked out, 10 s / 0.1 s, and marked "about";
  // the time is shown as given.
  EXPECT_EQ(ReadDescription(cfg, 100, std::nullopt, 10.0, kConversion),
            "code 3 (channel 0 sub 3), bipolar, averaging 1, every 100 ms, about 100 readings, about 10 s");
  // 18 is 16 + 2: bit 4 for channel 1, the low bits for sub 2.
  cfg.channelCode = 18;
  cfg.polarity = kUnipolarRange;
  cfg.averaging = 4;
  EXPECT_EQ(ReadDescription(cfg, 0, std::nullopt, std::nullopt, kConversion),
            "code 18 (channel 1 sub 2), unipolar, averaging 4, back to back, until stopped");
}

TEST(ScanDescription, SaysEachCodeTheRateTheScansAndHowLong) {
  Configuration cfg;
  cfg.pointsPerScan = 4;
  // Slot 1 is the first data point, so codes 0 to 3 go into slots 1 to 4.
  for (uint32_t p = 1; p <= 4; ++p) cfg.controlCodes[p] = p - 1;
  cfg.scanRate = 1.5;
  // The description takes its number of scans from the argument and does not read this field.
  cfg.scansPerRun = 20;
  EXPECT_EQ(ScanDescription(cfg, 20, 13.0),
            "4 points (code 0: channel 0 sub 0, code 1: channel 0 sub 1, code 2: channel 0 sub 2, "
            "code 3: channel 0 sub 3), bipolar, averaging 1, 1.5 scans/s, 20 scans, about 13 s");
  cfg.pointsPerScan = 1;
  cfg.controlCodes[1] = 31;
  cfg.scanRate = 1000;
  cfg.averaging = 16;
  // One point and one scan check both singular forms, and 31 sets all five input bits.
  EXPECT_EQ(ScanDescription(cfg, 1, 0.001),
            "1 point (code 31: channel 1 sub 15), bipolar, averaging 16, 1000 scans/s, 1 scan, about 0.001 s");
  cfg.scanRate = 1.660184;
  EXPECT_NE(ScanDescription(cfg, 1, 1).find(", 1.66 scans/s, "), std::string::npos);
  // A run until stopped, and one past 2^32 scans.
  EXPECT_EQ(ScanDescription(cfg, 0, 0).substr(ScanDescription(cfg, 0, 0).find("1.66")),
            "1.66 scans/s, until stopped");
  // 5000000000 is above 4294967295, so a count cut to 32 bits would show another number.
  EXPECT_NE(ScanDescription(cfg, 5000000000u, 3.0e9).find(", 5000000000 scans, about "), std::string::npos);
}

TEST(AboutDuration, InTheUnitThatReadsBest) {
  // 119 and 7199 sit just below a change of unit, and 7199 also shows that the unit is picked
  // before rounding.
  const struct {
    double seconds;
    const char* shown;
  } cases[] = {{0.25, "about 0.25 s"}, {1.4, "about 1 s"},        {13.2, "about 13 s"},
               {119, "about 119 s"},   {600, "about 10 min"},     {7199, "about 120 min"},
               {18720, "about 5.2 h"}, {267840, "about 3.1 days"}};
  for (const auto& c : cases) EXPECT_EQ(AboutDuration(c.seconds), c.shown) << c.seconds;
}

}  // namespace
