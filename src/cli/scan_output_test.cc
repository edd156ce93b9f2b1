// The csv form of a streamed run: columns that each have a name of their
// own, rows whose time is the scan's grid time and whose numbers go on past
// 2^32, the comment lines known at the start and the last one that says how
// the run ended.
#include "cli/scan_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/run_header.h"

namespace {

TEST(ScanCsv, ARepeatedCodesLaterColumnsAreNumbered) {
  const uint32_t once[] = {0, 3, 17};
  EXPECT_EQ(CsvHeaderRow(once, 3), "scan,time_s,code_0_mV,code_3_mV,code_17_mV\n");
  const uint32_t again[] = {0, 16, 0, 16, 0};
  EXPECT_EQ(CsvHeaderRow(again, 5), "scan,time_s,code_0_mV,code_16_mV,code_0_mV_2,code_16_mV_2,code_0_mV_3\n");
}

TEST(ScanCsv, ARowPerScanOnTheGridWithTheExportsValues) {
  const std::vector<uint32_t> codes{0, 1, 524288, 1048575, 524288, 0};
  std::string text;
  const ValueText bipolar = ValueTextFor(RecordingUnit::kMillivolts, 128, 1);
  AppendCsvRow(text, 1, 0, codes.data(), 3, bipolar);
  AppendCsvRow(text, 2, 333334, codes.data() + 3, 3, bipolar);
  AppendCsvRow(text, 1, 7, codes.data(), 2, ValueTextFor(RecordingUnit::kMillivolts, 0, 1));
  // The export's digits, but a zero has no sign in a csv: mid-scale, 0.086
  // uV below zero, is 0.000 there and -0.000 in the export.
  EXPECT_EQ(text,
            "1,0.000000,-5000.000,-4999.990,0.000\n"
            "2,0.333334,4999.990,0.000,-5000.000\n"
            "1,0.000007,0.000,0.005\n");
}

// Past 2^32 scans the number goes on and the time stays exact to the
// microsecond: a month and a half at 1000 scans a second.
TEST(ScanCsv, NumbersAndTimesPastTwoToTheThirtyTwoScans) {
  const uint32_t code = 524288;
  std::string text;
  const ValueText unipolar = ValueTextFor(RecordingUnit::kMillivolts, 0, 1);
  AppendCsvRow(text, (uint64_t{1} << 32) + 2, uint64_t{4294967297} * 1000, &code, 1, unipolar);
  EXPECT_EQ(text, "4294967298,4294967.297000,2500.000\n");
  text.clear();
  AppendCsvRow(text, 7776001, uint64_t{2592000} * 1000000 + 1, &code, 1, unipolar);  // 30 days and a microsecond
  EXPECT_EQ(text, "7776001,2592000.000001,2500.000\n");
}

ScanHeader Header(uint64_t scans) {
  return {RunHeader{"scan", std::chrono::system_clock::now(), 560, "3.58 MHz", "bipolar", 1, {}},
          2.0,
          150,
          {0, 16, 0},
          scans,
          128,
          {},
          nullptr,
          {},
          nullptr};
}

std::string Lines(StreamFormat& format, uint64_t scans, const std::string& how) {
  std::string text;
  format.Begin(text);
  const uint32_t codes[] = {524288, 524288, 0};
  for (uint64_t s = 1; s <= scans; ++s) format.Scan(s, (s - 1) * 500000 + 3, codes, text);
  if (scans == 2) format.Late(1, 2870312.5, text);
  format.End(scans, how, text);
  return text;
}

// The comments known at the start, the header row, the rows, and the end.
TEST(ScanCsvFormat, CommentsFirstThenRowsThenHowTheRunEnded) {
  const ScanFormat& csv = kScanFormats[1];
  ASSERT_EQ(csv.format, OutputFormat::kCsv);
  std::string text = Lines(*csv.make(Header(3)), 2, "stopped by SIGTERM");
  const size_t start = text.find("# start: ");
  ASSERT_NE(start, std::string::npos);
  text.erase(start + 9, text.find('\n', start) - start - 9);
  EXPECT_EQ(text,
            "# adc786: scan\n# start: \n# address: 560\n# clock: 3.58 MHz class\n# range: bipolar\n"
            "# averaging: 1\n# rate: 2.000000 Hz\n# delay: 150 ms\n# codes: 0 16 0\n# scans: 3\n"
            "scan,time_s,code_0_mV,code_16_mV,code_0_mV_2\n"
            "1,0.000003,0.000,0.000,-5000.000\n2,0.500003,0.000,0.000,-5000.000\n"
            "# late: 1 scan more than 50 ms after its grid time, the latest by 2870.312 ms\n"
            "# end: 2 scans (stopped by SIGTERM)\n");
  EXPECT_NE(Lines(*csv.make(Header(0)), 0, "complete").find("# scans: until stopped\n"), std::string::npos);
}

// The text format is the export's lines and nothing more.
TEST(ScanTextFormat, TheExportsLinesOnly) {
  const ScanFormat& textFormat = kScanFormats[0];
  ASSERT_EQ(textFormat.format, OutputFormat::kText);
  EXPECT_EQ(Lines(*textFormat.make(Header(2)), 2, "complete"),
            "1        -0.000   -0.000 -5000.000\n2        -0.000   -0.000 -5000.000\n");
}

TEST(RunHeader, CommentLinesAndAnIsoTime) {
  EXPECT_EQ(CommentLines({{"address", "560"}, {"codes", "0,1"}}), "# address: 560\n# codes: 0,1\n");
  const std::string when = Iso8601(std::chrono::system_clock::now());
  // 2026-12-23T17:40:02.123+00:00
  ASSERT_EQ(when.size(), 29u) << when;
  EXPECT_EQ(when[4], '-');
  EXPECT_EQ(when[10], 'T');
  EXPECT_EQ(when[19], '.');
  EXPECT_TRUE(when[23] == '+' || when[23] == '-') << when;
  EXPECT_EQ(when[26], ':');
}

}  // namespace
