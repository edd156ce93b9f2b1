// The one clock the board protocol waits on: a monotonic microsecond count,
// and a sleep on that same time line. The scan grid, the inter-channel delay
// and the settling wait run on it directly; the millisecond time bases (tick
// counter, elapsed-time clock) are read from it. Real: CLOCK_MONOTONIC; tests
// install a fake that advances as it is read.
#pragma once

#include <cstdint>

struct Clock {
  virtual ~Clock() = default;
  // Microseconds, monotonic, 64 bits so that no wait ever sees a wrap.
  virtual uint64_t ReadMicros() = 0;
  // Sleeps until ReadMicros() would give `micros` or more; it may return
  // earlier (a signal), never much later. The default does not sleep at
  // all, so that a waiter on a clock without sleeps spins instead.
  virtual void SleepUntilMicros(uint64_t micros) { (void)micros; }
};

// The clock in force; the monotonic clock unless a test installed another.
Clock& CurrentClock();
// nullptr puts the monotonic clock back.
void SetClock(Clock* clock);

inline uint64_t TickMicros() { return CurrentClock().ReadMicros(); }
inline void SleepUntilMicros(uint64_t micros) { CurrentClock().SleepUntilMicros(micros); }
// The millisecond time bases, for what is kept or shown in milliseconds
// (calibrationTime, a run's elapsed time) and the coarse limits (the ready
// time-out, the board search). Both are the same time line; only their
// differences are ever used.
inline uint64_t TickCount() { return TickMicros() / 1000; }
inline int64_t ElapsedClock() { return static_cast<int64_t>(TickMicros() / 1000); }

// True once more than `micros` have passed since `start` (a TickMicros()
// reading). Both readings are truncated to the microsecond, so a count that
// has moved on by exactly `micros` may stand for up to 1 us less: a wait
// that must last its full length asks for one count more.
inline bool FullMicrosPassed(uint64_t start, uint64_t micros) { return TickMicros() - start > micros; }
