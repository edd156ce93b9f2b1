// The two millisecond time bases the board protocol waits on: the tick
// counter (scan grid, detection, calibration, settling) and the elapsed-time
// clock (ready waits, inter-channel delay). Real: CLOCK_MONOTONIC; tests
// install a fake that advances as it is read.
#pragma once

#include <cstdint>

struct Clock {
  virtual ~Clock() = default;
  virtual uint64_t TickCount() = 0;     // ms, monotonic, 64 bits so waits never wrap
  virtual int64_t ElapsedClock() = 0;   // ms since the program started
};

// The clock in force; the monotonic clock unless a test installed another.
Clock& CurrentClock();
// nullptr puts the monotonic clock back.
void SetClock(Clock* clock);

inline uint64_t TickCount() { return CurrentClock().TickCount(); }
inline int64_t ElapsedClock() { return CurrentClock().ElapsedClock(); }
