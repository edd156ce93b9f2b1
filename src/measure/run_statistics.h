// The figures of one input over a whole run (a scan's data point, a read's
// input): count, mean, spread, extremes, effective bits and drift, gathered
// reading by reading in one pass and constant memory, whatever the length.
#pragma once

#include <cstdint>
#include <limits>

struct RunStatistics {
  uint64_t count = 0;    // readings in the figures
  uint64_t failed = 0;   // readings that failed (the converter not ready), left out
  double mean = 0.0;     // mV
  double squares = 0.0;  // sum of squared deviations from the mean, mV^2
  double minimum = std::numeric_limits<double>::infinity();   // mV
  double maximum = -std::numeric_limits<double>::infinity();  // mV
  // For the drift, the least-squares line through (time, value): the mean
  // time, the times' squared deviations and the co-moment. A reading
  // without a time (the scan export carries none) leaves the drift unknown.
  bool untimed = false;
  double meanTime = 0.0;     // s
  double timeSquares = 0.0;  // s^2
  double product = 0.0;      // s mV
};

// Adds a reading in millivolts, taken `seconds` into the run (NaN: not known).
// Welford's updates, so that a tiny noise on a large offset keeps its digits.
void AddToRun(RunStatistics& run, double millivolts, double seconds);
void AddFailedToRun(RunStatistics& run);

inline constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

struct RunFigures {
  uint64_t count;
  uint64_t failed;
  double meanMv;
  double sdUv;      // standard deviation, divisor n as the polled mode's
  double sdCounts;  // the same in counts of the range
  double minMv;
  double maxMv;
  double ppUv;            // peak to peak
  double bits;            // effective resolution, the polled mode's rule
  double driftUvPerHour;  // least-squares slope; kUnknown without times or two distinct ones
};
// The figures; with no reading, every one but the counts is kUnknown.
// polarity as the board's range code: 128 bipolar, anything else unipolar.
RunFigures FiguresOfRun(const RunStatistics& run, uint32_t polarity);
