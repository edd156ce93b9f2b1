// CLOCK_MONOTONIC neither jumps with the wall clock nor wraps in 64 bits of
// microseconds; read through the vDSO it costs a few tens of nanoseconds,
// cheap enough to be read before every status read of a busy wait.
#include "board/clock.h"

#include <time.h>

namespace {

struct MonotonicClock : Clock {
  uint64_t ReadMicros() override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
  }
};

MonotonicClock monotonicClock;
Clock* current = &monotonicClock;

}  // namespace

Clock& CurrentClock() { return *current; }

void SetClock(Clock* clock) { current = clock != nullptr ? clock : &monotonicClock; }
