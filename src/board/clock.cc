// Both time bases read CLOCK_MONOTONIC, so neither jumps with the wall clock
// and the 64-bit tick count never wraps during a wait.
#include "board/clock.h"

#include <time.h>

namespace {

uint64_t MonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

struct MonotonicClock : Clock {
  uint64_t startMs = MonotonicMs();
  uint64_t TickCount() override { return MonotonicMs(); }
  int64_t ElapsedClock() override { return static_cast<int64_t>(MonotonicMs() - startMs); }
};

MonotonicClock monotonicClock;
Clock* current = &monotonicClock;

}  // namespace

Clock& CurrentClock() { return *current; }

void SetClock(Clock* clock) { current = clock != nullptr ? clock : &monotonicClock; }
