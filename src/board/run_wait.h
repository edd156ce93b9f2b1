// How a sampling run spends its waits (the scan grid, the inter-channel
// delay, the settling wait): spinning on the clock to the end, as the
// interactive program always has, or asleep until shortly before the end and
// spinning only the last stretch, as a long scripted run does.
#pragma once

#include <atomic>
#include <cstdint>

#include "settings/configuration.h"

enum class WaitPolicy {
  kSpin,           // reads the clock until the end: a core for the whole run
  kSleepThenSpin,  // sleeps, then spins the last stretch (RunWaits)
};

// A sleeping wait sleeps in two steps: a long sleep to kApproachMicros
// before its end, then a short one to the spin stretch before it, spun to
// the end. A thread that slept long may wake late by milliseconds on a
// busy machine (its processor given away meanwhile); one that slept a
// millisecond or two wakes within a few hundred microseconds, and the spin
// stretch takes that up. The stretch starts at kSpinMarginMicros and grows,
// up to kLongestSpinMicros, when the short sleeps wake later than it allows.
inline constexpr uint64_t kApproachMicros = 5000;
inline constexpr uint64_t kSpinMarginMicros = 1000;
inline constexpr uint64_t kLongestSpinMicros = 4000;
// A long sleep is cut into slices this long, so that a stop request that
// came without a signal (another thread's) ends it within one slice.
inline constexpr uint64_t kSleepSliceMicros = 50000;

// What ends a run's long waits early: the board layer's stop request
// (board/stop_request.h), and a stop of this run alone, when given (a
// streamed run's reader that can take no more).
struct RunStop {
  const std::atomic<bool>* run = nullptr;
  bool Requested() const;
};

// The waits of one run, and what its sleeps have shown of this machine.
// Each wait ends at the same clock reading as a spinning wait would (it
// spins the last stretch with the same loop), so none is ever shorter than
// set. False when a stop cut a wait short.
class RunWaits {
 public:
  RunWaits(WaitPolicy policy, RunStop stop) : policy_(policy), stop_(stop) {}

  // The inter-channel delay, delayMs from now on the microsecond clock.
  bool Delay(uint32_t delayMs);
  // Until the clock reads scanDeadline (microseconds) or more; reached gets
  // that reading, the moment the wait ended (no extra read of the clock).
  bool UntilGridTime(double scanDeadline, uint64_t& reached);
  // The settling time of the current clock class, from now.
  bool Settling(const Configuration& cfg);

  bool Stopped() const { return stop_.Requested(); }
  // The stretch spun at the end of a sleeping wait, as it stands.
  uint64_t SpinMicros() const { return spinMicros_; }

 private:
  // Sleeps, by the policy, until the spin stretch before endMicros; does
  // nothing for kSpin, not even read the clock. False when a stop came.
  bool SleepBefore(uint64_t endMicros);
  // A short sleep woke `late` microseconds after its time: the stretch is
  // kept above the latest such (which slowly fades).
  void NoteLateWake(uint64_t late);

  WaitPolicy policy_;
  RunStop stop_;
  uint64_t spinMicros_ = kSpinMarginMicros;
  uint64_t latestLate_ = 0;
};

// The settling wait asleep, ended only by the board layer's stop request:
// the one a scripted run hands to PrepareSamplingRun.
void SleepThroughSettling(const Configuration& cfg);
