/*
 * Checks the polled meter's noise figures against values worked out by hand. Readings go into a
 * NoiseStatistics through UpdateStatistics, which fills an open window and writes its figures when
 * the window closes, while TrackExtremes keeps the extremes apart from the windows. The later
 * tests feed the same readings to a RunningSpread as well and expect the figures of one window as
 * long as the run. Each test starts from fresh state, so their order does not matter.
 */
#include "measure/noise_statistics.h"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

// Counts per millivolt, as reciprocals of the rounded count sizes 0.009536743 and 0.004768372 mV,
// so slightly off 2^20/10000 and 2^20/5000. They must match the factors EffectiveBits uses, or the
// threshold cases below shift.
constexpr double kBipolarK = 104.8576018038863;
constexpr double kUnipolarK = 209.7151816175416;

// The smallest standard deviation in mV that is at least `counts` counts.
double CountsToMv(double counts, double k) {
  // The quotient may round so that multiplying back by k falls a hair short of the wanted counts,
  // which would put a threshold case such as 1.5 on the wrong side. The loop steps up one double
  // at a time until the product reaches it.
  double mv = counts / k;
  while (mv * k < counts) mv = std::nextafter(mv, 1e9);
  return mv;
}

struct BitsCase {
  double counts;
  double bits;
};

void PrintTo(const BitsCase& c, std::ostream* os) { *os << c.counts << " counts"; }

class EffectiveBitsTable : public ::testing::TestWithParam<BitsCase> {};

TEST_P(EffectiveBitsTable, HalfBitsFromCountsInBothRanges) {
  const BitsCase c = GetParam();
  EXPECT_EQ(EffectiveBits(CountsToMv(c.counts, kBipolarK), 128), c.bits) << c.counts << " counts";
  EXPECT_EQ(EffectiveBits(CountsToMv(c.counts, kUnipolarK), 0), c.bits) << c.counts << " counts";
}

// Cases sit in pairs around a threshold: 0.99 and 1.0 counts part 20.0 from 19.5 bits, 1.49 and
// 1.5 part 19.5 from 19.0, 2.99 and 3.0 part 18.5 from 18.0. A value on the threshold belongs to
// the lower resolution.
INSTANTIATE_TEST_SUITE_P(Counts, EffectiveBitsTable,
                         ::testing::Values(BitsCase{0.0, 20.0}, BitsCase{0.99, 20.0}, BitsCase{1.0, 19.5},
                                           BitsCase{1.49, 19.5}, BitsCase{1.5, 19.0}, BitsCase{2.0, 18.5},
                                           BitsCase{2.99, 18.5}, BitsCase{3.0, 18.0}, BitsCase{600.0, 10.5},
                                           BitsCase{1000.0, 10.0}));

TEST(EffectiveBits, TenMicrovoltsByRangeAndNonzeroPolarityIsUnipolar) {
  EXPECT_EQ(EffectiveBits(0.01, 128), 19.5);  // about 1.05 counts
  EXPECT_EQ(EffectiveBits(0.01, 0), 18.5);    // about 2.1 counts
  EXPECT_EQ(EffectiveBits(0.01, 1), 18.5);
  EXPECT_EQ(EffectiveBits(0.01, 255), 18.5);
}

TEST(EffectiveBits, UsesTheReciprocalOfTheCountSizeNotTwoToTheTwenty) {
  // Exactly one count of 0.009536743 mV: the factor 2^20/10000 would give
  // 0.99999... counts and 20.0 bits.
  EXPECT_EQ(EffectiveBits(0.009536743, 128), 19.5);
  EXPECT_EQ(EffectiveBits(0.004768372, 0), 19.5);
}

struct WindowCase {
  uint32_t calibrationTime;
  int32_t n;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << "calibrationTime " << c.calibrationTime; }

class WindowLengthTable : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowLengthTable, ByClockClassAndTheFirstWindowClosesAtTheNthReading) {
  const WindowCase c = GetParam();
  EXPECT_EQ(WindowLength(c.calibrationTime), c.n);

  NoiseStatistics stats;
  // windowCount starts at 1 and names the next position, so n - 1 readings leave it at n with the
  // window still open and the bits at their initial 0.0.
  for (int32_t i = 1; i < c.n; ++i) {
    UpdateStatistics(stats, 1.0 + (i % 2), 128, WindowLength(c.calibrationTime));
  }
  EXPECT_EQ(stats.windowCount, c.n);
  EXPECT_EQ(stats.effectiveBits, 0.0) << "closed before reading " << c.n;
  // n is even in each case, so the window holds as many 2.0 as 1.0: the mean is 1.5 and each
  // reading lies 0.5 from it. With divisor n - 1 a 40-reading window would give about 0.506.
  UpdateStatistics(stats, 1.0 + (c.n % 2), 128, WindowLength(c.calibrationTime));
  EXPECT_EQ(stats.windowCount, 1);
  EXPECT_DOUBLE_EQ(stats.average, 1.5);
  EXPECT_DOUBLE_EQ(stats.standardDeviation, 0.5);  // divisor n, not n - 1
}

