// A test clock that moves on by a fixed step of microseconds each time it is
// read, so that the protocol's 10-second and 100-second limits pass without
// waiting and every wait can be measured to the microsecond. A sleep moves it
// on to the sleep's end at once, and is counted.
#pragma once

#include <cstdint>
#include <functional>

#include "board/clock.h"

class FakeClock : public Clock {
 public:
  // Installs itself as the clock; the monotonic clock comes back on destruction.
  explicit FakeClock(uint64_t stepMicros = 10, uint64_t startMs = 1000);
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  uint64_t ReadMicros() override;
  // Moves the time on to micros (never back), and by the overshoot beyond
  // it, as a busy machine wakes a sleeper late; not a read.
  void SleepUntilMicros(uint64_t micros) override;
  void SetSleepOvershoot(uint64_t micros) { sleepOvershoot_ = micros; }

  void Advance(uint64_t micros) { nowMicros_ += micros; }
  void SetStep(uint64_t stepMicros) { stepMicros_ = stepMicros; }
  // The time now, without reading (and so without advancing) the clock.
  uint64_t NowMicros() const { return nowMicros_; }
  uint64_t Reads() const { return reads_; }
  uint64_t Sleeps() const { return sleeps_; }
  // Called at every read, after the step, with the new time: lets a test
  // look at the screen or the board in the middle of a wait.
  void SetOnRead(std::function<void(uint64_t nowMicros)> onRead) { onRead_ = std::move(onRead); }

 private:
  uint64_t nowMicros_;
  uint64_t stepMicros_;
  uint64_t reads_ = 0;
  uint64_t sleeps_ = 0;
  uint64_t sleepOvershoot_ = 0;
  std::function<void(uint64_t)> onRead_;
};
