// The readings follow each other as in the polled loop, after the input's
// settling time, with the trace off.
#include "bench/readvolts_bench.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/bench_child.h"
#include "board/clock_class.h"
#include "board/converter.h"

namespace {

// Measures how long ReadVolts takes when called without a break, at averaging 1 and 16. The child
// calibrates first, because the settling wait comes from the class that calibrationTime selects.
// For each averaging it reads until the time is up and stores the figures under the same index
// that BenchReadings uses to print them.
void SpinMs(uint64_t ms) {
  const uint64_t start = MonotonicMicros();
  // Spins rather than sleeps, so the thread gives up no processor time of its own accord; the <=
  // makes the wait slightly longer than ms, never shorter.
  while (MonotonicMicros() - start <= ms * 1000) {
  }
}

bool RunReadings(double seconds, ChildReport& report) {
  Configuration cfg;
  if (!StartBoard(cfg, report)) return false;
  const uint32_t averagings[2] = {1, 16};
  for (int i = 0; i < 2; ++i) {
    cfg.averaging = averagings[i];
    ReadVolts(cfg);  // selects the input
    SpinMs(ClockClassInfoFor(cfg.calibrationTime).settlingMs);
    ReadVolts(cfg);  // from here on readings follow each other as in the polled loop
    const uint64_t start = MonotonicMicros();
    const uint64_t stop = start + static_cast<uint64_t>(seconds * 1e6);
    uint64_t last = start;
    uint64_t count = 0;
    double longest = 0;
    // The time is checked between readings, so the last one may end past stop; at least one runs,
    // which keeps count above zero for the mean.
    while (last < stop) {
      // A timed-out reading still enters the count, the mean and the longest time.
      if (ReadVolts(cfg) == kTimedOutVolts) ++report.readFailures[i];
      const uint64_t now = MonotonicMicros();
      longest = std::max(longest, static_cast<double>(now - last));
      last = now;
      ++count;
    }
    report.readings[i] = count;
    // The mean covers whole readings only: 10500 of them in 3000000 us give 285.7 us.
    report.readMicros[i] = static_cast<double>(last - start) / static_cast<double>(count);
    report.readMaxMicros[i] = longest;
  }
  return true;
}

}  // namespace

void BenchReadings() {
  const double seconds = 3.0;
  const double periodUs = 1e6 / 3500.0;
  printf("ReadVolts, 3.58 MHz class, trace = 0, %.0f s each (conversion period %.1f us)\n", seconds, periodUs);
  const std::string dir = MakeWorkDir("clock = 3.58MHz\n");
  ChildReport r;
  if (dir.empty() ||
      !InChild(
          dir, [&](ChildReport& mine) { return RunReadings(seconds, mine); }, r) ||
      !r.ok) {
    printf("  failed: %s\n", r.error);
  } else {
    const uint32_t averagings[2] = {1, 16};
    // At 285.7 us a conversion, a reading of 4571.4 us at averaging 16 prints as 16.000 periods
    // and 1.000 per conversion.
    for (int i = 0; i < 2; ++i)
      printf(
          "  averaging %2u: %llu readings, %.1f us a reading = %.3f conversion periods (%.3f per conversion), "
          "longest %.1f us, time-outs %llu\n",
          averagings[i], static_cast<unsigned long long>(r.readings[i]), r.readMicros[i],
          r.readMicros[i] / periodUs, r.readMicros[i] / periodUs / averagings[i], r.readMaxMicros[i],
          static_cast<unsigned long long>(r.readFailures[i]));
  }
  if (!dir.empty()) RemoveWorkDir(dir);
}
