// What a stretch of one code's readings holds: count, extremes, first and
// last, mean and spread, merged stretch by stretch without keeping readings.
#pragma once

#include <cstdint>

struct ReadingSpan {
  uint64_t count = 0;
  double minimum = 0.0;  // the fields below hold only when count > 0
  double maximum = 0.0;
  double first = 0.0;  // the earliest reading, then the latest
  double last = 0.0;
  double mean = 0.0;
  double squares = 0.0;  // sum of squared distances from the mean
};

void AddToSpan(ReadingSpan& span, double reading);
// later's readings all come after span's.
void MergeSpans(ReadingSpan& span, const ReadingSpan& later);
// The standard deviation with divisor n, as the polled meter's; 0 for no readings.
double DeviationOf(const ReadingSpan& span);