INSTANTIATE_TEST_SUITE_P(CalibrationTimes, WindowLengthTable,
                         ::testing::Values(WindowCase{0, 200}, WindowCase{1500, 200}, WindowCase{1501, 100},
                                           WindowCase{4999, 100}, WindowCase{5000, 40},
                                           WindowCase{UINT32_MAX, 40}));

TEST(UpdateStatistics, EqualReadingsGiveTheirValueNoDeviationAndTwentyBits) {
  NoiseStatistics stats;
  for (int i = 0; i < 40; ++i) UpdateStatistics(stats, -1234.5, 0, 40);
  EXPECT_DOUBLE_EQ(stats.average, -1234.5);
  EXPECT_EQ(stats.standardDeviation, 0.0);
  EXPECT_EQ(stats.effectiveBits, 20.0);
  EXPECT_EQ(stats.windowSum, 0.0);
}

TEST(UpdateStatistics, ResultsStayUntilTheNextWindowClosesAndAFailureReadingWidensIt) {
  NoiseStatistics stats;
  for (int i = 0; i < 40; ++i) UpdateStatistics(stats, 100.0, 128, 40);
  for (int i = 0; i < 39; ++i) UpdateStatistics(stats, i == 0 ? -10000.0 : 100.0, 128, 40);
  EXPECT_DOUBLE_EQ(stats.average, 100.0);
  EXPECT_EQ(stats.standardDeviation, 0.0);
  UpdateStatistics(stats, 100.0, 128, 40);
  // One reading of -10000 among 39 of 100: mean 100 - 10100/40.
  const double mean = 100.0 - 10100.0 / 40;
  EXPECT_DOUBLE_EQ(stats.average, mean);
  // 39 readings lie 252.5 from the mean of -152.5 and one lies 9847.5 from it, which makes a
  // deviation of about 1576.9 mV.
  const double variance = (39 * (100.0 - mean) * (100.0 - mean) + (mean + 10000.0) * (mean + 10000.0)) / 40;
  EXPECT_NEAR(stats.standardDeviation, std::sqrt(variance), 1e-9);
  EXPECT_LT(stats.effectiveBits, 10.0);
}

TEST(UpdateStatistics, RestartDropsTheOpenWindowButKeepsResultsAndExtremes) {
  NoiseStatistics stats;
  for (int i = 0; i < 40; ++i) UpdateStatistics(stats, 5.0, 128, 40);
  TrackExtremes(stats, 5.0);
  // Had the restart kept these 25, the window would close after 15 of the 7.0 readings with a mean
  // of 565.125, and that figure would still stand at the end.
  for (int i = 0; i < 25; ++i) UpdateStatistics(stats, 900.0, 128, 40);
  RestartStatisticsWindow(stats);
  EXPECT_EQ(stats.windowCount, 1);
  EXPECT_EQ(stats.windowSum, 0.0);
  EXPECT_DOUBLE_EQ(stats.average, 5.0);
  EXPECT_EQ(stats.maximum, 5.0);
  // The first results after the restart cover the new readings only.
  for (int i = 0; i < 40; ++i) UpdateStatistics(stats, 7.0, 128, 40);
  EXPECT_DOUBLE_EQ(stats.average, 7.0);
  EXPECT_EQ(stats.standardDeviation, 0.0);
}

TEST(UpdateStatistics, AShorterWindowWhileOpenClosesWithTheNextReadingOverAllItHolds) {
  NoiseStatistics stats;
  // 150 readings of an open 200-reading window, then a recalibration into
  // the 224 KHz class (n = 40).
  for (int i = 1; i <= 150; ++i) UpdateStatistics(stats, i <= 75 ? 0.0 : 2.0, 128, 200);
  EXPECT_EQ(stats.windowCount, 151);
  // Position 151 is already past 40, so closing has to test for reaching n, not for equality. The
  // sum is 151 over 151 readings: mean 1, squared deviations 150, divided by the 151 held and not
  // by 40.
  UpdateStatistics(stats, 1.0, 128, 40);
  EXPECT_EQ(stats.windowCount, 1);
  EXPECT_DOUBLE_EQ(stats.average, 151.0 / 151);
  EXPECT_NEAR(stats.standardDeviation, std::sqrt(150.0 / 151), 1e-12);
  // The next window is 40 readings long.
  for (int i = 0; i < 39; ++i) UpdateStatistics(stats, 3.0, 128, 40);
  EXPECT_EQ(stats.windowCount, 40);
  UpdateStatistics(stats, 3.0, 128, 40);
  EXPECT_DOUBLE_EQ(stats.average, 3.0);
}

TEST(UpdateStatistics, AWindowLongerThanTheArrayClosesAtItsLastPosition) {
  NoiseStatistics stats;
  // windowReadings has 201 places with 0 unused, so position 200 is the last; waiting for reading
  // 500 would write past the end.
  for (int i = 0; i < 200; ++i) UpdateStatistics(stats, 4.0, 128, 500);
  EXPECT_EQ(stats.windowCount, 1);
  EXPECT_DOUBLE_EQ(stats.average, 4.0);
}

