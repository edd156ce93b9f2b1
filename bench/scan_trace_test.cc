// The benchmarks' reading of a run's grid, on made-up runs: a scan 0 that
// a stop of the thread held up must not make every later scan look early.
#include <gtest/gtest.h>

#include <vector>

#include "bench/scan_trace.h"

namespace {

constexpr double kPeriodUs = 1000;

// The dropped conversion, then one conversion a scan, each scan's first
// status read `lateUs[k]` after its place on a grid from 10000 us.
std::vector<TraceConversion> RunOf(const std::vector<uint64_t>& lateUs) {
  std::vector<TraceConversion> conversions{{9000, 9001, true, 9002, 0}};
  for (size_t k = 0; k < lateUs.size(); ++k) {
    const uint64_t start = 10000 + k * static_cast<uint64_t>(kPeriodUs) + lateUs[k];
    conversions.push_back({start, start + 100, true, start + 101, 0});
  }
  return conversions;
}

ScanLayout OnePoint(bool originAtEarliest) {
  ScanLayout layout;
  layout.periodUs = kPeriodUs;
  layout.originAtEarliest = originAtEarliest;
  return layout;
}

TEST(ScanGridOrigin, OnAMicrosecondClockALateScanZeroIsLateAloneAndTheRestKeepTheirLags) {
  const ScanTiming timing = AnalyseScanRun(RunOf({40, 1, 1, 25, 1}), OnePoint(true));
  EXPECT_EQ(timing.startLagUs, (std::vector<double>{39, 0, 0, 24, 0}));
}

// What the reading from scan 0's start gives the same run: every later scan
// early by scan 0's delay, which passes for a millisecond clock.
TEST(ScanGridOrigin, FromScanZerosStartEveryLaterScanLooksEarly) {
  const ScanTiming timing = AnalyseScanRun(RunOf({40, 1, 1, 25, 1}), OnePoint(false));
  EXPECT_EQ(timing.startLagUs, (std::vector<double>{0, -39, -39, -15, -39}));
}

}  // namespace
