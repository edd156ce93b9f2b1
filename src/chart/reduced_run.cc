// Buckets are indexed from the run's origin, so that a doubling merges
// bucket 2k and 2k+1 into k whatever was dropped before.
#include "chart/reduced_run.h"

#include <cmath>

namespace {

// The floor matters below the origin: a time just before it belongs to bucket -1, where the cast
// alone would give 0.
int64_t IndexOf(const ReducedRun& run, double time) {
  return static_cast<int64_t>(std::floor((time - run.origin) / run.width));
}

// Rounds down for negative indices too: -1 and -2 both give -1. Plain division would send -1 to 0,
// beside 0 and 1.
int64_t FloorHalf(int64_t index) { return index >= 0 ? index / 2 : -((-index + 1) / 2); }

// Doubles the buckets' width, merging each even bucket with the odd one after it.
void Coarsen(ReducedRun& run) {
  // Buckets 3, 4 and 5 become 1 and 2: 3 goes alone into 1, while 4 and 5 share 2. All codes start
  // at the same firstIndex, so it changes only after the last of them is merged.
  const int64_t newFirst = FloorHalf(run.firstIndex);
  for (auto& buckets : run.codes) {
    std::deque<ReadingSpan> merged;
    int64_t index = run.firstIndex;
    for (const ReadingSpan& bucket : buckets) {
      const size_t at = static_cast<size_t>(FloorHalf(index) - newFirst);
      if (merged.size() <= at) merged.resize(at + 1);
      MergeSpans(merged[at], bucket);
      ++index;
    }
    buckets = std::move(merged);
  }
  run.firstIndex = newFirst;
  run.width *= 2.0;
}

// The first code can speak for all, because AddScan grows each code's deque to the same length.
size_t HeldBuckets(const ReducedRun& run) { return run.codes.empty() ? 0 : run.codes[0].size(); }

// count must not exceed the buckets held, as the erase does not check it.
void DropFront(ReducedRun& run, size_t count) {
  for (auto& buckets : run.codes)
    buckets.erase(buckets.begin(), buckets.begin() + static_cast<std::ptrdiff_t>(count));
  run.firstIndex += static_cast<int64_t>(count);
}

}  // namespace

ReducedRun MakeWholeRun(size_t codes, size_t capacity, double width) {
  ReducedRun run;
  run.width = width > 0.0 ? width : 1e-3;
  // With a capacity of 0 the doubling loop in AddScan would never end.
  run.capacity = capacity < 2 ? 2 : capacity;
  run.codes.resize(codes);
  return run;
}

ReducedRun MakeWindowRun(size_t codes, size_t capacity, double window) {
  // A window of 10 s in 100 buckets makes each 0.1 s wide. Setting window afterwards is what makes
  // AddScan slide instead of doubling.
  ReducedRun run = MakeWholeRun(codes, capacity, window / static_cast<double>(capacity));
  run.window = window;
  return run;
}

void AddScan(ReducedRun& run, double time, std::span<const double> readings) {
  if (!std::isfinite(time)) return;
  if (run.scans == 0) {
    run.firstTime = time;
    // A window run starts its buckets at its first scan; a whole run at 0,
    // the time of a recording's first scan, or at the first scan it is given.
    if (run.window > 0.0 || time < 0.0) run.origin = time;
    run.firstIndex = IndexOf(run, time);
  }
  // A time that steps back is counted at the latest time seen, so the index cannot fall below
  // firstIndex and the later cast to size_t stays in range.
  if (time < run.lastTime && run.scans > 0) time = run.lastTime;
  run.lastTime = time;
  ++run.scans;
  int64_t index = IndexOf(run, time);
  if (run.window > 0.0) {
    // What falls out of the window goes; a jump past all of it empties it.
    const int64_t keepFrom = index - static_cast<int64_t>(run.capacity) + 1;
    // With capacity 100 and index 250, buckets 151 to 250 stay and older ones go.
    if (keepFrom > run.firstIndex) {
      const size_t held = HeldBuckets(run);
      const int64_t drop = keepFrom - run.firstIndex;
      if (static_cast<uint64_t>(drop) >= held) {
        for (auto& buckets : run.codes) buckets.clear();
        run.firstIndex = keepFrom;
      } else {
        DropFront(run, static_cast<size_t>(drop));
      }
    }
  } else {
    // With capacity 64 and firstIndex 0, index 64 is one too many; one doubling turns it into 32.
    // A long jump in time can need several, and each changes the width, so the index is worked out
    // anew.
    while (index - run.firstIndex >= static_cast<int64_t>(run.capacity)) {
      Coarsen(run);
      index = IndexOf(run, time);
    }
  }
  const size_t at = static_cast<size_t>(index - run.firstIndex);
  for (size_t code = 0; code < run.codes.size(); ++code) {
    auto& buckets = run.codes[code];
    // Done even when the reading is absent, so that gaps become empty buckets and all codes keep
    // equal lengths.
    if (buckets.size() <= at) buckets.resize(at + 1);
    if (code < readings.size() && std::isfinite(readings[code])) AddToSpan(buckets[at], readings[code]);
  }
}

double ShownTo(const ReducedRun& run) { return run.lastTime; }

double ShownFrom(const ReducedRun& run) {
  if (run.window > 0.0 && run.lastTime - run.window > run.firstTime) return run.lastTime - run.window;
  return run.firstTime;
}

std::vector<ReadingSpan> ColumnsOf(const ReducedRun& run, size_t code, double from, double to, size_t columns) {
  std::vector<ReadingSpan> out(columns);
  if (columns == 0 || code >= run.codes.size()) return out;
  const double span = to - from;
  int64_t index = run.firstIndex;
  for (const ReadingSpan& bucket : run.codes[code]) {
    const double start = run.origin + static_cast<double>(index) * run.width;
    ++index;
    // A bucket that straddles from is taken whole and lands in column 0, since buckets cannot be
    // split.
    if (bucket.count == 0 || start + run.width <= from || start > to) continue;
    size_t column = 0;
    if (span > 0.0 && start > from) {
      const double at = std::floor((start - from) / span * static_cast<double>(columns));
      // A bucket starting exactly at to would come out one past the end, so it joins the last
      // column. Buckets are visited in time order, as MergeSpans needs.
      column = at >= static_cast<double>(columns) ? columns - 1 : static_cast<size_t>(at);
    }
    MergeSpans(out[column], bucket);
  }
  return out;
}

ReadingSpan SpanOf(const ReducedRun& run, size_t code, double from, double to) {
  ReadingSpan all;
  for (const ReadingSpan& column : ColumnsOf(run, code, from, to, 1)) MergeSpans(all, column);
  return all;
}
