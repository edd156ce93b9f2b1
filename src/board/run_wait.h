// How a sampling run spends its waits (the scan grid, the inter-channel
// delay, the settling wait): spinning on the clock to the end, as the
// interactive program always has, or asleep until shortly before the end
// and spinning only the last stretch, as a long scripted run does.
#pragma once

#include <atomic>
#include <cstdint>

#include "settings/configuration.h"

enum class WaitPolicy {
  kSpin,           // reads the clock until the end: a core for the whole run
  kSleepThenSpin,  // sleeps to kSpinMarginMicros before the end, then spins
};

// The stretch a sleeping wait still spins, so that a wake-up that comes
// late never moves a scan off its grid; shorter waits only spin.
inline constexpr uint64_t kSpinMarginMicros = 1000;
// A sleep is cut into slices this long, so that a stop request that came
// without a signal (another thread's) ends it within one slice.
inline constexpr uint64_t kSleepSliceMicros = 50000;

// What ends a run's long waits early: the board layer's stop request
// (board/stop_request.h), and a stop of this run alone, when given (a
// streamed run's reader that can take no more).
struct RunStop {
  const std::atomic<bool>* run = nullptr;
  bool Requested() const;
};

// Sleeps, by the policy, until kSpinMarginMicros before endMicros (a
// TickMicros() time); does nothing for kSpin, not even read the clock.
// False when a stop came.
bool SleepBefore(uint64_t endMicros, WaitPolicy policy, const RunStop& stop);

// The inter-channel delay: never shorter than delayMs, on the microsecond
// clock. False when a stop cut it short.
bool WaitDelay(uint32_t delayMs, WaitPolicy policy, const RunStop& stop);
// Until the clock reads scanDeadline (microseconds) or more. False when a
// stop came first.
bool WaitGridTime(double scanDeadline, WaitPolicy policy, const RunStop& stop);
// The settling time of the current clock class, as WaitSettling
// (board/converter.h) waits it, but ended by a stop. False when stopped.
bool WaitSettlingUnlessStopped(const Configuration& cfg, WaitPolicy policy, const RunStop& stop);
// The same, asleep and ended only by the board layer's stop request: the
// settling wait a scripted run hands to PrepareSamplingRun.
void SleepThroughSettling(const Configuration& cfg);
