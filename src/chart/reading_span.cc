// Means and spreads are merged as running sums of squared distances from
// the mean, which keep their precision where plain sums of squares of
// readings near 1000 mV with microvolt noise would cancel.
#include "chart/reading_span.h"

#include <cmath>

void AddToSpan(ReadingSpan& span, double reading) {
  if (span.count == 0) {
    span = {.count = 1,
            .minimum = reading,
            .maximum = reading,
            .first = reading,
            .last = reading,
            .mean = reading,
            .squares = 0.0};
    return;
  }
  ++span.count;
  if (reading < span.minimum) span.minimum = reading;
  if (reading > span.maximum) span.maximum = reading;
  span.last = reading;
  const double delta = reading - span.mean;
  span.mean += delta / static_cast<double>(span.count);
  span.squares += delta * (reading - span.mean);
}

void MergeSpans(ReadingSpan& span, const ReadingSpan& later) {
  if (later.count == 0) return;
  if (span.count == 0) {
    span = later;
    return;
  }
  const double n = static_cast<double>(span.count), m = static_cast<double>(later.count);
  const double delta = later.mean - span.mean;
  span.mean += delta * m / (n + m);
  span.squares += later.squares + delta * delta * n * m / (n + m);
  span.count += later.count;
  if (later.minimum < span.minimum) span.minimum = later.minimum;
  if (later.maximum > span.maximum) span.maximum = later.maximum;
  span.last = later.last;
}

double DeviationOf(const ReadingSpan& span) {
  if (span.count == 0) return 0.0;
  const double variance = span.squares / static_cast<double>(span.count);
  return variance > 0.0 ? std::sqrt(variance) : 0.0;
}
