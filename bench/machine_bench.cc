// The stops are counted at 20, 50, 200 and 1000 microseconds and more.
#include "bench/machine_bench.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/run_watch.h"

// Spins on the clock for the given time and prints how often and how long the thread was stopped,
// with the process's forced context switches over the same span.
void PrintMachinePauses(double seconds) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const std::vector<WatchedPause> pauses = WatchIdleSpin(seconds);
  getrusage(RUSAGE_SELF, &after);
  const uint64_t bounds[] = {kWatchedPauseUs, 50, 200, 1000};
  printf("The machine alone, a thread reading the monotonic clock in a tight loop for %.0f s: stops of", seconds);
  uint64_t longest = 0;
  for (uint64_t bound : bounds) {
    size_t n = 0;
    // The counts are cumulative: a stop of 250 us counts under 50 and 200 but not under 1000.
    for (const WatchedPause& p : pauses) n += p.lengthUs >= bound ? 1 : 0;
    printf(" >= %llu us %zu,", static_cast<unsigned long long>(bound), n);
  }
  for (const WatchedPause& p : pauses) longest = std::max(longest, p.lengthUs);
  printf(" longest %llu us; forced context switches %ld\n", static_cast<unsigned long long>(longest),
         after.ru_nivcsw - before.ru_nivcsw);
}