TEST(Extremes, StartValuesAndTheFirstReadingAfterAResetSetsBoth) {
  NoiseStatistics stats;
  EXPECT_EQ(stats.maximum, -6000.0);
  EXPECT_EQ(stats.minimum, 6000.0);
  // The start values lie crossed, maximum below minimum, so a first reading between -6000 and 6000
  // mV replaces both.
  TrackExtremes(stats, 12.5);
  EXPECT_EQ(stats.maximum, 12.5);
  EXPECT_EQ(stats.minimum, 12.5);
  TrackExtremes(stats, -3.0);
  TrackExtremes(stats, 40.0);
  EXPECT_EQ(stats.maximum, 40.0);
  EXPECT_EQ(stats.minimum, -3.0);
  ResetExtremes(stats);
  EXPECT_EQ(stats.maximum, -6000.0);
  EXPECT_EQ(stats.minimum, 6000.0);
  TrackExtremes(stats, 1.0);
  EXPECT_EQ(stats.maximum, 1.0);
  EXPECT_EQ(stats.minimum, 1.0);
}

TEST(Extremes, AFailureReadingAfterAResetIsTheMinimumOnly) {
  NoiseStatistics stats;
  TrackExtremes(stats, 100.0);
  ResetExtremes(stats);
  TrackExtremes(stats, -10000.0);
  EXPECT_EQ(stats.minimum, -10000.0);
  EXPECT_EQ(stats.maximum, -6000.0);
  TrackExtremes(stats, 2.0);
  EXPECT_EQ(stats.maximum, 2.0);
  EXPECT_EQ(stats.minimum, -10000.0);
}

}  // namespace

// The figures over a whole run are a window's figures when the run is one
// window long, also for readings far from zero with a tiny spread, where a
// sum of squares would lose every digit.
TEST(RunningSpread, GivesTheWindowsFiguresOverTheSameReadings) {
  for (const double offset : {0.0, 1250.0, -4999.0}) {
    NoiseStatistics stats;
    RunningSpread spread;
    for (int i = 1; i <= 200; ++i) {
      const double reading = offset + 0.01 * std::sin(i * 0.7) + 0.002 * (i % 5);
      UpdateStatistics(stats, reading, 128, 200);
      AddToSpread(spread, reading);
    }
    EXPECT_EQ(spread.count, 200u);
    EXPECT_NEAR(spread.mean, stats.average, 1e-9) << offset;
    EXPECT_NEAR(StandardDeviationOf(spread), stats.standardDeviation, 1e-9) << offset;
    // Exact equality is expected although the deviations may differ in their last digits: about
    // 0.0076 mV is 0.8 counts, well inside the 20-bit step.
    EXPECT_EQ(EffectiveBits(StandardDeviationOf(spread), 128), stats.effectiveBits) << offset;
  }
  EXPECT_EQ(StandardDeviationOf(RunningSpread{}), 0.0);
}

// A run taken as one window gives the figures a window of the same readings
// closes with, under the run's extremes; the delta is their distance.
TEST(NoiseFigures, ARunAsOneWindowGivesTheWindowsFigures) {
  NoiseStatistics window;
  NoiseStatistics run;
  RunningSpread spread;
  for (int i = 1; i <= 100; ++i) {
    const double reading = 1250.0 + 0.02 * std::cos(i * 1.3);
    TrackExtremes(window, reading);
    UpdateStatistics(window, reading, 0, 100);
    // run never passes through UpdateStatistics, so its mean, deviation and bits can come from
    // TakeRunAsWindow alone.
    TrackExtremes(run, reading);
    AddToSpread(spread, reading);
  }
  TakeRunAsWindow(run, spread, 0);
  const NoiseFigures a = FiguresOf(window);
  const NoiseFigures b = FiguresOf(run);
  EXPECT_EQ(a.maximum, b.maximum);
  EXPECT_EQ(a.minimum, b.minimum);
  EXPECT_EQ(a.delta, window.maximum - window.minimum);
  EXPECT_EQ(b.delta, a.delta);
  EXPECT_NEAR(a.average, b.average, 1e-9);
  EXPECT_NEAR(a.standardDeviation, b.standardDeviation, 1e-9);
  EXPECT_EQ(a.effectiveBits, b.effectiveBits);
}

// Before any reading the extremes stand at their start values, 12 V apart.
TEST(NoiseFigures, BeforeAnyReadingTheDeltaSpansTheStartValues) {
  const NoiseFigures figures = FiguresOf(NoiseStatistics{});
  EXPECT_EQ(figures.maximum, -6000.0);
  EXPECT_EQ(figures.minimum, 6000.0);
  // The distance is absolute; maximum minus minimum would be -12000 here.
  EXPECT_EQ(figures.delta, 12000.0);
}
