// A run of scans reduced to time buckets of each code's ReadingSpan, the one
// reduction both the terminal chart and the picture draw from: memory stays
// bounded however long the run, and every reading's extremes are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "chart/reading_span.h"

struct ReducedRun {
  double origin = 0.0;                         // start of bucket 0, seconds of the run
  double width = 0.0;                          // seconds each bucket covers
  int64_t firstIndex = 0;                      // the bucket index of the front of each deque
  size_t capacity = 0;                         // buckets kept at most
  double window = 0.0;                         // > 0: only the latest window seconds are kept
  std::vector<std::deque<ReadingSpan>> codes;  // per code, buckets in time order
  uint64_t scans = 0;
  double firstTime = 0.0;  // the earliest and the latest scan's time (scans > 0)
  double lastTime = 0.0;
};

// Whole-run reduction: buckets start width seconds wide and double (pairs
// merged) whenever the run outgrows capacity of them.
ReducedRun MakeWholeRun(size_t codes, size_t capacity, double width = 1e-3);
// Sliding reduction over the latest window seconds: capacity buckets of
// window / capacity seconds each, the oldest dropped as the run goes on.
ReducedRun MakeWindowRun(size_t codes, size_t capacity, double window);

// One scan at time seconds (not earlier than the scan before it), one
// reading per code; missing codes are not counted.
void AddScan(ReducedRun& run, double time, std::span<const double> readings);

// The start and end of what the run holds: the whole run, or for a window
// run the latest window seconds (first scan's time when it is shorter).
double ShownFrom(const ReducedRun& run);
double ShownTo(const ReducedRun& run);

// Code code's readings from time from to time to, in columns equal
// columns: each bucket goes to the column its start falls in, so that no
// reading is left out or counted twice. Columns without readings have
// count 0.
std::vector<ReadingSpan> ColumnsOf(const ReducedRun& run, size_t code, double from, double to, size_t columns);
// Every reading of code code from from to to, merged.
ReadingSpan SpanOf(const ReducedRun& run, size_t code, double from, double to);
