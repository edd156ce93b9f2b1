// The rates are MaxScanRate's, the scan set-up's own limit, for each set-up
// of the table; the volts are ReadingVolts', as read and the polled meter
// show them.
#include "cli/info_output.h"

#include <cmath>
#include <cstdio>

#include "board/clock_class.h"
#include "board/model786.h"
#include "cli/json_writer.h"
#include "cli/run_header.h"
#include "measure/scan_limits.h"

namespace {

// Turns a calibrated configuration into a BoardFacts record and writes the record as aligned text
// or as JSON. BoardFactsOf works out volts and rates once, and Text and Json format the same
// record, so the two outputs agree. These two lists span the rate table: BoardFactsOf stores a row
// for each pairing with both delays, Text finds rows again through RateOf, and Json lists them as
// stored. The table at the end ties each writer to its format.
constexpr uint32_t kPointCounts[] = {1, 2, 4, 8, 16, 32};
constexpr uint32_t kAveragings[] = {1, 16};

// Searches the rows for an exact match and gives 0 when there is none. Text asks for averaging 1
// and 16 as literals, so both must stay in kAveragings or their columns would show the rate of 0.
double RateOf(const BoardFacts& facts, uint32_t points, uint32_t averaging, uint32_t delayMs) {
  for (const ScanRateFacts& rate : facts.scanRates)
    if (rate.points == points && rate.averaging == averaging && rate.delayMs == delayMs)
      return rate.scansPerSecond;
  return 0;
}

std::string Text(const BoardFacts& facts) {
  char line[200];
  std::string out = "Model 786 at address " + std::to_string(facts.address) + "\n";
  std::snprintf(line, sizeof line, "%-14s %s class (calibration %u ms), %.0f conversions/s\n",
                "clock:", facts.clockClass, facts.calibrationMs, facts.conversionsPerSecond);
  out += line;
  for (const RangeFacts& range : facts.ranges) {
    // The step is held in volts and shown in microvolts: 9.536743e-6 V per code in the bipolar
    // range prints as 9.536743 uV.
    std::snprintf(line, sizeof line, "%-14s %.0f V to %.6f V, %.6f uV per code, range bit 7 %s (%u)\n",
                  (std::string(range.name) + ":").c_str(), range.lowestVolts, range.highestVolts,
                  range.voltsPerCode * 1e6, range.rangeBit != 0 ? "set" : "clear", range.rangeBit);
    out += line;
  }
  std::snprintf(line, sizeof line, "%-14s 0..%u, bit 4 the A/D channel 0|1, bits 3..0 the sub-channel 0..%u\n",
                "control code:", kInputs - 1, kSubChannelBits);
  out += line;
  std::snprintf(line, sizeof line, "%-14s %u ms after a change of input\n", "settling:", facts.settlingMs);
  out += line;
  out += "highest scan rate, scans/s:\n";
  out += "  points        averaging 1             averaging 16\n";
  const std::string settled = "delay " + std::to_string(facts.settlingMs) + " ms";
  std::snprintf(line, sizeof line, "  %6s  %12s %10s  %12s %10s\n", "", settled.c_str(), "delay 0",
                settled.c_str(), "delay 0");
  out += line;
  for (const uint32_t points : kPointCounts) {
    // The four values must keep the order of the headings above: averaging 1 settled and
    // undelayed, then averaging 16 the same way. For 32 points in the 3.58 MHz class they are
    // 0.2191, 53.35, 0.2127 and 6.414.
    std::snprintf(line, sizeof line, "  %6u  %12s %10s  %12s %10s\n", points,
                  RateAtMost(RateOf(facts, points, 1, facts.settlingMs)).c_str(),
                  RateAtMost(RateOf(facts, points, 1, 0)).c_str(),
                  RateAtMost(RateOf(facts, points, 16, facts.settlingMs)).c_str(),
                  RateAtMost(RateOf(facts, points, 16, 0)).c_str());
    out += line;
  }
  return out;
}

std::string Json(const BoardFacts& facts) {
  JsonWriter json;
  json.BeginObject();
  // The casts pick the whole-number Field: a bare uint32_t converts equally well to int64_t and to
  // double, and the call would not compile.
  json.Field("address", static_cast<int64_t>(facts.address));
  json.Field("clock_class", facts.clockClass);
  json.Field("calibration_ms", static_cast<int64_t>(facts.calibrationMs));
  json.Field("conversions_per_second", facts.conversionsPerSecond);
  json.Key("ranges");
  json.BeginArray();
  for (const RangeFacts& range : facts.ranges) {
    json.BeginObject();
    json.Field("name", range.name);
    json.Field("range_bit", static_cast<int64_t>(range.rangeBit));
    json.Field("lowest_volts", range.lowestVolts);
    json.Field("highest_volts", range.highestVolts);
    json.Field("volts_per_code", range.voltsPerCode);
    json.EndObject();
  }
  json.EndArray();
  json.Key("control_code");
  json.BeginObject();
  // A reader splits a code with these masks: code 19 is 16 + 3, so channel 1 and sub-channel 3.
  json.Field("codes", static_cast<int64_t>(kInputs));
  json.Field("channel_mask", static_cast<int64_t>(kChannelBit));
  json.Field("sub_channel_mask", static_cast<int64_t>(kSubChannelBits));
  json.Field("range_mask", static_cast<int64_t>(kBipolarRange));
  json.EndObject();
  json.Field("settling_ms", static_cast<int64_t>(facts.settlingMs));
  json.Key("max_scan_rates");
  json.BeginArray();
  for (const ScanRateFacts& rate : facts.scanRates) {
    json.BeginObject();
    json.Field("points", static_cast<int64_t>(rate.points));
    json.Field("averaging", static_cast<int64_t>(rate.averaging));
    json.Field("delay_ms", static_cast<int64_t>(rate.delayMs));
    json.Field("scans_per_second", rate.scansPerSecond);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Text();
}

// The step is the span divided by the highest code, which is the number of steps from code 0 up to
// it, one fewer than the number of codes.
RangeFacts RangeOf(const char* name, uint32_t rangeBit) {
  const double lowest = ReadingVolts(0, rangeBit);
  const double highest = ReadingVolts(kHighestCode, rangeBit);
  return {name, rangeBit, lowest, highest, (highest - lowest) / kHighestCode};
}

}  // namespace

BoardFacts BoardFactsOf(const Configuration& cfg) {
  const ClockClassInfo& info = ClockClassInfoFor(cfg.calibrationTime);
  // The values go in by position, so they must follow the order of BoardFacts' fields. The
  // conversion rate is rounded to a whole number, and the rates start empty for the loops below.
  BoardFacts facts{cfg.adcAddress,
                   info.name,
                   cfg.calibrationTime,
                   std::round(1.0 / info.conversionSeconds),
                   {RangeOf("bipolar", kBipolarRange), RangeOf("unipolar", kUnipolarRange)},
                   info.settlingMs,
                   {}};
  // Six point counts, two averagings and two delays make 24 rows, with the settled delay ahead of
  // 0 in each pair; the JSON array shows this order.
  for (const uint32_t points : kPointCounts)
    for (const uint32_t averaging : kAveragings)
      for (const uint32_t delayMs : {info.settlingMs, 0u}) {
        // Each row works on a copy, so cfg's calibration time reaches MaxScanRate while the three
        // varied settings are replaced. With a calibration of 1000 ms, two points at averaging 1
        // and a delay of 142 ms take about 285.2 ms, which info shows as 3.506 scans/s.
        Configuration setUp = cfg;
        setUp.pointsPerScan = points;
        setUp.averaging = averaging;
        setUp.interChannelDelay = delayMs;
        facts.scanRates.push_back({points, averaging, delayMs, MaxScanRate(setUp)});
      }
  return facts;
}

// Text stands first because EntryFor falls back to the first entry.
const InfoFormat kInfoFormats[2] = {
    {OutputFormat::kText, "lines for the eye", Text},
    {OutputFormat::kJson, "one JSON object for programs to read", Json},
};
