// The spread and the drift from running co-moments (Welford's method and its
// two-variable form), never from sums of squares, which lose every digit
// of a microvolt noise on a five-volt level; the effective bits through the
// polled mode's own function, so that the two never disagree.
#include "measure/run_statistics.h"

#include <cmath>

#include "board/model786.h"
#include "measure/noise_statistics.h"

void AddToRun(RunStatistics& run, double millivolts, double seconds) {
  ++run.count;
  const double n = static_cast<double>(run.count);
  const double before = millivolts - run.mean;
  run.mean += before / n;
  const double after = millivolts - run.mean;
  run.squares += before * after;
  if (millivolts < run.minimum) run.minimum = millivolts;
  if (millivolts > run.maximum) run.maximum = millivolts;
  if (std::isnan(seconds)) {
    run.untimed = true;
    return;
  }
  const double timeBefore = seconds - run.meanTime;
  run.meanTime += timeBefore / n;
  run.timeSquares += timeBefore * (seconds - run.meanTime);
  run.product += timeBefore * after;
}

void AddFailedToRun(RunStatistics& run) { ++run.failed; }

RunFigures FiguresOfRun(const RunStatistics& run, uint32_t polarity) {
  RunFigures figures{run.count, run.failed, kUnknown, kUnknown, kUnknown,
                     kUnknown,  kUnknown,   kUnknown, kUnknown, kUnknown};
  if (run.count == 0) return figures;
  const double sdMv = std::sqrt(run.squares / static_cast<double>(run.count));
  figures.meanMv = run.mean;
  figures.sdUv = sdMv * 1000.0;
  figures.sdCounts = sdMv * NoiseCountsPerMillivolt(polarity);
  figures.minMv = run.minimum;
  figures.maxMv = run.maximum;
  figures.ppUv = (run.maximum - run.minimum) * 1000.0;
  figures.bits = EffectiveBits(sdMv, polarity);
  if (!run.untimed && run.count >= 2 && run.timeSquares > 0.0)
    figures.driftUvPerHour = run.product / run.timeSquares * 1000.0 * 3600.0;
  return figures;
}
