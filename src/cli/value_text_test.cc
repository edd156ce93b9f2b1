// The units and their digits: the resolution rule for each unit, range and
// averaging, and no zero with a sign.
#include "cli/value_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ValueText, DecimalsFollowTheResolution) {
  struct Case {
    RecordingUnit unit;
    uint32_t polarity;
    uint32_t averaged;
    int decimals;
  };
  const Case cases[] = {
      {RecordingUnit::kMillivolts, 128, 1, 3},    // 9.54 uV: today's digits
      {RecordingUnit::kMillivolts, 0, 1, 3},      // 4.77 uV
      {RecordingUnit::kMillivolts, 128, 16, 4},   // 0.60 uV
      {RecordingUnit::kMillivolts, 128, 256, 5},  // 37 nV
      {RecordingUnit::kMicrovolts, 128, 1, 0},
      {RecordingUnit::kMicrovolts, 0, 1, 0},
      {RecordingUnit::kMicrovolts, 128, 16, 1},
      {RecordingUnit::kVolts, 128, 1, 6},
      {RecordingUnit::kCounts, 128, 1, 0},
      {RecordingUnit::kCounts, 0, 10, 1},  // a tenth of a count: one decimal, not two
      {RecordingUnit::kCounts, 128, 16, 2},
      {RecordingUnit::kCounts, 128, 256, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValueTextFor(c.unit, c.polarity, c.averaged).decimals, c.decimals)
        << UnitName(c.unit) << " " << c.polarity << " " << c.averaged;
}

TEST(ValueText, EachUnitOfACodeAndNoSignedZero) {
  struct Case {
    RecordingUnit unit;
    uint32_t polarity;
    double code;
    const char* text;
  };
  const Case cases[] = {
      {RecordingUnit::kMillivolts, 128, 524288, "0.000"},  // -0.086 uV
      {RecordingUnit::kMillivolts, 128, 0, "-5000.000"},
      {RecordingUnit::kMillivolts, 128, 1048575, "4999.990"},
      {RecordingUnit::kMillivolts, 0, 1048575, "4999.996"},
      {RecordingUnit::kMicrovolts, 128, 524288, "0"},
      {RecordingUnit::kMicrovolts, 128, 524289, "9"},  // 9.45 uV
      {RecordingUnit::kVolts, 128, 655360, "1.250000"},
      {RecordingUnit::kCounts, 128, 524288, "524288"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendCodeValue(out, ValueTextFor(c.unit, c.polarity, 1), c.code);
    EXPECT_EQ(out, c.text) << UnitName(c.unit) << " " << c.code;
  }
  // A read's mean of 16 codes keeps its sixteenths to the resolution.
  std::string out;
  AppendMillivoltValue(out, ValueTextFor(RecordingUnit::kCounts, 128, 16),
                       ((524288.0 + 1.0 / 16.0) * 9.536743e-6 - 5.0) * 1000.0);
  EXPECT_EQ(out, "524288.06");
  out.clear();
  AppendFixed(out, -0.0004, 3);
  EXPECT_EQ(out, "0.000");
}

}  // namespace
