// Both clocks share one time line, so a wait on either moves the other on.
#include "board/testing/fake_clock.h"

FakeClock::FakeClock(uint64_t stepMicros, uint64_t startMs)
    : nowMicros_(startMs * 1000), stepMicros_(stepMicros), startMicros_(startMs * 1000) {
  SetClock(this);
}

FakeClock::~FakeClock() { SetClock(nullptr); }

uint64_t FakeClock::TickCount() {
  ++reads_;
  nowMicros_ += stepMicros_;
  if (onRead_) onRead_(nowMicros_);
  return nowMicros_ / 1000;
}

int64_t FakeClock::ElapsedClock() {
  ++reads_;
  nowMicros_ += stepMicros_;
  if (onRead_) onRead_(nowMicros_);
  return static_cast<int64_t>((nowMicros_ - startMicros_) / 1000);
}
