// adc786 info's facts for each clock class, and the JSON writer they go
// through.
#include "cli/info_output.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "board/model786.h"
#include "cli/json_writer.h"
#include "cli/run_header.h"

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
    EXPECT_EQ(facts.conversionsPerSecond, c.conversions);
    EXPECT_EQ(facts.scanRates.size(), 24u);
  }
}

// The worked rates, as info shows them (four figures, never rounded up):
// the 3.58 MHz rows are doc/scripted.md's table of adc786 info; the other
// classes' are worked by hand the same way (one point: the conversion rate
// over the averaging, at most 1000; more: each point its delay, its
// conversions and 0.3 ms).
TEST(BoardFacts, TheWorkedHighestScanRates) {
  const struct {
    uint32_t calibrationMs, points, averaging;
    bool settled;  // the settling time as the delay, or none
    const char* shown;
  } cases[] = {
      {1000, 1, 1, true, "1000"},       {1000, 1, 1, false, "1000"},    {1000, 1, 16, true, "218.7"},
      {1000, 2, 1, true, "3.506"},      {1000, 2, 1, false, "853.6"},   {1000, 2, 16, true, "3.404"},
      {1000, 2, 16, false, "102.6"},    {1000, 8, 1, true, "0.8766"},   {1000, 8, 16, false, "25.65"},
      {1000, 16, 1, false, "106.7"},    {1000, 32, 1, true, "0.2191"},  {1000, 32, 1, false, "53.35"},
      {1000, 32, 16, true, "0.2127"},   {1000, 32, 16, false, "6.414"}, {2000, 1, 1, true, "874.0"},
      {2000, 2, 1, false, "346.2"},     {2000, 8, 1, true, "0.2195"},   {2000, 32, 16, false, "1.679"},
      {16000, 1, 1, true, "218.0"},     {16000, 2, 1, false, "102.3"},  {16000, 8, 1, true, "0.05494"},
      {16000, 32, 16, false, "0.4240"},
  };
  for (const auto& c : cases) {
    Configuration cfg;
    cfg.calibrationTime = c.calibrationMs;
    const BoardFacts facts = BoardFactsOf(cfg);
    const ScanRateFacts* rate = RateFor(facts, c.points, c.averaging, c.settled ? facts.settlingMs : 0);
    ASSERT_NE(rate, nullptr) << c.points << " points";
    EXPECT_EQ(RateAtMost(rate->scansPerSecond), c.shown)
        << c.calibrationMs << " ms, " << c.points << " points, averaging " << c.averaging
        << (c.settled ? ", settled" : ", no delay");
  }
}

TEST(BoardFacts, TheTwoRangesWithTheirVoltsPerCode) {
  const BoardFacts facts = BoardFactsOf(Configuration{});
  ASSERT_EQ(facts.ranges.size(), 2u);
  EXPECT_STREQ(facts.ranges[0].name, "bipolar");
  EXPECT_EQ(facts.ranges[0].rangeBit, kBipolarRange);
  EXPECT_DOUBLE_EQ(facts.ranges[0].lowestVolts, -5.0);
  EXPECT_NEAR(facts.ranges[0].highestVolts, 4.999990291225, 1e-12);
  EXPECT_NEAR(facts.ranges[0].voltsPerCode, 9.536743e-6, 1e-13);
  EXPECT_STREQ(facts.ranges[1].name, "unipolar");
  EXPECT_DOUBLE_EQ(facts.ranges[1].lowestVolts, 0.0);
  EXPECT_NEAR(facts.ranges[1].highestVolts, 4.9999956699, 1e-12);
  EXPECT_NEAR(facts.ranges[1].voltsPerCode, 4.768372e-6, 1e-13);
}

// What a control code selects, as a program reads it: 32 codes, bit 4 the
// channel, bits 3..0 the sub-channel, bit 7 of the control byte the range.
TEST(InfoJson, TheControlCodeObject) {
  const std::string json = kInfoFormats[1].write(BoardFactsOf(Configuration{}));
  ASSERT_EQ(kInfoFormats[1].format, OutputFormat::kJson);
  const size_t at = json.find("  \"control_code\": {");
  ASSERT_NE(at, std::string::npos) << json;
  const size_t end = json.find("}", at);
  EXPECT_EQ(json.substr(at, end + 1 - at),
            "  \"control_code\": {\n"
            "    \"codes\": 32,\n"
            "    \"channel_mask\": 16,\n"
            "    \"sub_channel_mask\": 15,\n"
            "    \"range_mask\": 128\n"
            "  }");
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
