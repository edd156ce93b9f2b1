/*
 * Turns known converter codes into millivolts, feeds them to the histogram and checks that they
 * come back as first code, counts and mean, then that a spread too wide for the bins is shared out
 * without losing a reading.
 */
#include "chart/code_histogram.h"

#include <gtest/gtest.h>

#include <cmath>

#include "board/model786.h"

namespace {

// Readings as the csv writes them (millivolts to 3 decimals) count under
// the code they came from, in both ranges.
TEST(CodeHistogram, MillivoltsCountUnderTheirCode) {
  for (const uint32_t polarity : {kBipolarRange, kUnipolarRange}) {
    CodeHistogram histogram = MakeCodeHistogram(polarity);
    const uint32_t codes[] = {524290, 524288, 524290, 524291, 524290};
    for (const uint32_t code : codes) {
      const double shown = std::round(ScanMillivolts(code, polarity) * 1000.0) / 1000.0;
      AddToHistogram(histogram, shown);
    }
    EXPECT_EQ(histogram.firstCode, 524288);
    // From 524288 on: one reading, none at 524289, three at 524290 and one at 524291.
    EXPECT_EQ(histogram.counts, (std::vector<uint64_t>{1, 0, 3, 1})) << polarity;
    // Rounding the millivolts shifts each code by a fraction, which the span keeps, so the mean is
    // only near 524289.8.
    EXPECT_NEAR(histogram.codes.mean, 524289.8, 0.05);
  }
}

TEST(CodeHistogram, WideSpreadsShareBins) {
  CodeHistogram histogram = MakeCodeHistogram(kBipolarRange);
  for (uint32_t code = 1000; code < 2000; ++code) AddToHistogram(histogram, ScanMillivolts(code, kBipolarRange));
  const std::vector<HistogramBin> bins = HistogramBins(histogram, 300);
  ASSERT_EQ(bins.size(), 250u);  // 4 codes a bin
  EXPECT_EQ(bins.front().firstCode, 1000.0);
  EXPECT_EQ(bins.front().endCode, 1004.0);
  uint64_t total = 0;
  for (const HistogramBin& bin : bins) {
    EXPECT_EQ(bin.count, 4u);
    total += bin.count;
  }
  EXPECT_EQ(total, 1000u);
}

}  // namespace
