// The spin after a sleep is the very loop a spinning wait runs, so a wait
// ends at the same clock reading either way; the sleeps only take away the
// reads that would have come long before.
#include "board/run_wait.h"

#include <algorithm>
#include <cmath>

#include "board/clock.h"
#include "board/clock_class.h"
#include "board/stop_request.h"

bool RunStop::Requested() const {
  return StopRequested() || (run != nullptr && run->load(std::memory_order_relaxed));
}

void RunWaits::NoteLateWake(uint64_t late) {
  // The latest late wake fades by 1/256 a sleep: a spell of late wakes
  // widens the stretch for a few hundred waits, not for good.
  latestLate_ = std::max(late, latestLate_ - latestLate_ / 256);
  spinMicros_ = std::clamp<uint64_t>(2 * latestLate_ + 200, kSpinMarginMicros, kLongestSpinMicros);
}

bool RunWaits::SleepBefore(uint64_t endMicros) {
  if (policy_ == WaitPolicy::kSpin) return true;
  for (;;) {
    if (stop_.Requested()) return false;
    const uint64_t now = TickMicros();
    if (now + spinMicros_ >= endMicros) return true;
    const uint64_t approach = std::max(kApproachMicros, 2 * spinMicros_);
    if (now + approach < endMicros) {
      SleepUntilMicros(std::min(endMicros - approach, now + kSleepSliceMicros));
      continue;
    }
    const uint64_t wake = endMicros - spinMicros_;
    SleepUntilMicros(wake);
    const uint64_t woke = TickMicros();
    if (woke > wake) NoteLateWake(woke - wake);
  }
}

bool RunWaits::Delay(uint32_t delayMs) {
  const uint64_t micros = uint64_t{delayMs} * 1000;
  const uint64_t start = TickMicros();
  if (!SleepBefore(start + micros + 1)) return false;
  while (!FullMicrosPassed(start, micros))
    if (stop_.Requested()) return false;
  return true;
}

bool RunWaits::UntilGridTime(double scanDeadline, uint64_t& reached) {
  if (policy_ != WaitPolicy::kSpin && scanDeadline < 1.8e19 &&
      !SleepBefore(static_cast<uint64_t>(std::ceil(scanDeadline))))
    return false;
  for (;;) {
    reached = TickMicros();
    if (static_cast<double>(reached) >= scanDeadline) return true;
    if (stop_.Requested()) return false;
  }
}

bool RunWaits::Settling(const Configuration& cfg) {
  const uint64_t micros = uint64_t{ClockClassInfoFor(cfg.calibrationTime).settlingMs} * 1000;
  const uint64_t start = TickMicros();
  if (!SleepBefore(start + micros + 1)) return false;
  while (!FullMicrosPassed(start, micros))
    if (stop_.Requested()) return false;
  return true;
}

void SleepThroughSettling(const Configuration& cfg) {
  RunWaits waits(WaitPolicy::kSleepThenSpin, RunStop{});
  waits.Settling(cfg);
}
