// The noise figures of the polled meter: extremes, and per closed window the
// mean, the standard deviation (divisor n) and the effective resolution.
#include "measure/noise_statistics.h"

#include <cmath>

#include "board/clock_class.h"
#include "board/model786.h"

namespace {

constexpr int32_t kLargestWindow = 200;  // windowReadings holds positions 1..200

}  // namespace

void RestartStatisticsWindow(NoiseStatistics& stats) {
  stats.windowCount = 1;
  stats.windowSum = 0.0;
}

void ResetExtremes(NoiseStatistics& stats) {
  stats.maximum = -6000.0;
  stats.minimum = 6000.0;
}

void TrackExtremes(NoiseStatistics& stats, double reading) {
  if (reading > stats.maximum) stats.maximum = reading;
  if (reading < stats.minimum) stats.minimum = reading;
}

int32_t WindowLength(uint32_t calibrationTime) { return ClockClassInfoFor(calibrationTime).windowLength; }

double EffectiveBits(double standardDeviation, uint32_t polarity) {
  double d = standardDeviation * NoiseCountsPerMillivolt(polarity);
  // Halving infinity never ends; no finite reading can get here, but a hang
  // would be worse than a figure of nothing resolved.
  if (!std::isfinite(d)) return 0.0;
  int halvings = 0;
  while (d >= 1.0) {
    d *= 0.5;
    ++halvings;
  }
  double bits = 20.0 - halvings;
  if (halvings != 0 && d < 0.75) bits += 0.5;
  return bits;
}

void UpdateStatistics(NoiseStatistics& stats, double reading, uint32_t polarity, int32_t n) {
  stats.windowReadings[stats.windowCount] = reading;
  stats.windowSum += reading;
  // A window also closes when it already holds n or more readings: after a
  // recalibration into a class with a shorter window it may hold more, and
  // its figures are then taken over all of them.
  const int32_t closeAt = n < kLargestWindow ? n : kLargestWindow;
  if (stats.windowCount < closeAt) {
    ++stats.windowCount;
    return;
  }
  const int32_t count = stats.windowCount;
  const double mean = stats.windowSum / count;
  double squares = 0.0;
  for (int32_t i = 1; i <= count; ++i) {
    const double deviation = mean - stats.windowReadings[i];
    squares += deviation * deviation;
  }
  stats.standardDeviation = std::sqrt(squares / count);
  stats.effectiveBits = EffectiveBits(stats.standardDeviation, polarity);
  stats.average = mean;
  stats.windowSum = 0.0;
  stats.windowCount = 1;
}

void TakeRunAsWindow(NoiseStatistics& stats, const RunningSpread& spread, uint32_t polarity) {
  stats.average = spread.mean;
  stats.standardDeviation = StandardDeviationOf(spread);
  stats.effectiveBits = EffectiveBits(stats.standardDeviation, polarity);
}

NoiseFigures FiguresOf(const NoiseStatistics& stats) {
  return {.maximum = stats.maximum,
          .minimum = stats.minimum,
          .delta = std::fabs(stats.maximum - stats.minimum),
          .average = stats.average,
          .standardDeviation = stats.standardDeviation,
          .effectiveBits = stats.effectiveBits};
}

void AddToSpread(RunningSpread& spread, double reading) {
  ++spread.count;
  const double before = reading - spread.mean;
  spread.mean += before / static_cast<double>(spread.count);
  spread.squares += before * (reading - spread.mean);
}

double StandardDeviationOf(const RunningSpread& spread) {
  return spread.count == 0 ? 0.0 : std::sqrt(spread.squares / static_cast<double>(spread.count));
}
