// What each clock of the simulated board means, in one table beside the
// names of its choices.
#include "sim/sim_config.h"

namespace {

struct ClockFacts {
  SimClock clock;
  uint32_t conversionRate;  // results per second
  uint32_t settlingMs;
  uint32_t calibrationMs;  // the whole calibration, by default
};

constexpr ClockFacts kClocks[] = {
    {SimClock::k3580kHz, 3500, 142, 1000},
    {SimClock::k895kHz, 874, 568, 4000},
    {SimClock::k224kHz, 218, 2270, 16000},
};

const ClockFacts& FactsOf(SimClock clock) {
  for (const ClockFacts& facts : kClocks)
    if (facts.clock == clock) return facts;
  return kClocks[0];
}

}  // namespace

uint32_t ConversionRate(SimClock clock) { return FactsOf(clock).conversionRate; }

uint32_t SettlingMs(SimClock clock) { return FactsOf(clock).settlingMs; }

uint32_t DefaultCalibrationMs(SimClock clock) { return FactsOf(clock).calibrationMs; }

const char* ClockName(SimClock clock) { return NameOf(kClockNames, clock); }
