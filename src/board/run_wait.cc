// The spin after a sleep is the very loop a spinning wait runs, so a wait
// ends at the same clock reading either way and is never shorter than set;
// the sleep only takes away the reads that would have come long before.
#include "board/run_wait.h"

#include <algorithm>
#include <cmath>

#include "board/clock.h"
#include "board/clock_class.h"
#include "board/stop_request.h"

bool RunStop::Requested() const {
  return StopRequested() || (run != nullptr && run->load(std::memory_order_relaxed));
}

bool SleepBefore(uint64_t endMicros, WaitPolicy policy, const RunStop& stop) {
  if (policy == WaitPolicy::kSpin) return true;
  for (;;) {
    if (stop.Requested()) return false;
    const uint64_t now = TickMicros();
    if (now + kSpinMarginMicros >= endMicros) return true;
    SleepUntilMicros(std::min(endMicros - kSpinMarginMicros, now + kSleepSliceMicros));
  }
}

bool WaitDelay(uint32_t delayMs, WaitPolicy policy, const RunStop& stop) {
  const uint64_t micros = uint64_t{delayMs} * 1000;
  const uint64_t start = TickMicros();
  if (!SleepBefore(start + micros + 1, policy, stop)) return false;
  while (!FullMicrosPassed(start, micros))
    if (stop.Requested()) return false;
  return true;
}

bool WaitGridTime(double scanDeadline, WaitPolicy policy, const RunStop& stop) {
  if (policy != WaitPolicy::kSpin && scanDeadline < 1.8e19 &&
      !SleepBefore(static_cast<uint64_t>(std::ceil(scanDeadline)), policy, stop))
    return false;
  while (static_cast<double>(TickMicros()) < scanDeadline)
    if (stop.Requested()) return false;
  return true;
}

bool WaitSettlingUnlessStopped(const Configuration& cfg, WaitPolicy policy, const RunStop& stop) {
  const uint64_t micros = uint64_t{ClockClassInfoFor(cfg.calibrationTime).settlingMs} * 1000;
  const uint64_t start = TickMicros();
  if (!SleepBefore(start + micros + 1, policy, stop)) return false;
  while (!FullMicrosPassed(start, micros))
    if (stop.Requested()) return false;
  return true;
}

void SleepThroughSettling(const Configuration& cfg) {
  WaitSettlingUnlessStopped(cfg, WaitPolicy::kSleepThenSpin, RunStop{});
}
