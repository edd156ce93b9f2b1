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
  // An absolute deadline on the same clock, so that a sleep cut short by a
  // signal and started again never adds up to more than asked; the reading
  // truncates nanoseconds, so at the deadline it gives `micros` at least.
  void SleepUntilMicros(uint64_t micros) override {
    const timespec until = {static_cast<time_t>(micros / 1000000u), static_cast<long>(micros % 1000000u) * 1000};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
  }
};

MonotonicClock monotonicClock;
Clock* current = &monotonicClock;

}  // namespace

Clock& CurrentClock() { return *current; }

void SetClock(Clock* clock) { current = clock != nullptr ? clock : &monotonicClock; }
