// adc786 info's facts for each clock class, and the JSON writer they go
// through.
#include "cli/info_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "board/model786.h"
#include "cli/json_writer.h"

namespace {

// Compares the facts built for three calibration times, and for the two ranges, with expected
// numbers, then checks the JSON writer's output character for character. RateFor points into the
// facts it is given, so the result is good only while they live, and it is null when no entry
// matches. The tests dereference it directly, after asserting the size of the list.
const ScanRateFacts* RateFor(const BoardFacts& facts, uint32_t points, uint32_t averaging, uint32_t delayMs) {
  for (const ScanRateFacts& rate : facts.scanRates)
    if (rate.points == points && rate.averaging == averaging && rate.delayMs == delayMs) return &rate;
  return nullptr;
}

TEST(BoardFacts, FollowTheClockClassOfTheCalibration) {
  const struct {
    uint32_t calibrationMs;
    const char* clock;
    uint32_t settlingMs;
    double conversions;
  } cases[] = {{1000, "3.58 MHz", 142, 3500}, {2000, "895 KHz", 568, 874}, {16000, "224 KHz", 2270, 218}};
  for (const auto& c : cases) {
    Configuration cfg;
    cfg.adcAddress = 584;
    cfg.calibrationTime = c.calibrationMs;
    const BoardFacts facts = BoardFactsOf(cfg);
    EXPECT_EQ(facts.address, 584u);
    EXPECT_STREQ(facts.clockClass, c.clock);
    EXPECT_EQ(facts.settlingMs, c.settlingMs);
    // Exact comparison of doubles works here because BoardFactsOf rounds the rate to a whole
    // number.
    EXPECT_EQ(facts.conversionsPerSecond, c.conversions);
    ASSERT_EQ(facts.scanRates.size(), 24u);
    // One point: neither delay nor overhead; at most 1000 a second.
    EXPECT_DOUBLE_EQ(RateFor(facts, 1, 16, c.settlingMs)->scansPerSecond, std::min(1000.0, c.conversions / 16));
    // More points: each its delay, its conversions and 0.3 ms.
    const double t = 1.0 / (c.calibrationMs == 1000 ? 3500.0 : c.calibrationMs == 2000 ? 874.0 : 218.0);
    // For the 1000 ms case this is 1 / (8 * (0.142 + 1/3500 + 0.0003)), about 0.877 scans a
    // second; the settling delay outweighs everything else.
    EXPECT_NEAR(RateFor(facts, 8, 1, c.settlingMs)->scansPerSecond, 1 / (8 * (c.settlingMs / 1000.0 + t + 0.0003)),
                1e-9);
    // Without the delay the 16 averaged conversions dominate: 1 / (32 * (16/3500 + 0.0003)) is
    // about 6.4 scans a second in the 1000 ms case.
    EXPECT_NEAR(RateFor(facts, 32, 16, 0)->scansPerSecond, 1 / (32 * (16 * t + 0.0003)), 1e-9);
  }
}

TEST(BoardFacts, TheTwoRangesWithTheirVoltsPerCode) {
  // A default configuration will do, as the ranges are built from constants and not from cfg.
  const BoardFacts facts = BoardFactsOf(Configuration{});
  ASSERT_EQ(facts.ranges.size(), 2u);
  EXPECT_STREQ(facts.ranges[0].name, "bipolar");
  EXPECT_EQ(facts.ranges[0].rangeBit, kBipolarRange);
  EXPECT_DOUBLE_EQ(facts.ranges[0].lowestVolts, -5.0);
  EXPECT_NEAR(facts.ranges[0].voltsPerCode, 9.536743e-6, 1e-13);
  EXPECT_STREQ(facts.ranges[1].name, "unipolar");
  EXPECT_DOUBLE_EQ(facts.ranges[1].lowestVolts, 0.0);
  EXPECT_NEAR(facts.ranges[1].voltsPerCode, 4.768372e-6, 1e-13);
}

TEST(JsonWriter, NestedValuesIndentedWithTheirEscapes) {
  JsonWriter json;
  json.BeginObject();
  json.Key("name");
  json.String("say \"hi\"\\\n\x01");
  json.Key("list");
  json.BeginArray();
  // The explicit type picks the integer overload; a plain int would be ambiguous between the two.
  json.Number(int64_t{-3});
  json.Number(0.1);
  json.Number(std::numeric_limits<double>::quiet_NaN());
  // Closing a level that holds no value adds no new line, so the braces stay together as {}.
  json.BeginObject();
  json.EndObject();
  json.EndArray();
  json.Key("ok");
  json.Bool(true);
  json.EndObject();
  EXPECT_EQ(json.Text(),
            "{\n  \"name\": \"say \\\"hi\\\"\\\\\\n\\u0001\",\n  \"list\": [\n    -3,\n    0.1,\n    null,\n"
            "    {}\n  ],\n  \"ok\": true\n}\n");
}

}  // namespace
