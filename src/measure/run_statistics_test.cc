#include "measure/run_statistics.h"

#include <cmath>

#include <gtest/gtest.h>

#include "board/model786.h"
#include "measure/noise_statistics.h"

namespace {

// A microvolt noise on a level near full scale, over a million readings:
// sums of squares would keep nothing of it (4999.99^2 x 1e6 holds 16
// digits, the noise's squares sit below them); the running method keeps
// the deviation to its last digits, and the mean and extremes exact.
TEST(RunStatistics, ATinyNoiseOnALargeOffsetKeepsItsDigits) {
  RunStatistics run;
  double naiveSum = 0.0;
  double naiveSquares = 0.0;
  const uint64_t n = 1000000;
  for (uint64_t i = 0; i < n; ++i) {
    const double reading = 4999.99 + (i % 2 == 0 ? 1e-6 : -1e-6);  // +-1 nV
    AddToRun(run, reading, static_cast<double>(i) * 0.001);
    naiveSum += reading;
    naiveSquares += reading * reading;
  }
  const RunFigures figures = FiguresOfRun(run, kBipolarRange);
  EXPECT_NEAR(figures.sdUv, 0.001, 1e-9);
  EXPECT_NEAR(figures.meanMv, 4999.99, 1e-9);
  EXPECT_NEAR(figures.ppUv, 0.002, 1e-9);
  // The figure the running sums would give is off by far more than itself.
  const double naiveMean = naiveSum / n;
  const double naiveVariance = naiveSquares / n - naiveMean * naiveMean;
  const double naiveSdUv = std::sqrt(std::fabs(naiveVariance)) * 1000.0;
  EXPECT_GT(std::fabs(naiveSdUv - 0.001), 0.01);
  EXPECT_NEAR(figures.driftUvPerHour, 0.0, 1e-6);
}

// A straight line at a known slope gives that slope, its times far from
// their origin (a day into the run) and a noise on it that has none.
TEST(RunStatistics, TheDriftIsTheLeastSquaresSlope) {
  RunStatistics run;
  const double slopeMvPerSecond = 0.002 / 3600.0;  // 2 uV an hour
  for (int i = 0; i < 3600; ++i) {
    const double t = 86400.0 + i;
    const double noise = (i % 3 - 1) * 0.01;  // -10, 0, +10 uV in turn
    AddToRun(run, 1250.0 + slopeMvPerSecond * i + noise, t);
  }
  EXPECT_NEAR(FiguresOfRun(run, kBipolarRange).driftUvPerHour, 2.0, 0.05);
}

TEST(RunStatistics, BitsAreThePolledModesAndAnEmptyRunHasNoFigures) {
  RunStatistics run;
  RunFigures empty = FiguresOfRun(run, kBipolarRange);
  EXPECT_EQ(empty.count, 0u);
  EXPECT_TRUE(std::isnan(empty.meanMv));
  EXPECT_TRUE(std::isnan(empty.bits));
  AddFailedToRun(run);
  for (double reading : {1.0, 1.02, 0.98, 1.0}) AddToRun(run, reading, kUnknown);
  const RunFigures figures = FiguresOfRun(run, kBipolarRange);
  EXPECT_EQ(figures.count, 4u);
  EXPECT_EQ(figures.failed, 1u);
  EXPECT_EQ(figures.bits, EffectiveBits(figures.sdUv / 1000.0, kBipolarRange));
  EXPECT_NEAR(figures.sdCounts, figures.sdUv / 1000.0 * NoiseCountsPerMillivolt(kBipolarRange), 1e-12);
  EXPECT_NEAR(figures.minMv, 0.98, 1e-15);
  EXPECT_NEAR(figures.maxMv, 1.02, 1e-15);
  EXPECT_TRUE(std::isnan(figures.driftUvPerHour));  // no times: no drift
}

}  // namespace
