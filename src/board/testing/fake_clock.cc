// Every reading moves the one time line on, whichever time base reads it.
#include "board/testing/fake_clock.h"

FakeClock::FakeClock(uint64_t stepMicros, uint64_t startMs)
    : nowMicros_(startMs * 1000), stepMicros_(stepMicros) {
  SetClock(this);
}

FakeClock::~FakeClock() { SetClock(nullptr); }

uint64_t FakeClock::ReadMicros() {
  ++reads_;
  nowMicros_ += stepMicros_;
  if (onRead_) onRead_(nowMicros_);
  return nowMicros_;
}

void FakeClock::SleepUntilMicros(uint64_t micros) {
  ++sleeps_;
  if (micros > nowMicros_) nowMicros_ = micros + sleepOvershoot_;
}
