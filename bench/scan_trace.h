// A sampling run as the simulated board saw it, read back from its level-2
// trace (nt786lib.log): when each scan started against its grid time, how
// long each inter-channel delay and the settling wait lasted, and when the
// converter sampled the result a scan began with. For the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One trace line `MICROSECONDS R|W PORT VALUE [xCOUNT]`: microseconds since
// DLL_Init; a run of identical reads is one line at its first read.
struct TraceAccess {
  uint64_t us;
  char kind;  // 'R' or 'W'
  uint32_t port;
  uint32_t value;
  uint64_t count;
};

// The port accesses of the trace at path, and its summary line
// ("conversions C, taken T, overruns O") when summary is given. False when
// the file cannot be read.
bool ReadTrace(const std::string& path, std::vector<TraceAccess>& accesses, std::string* summary = nullptr);

// The run that follows the settling wait: the accesses of the board's four
// ports after the first pause of at least minPauseUs without any access
// (detection and calibration spin on the status port without a pause, the
// settling wait is the first one). pauseUs receives the pause's length.
// Empty when there is no such pause.
std::vector<TraceAccess> RunAfterPause(const std::vector<TraceAccess>& accesses, uint32_t base,
                                       uint64_t minPauseUs, uint64_t& pauseUs);

// One conversion of the run: a hold write of 1 after a ready status read.
struct TraceConversion {
  uint64_t waitUs;    // the first status read of its ready wait
  uint64_t readyUs;   // the status read that found a result ready
  bool sawBusy;       // the wait read busy before ready
  uint64_t latchUs;   // the hold write of 1 that latched the result
  uint64_t selectUs;  // the last control write before its wait (0: none in the run)
};
std::vector<TraceConversion> FindConversions(const std::vector<TraceAccess>& run, uint32_t base);

// What the analysis needs to know of the run.
struct ScanLayout {
  uint32_t points = 1;
  uint32_t averaging = 1;
  double periodUs = 0;  // scan period
  // The grid's origin t0 is the program's clock reading just before scan
  // 0's first status read, rounded down to the unit of that clock.
  double gridUnitUs = 1;
  int64_t traceToClockUs = 0;  // program clock = trace time + this (needed for a coarse unit)
  // On a clock known to count microseconds, the origin is instead the
  // earliest of the scans' starts less their places on the grid: a stop of
  // the thread between the program's reading and scan 0's first status read
  // would otherwise make every later scan of the run look early by it (and
  // pass for a millisecond clock).
  bool originAtEarliest = false;
  // The converter's own grid of completions (ConverterPhase); without it
  // the sampling instants are not worked out.
  double converterPeriodUs = 0;
  double converterPhaseUs = 0;
  bool converterPhaseKnown = false;
};

// The phase of the converter's completions, which follow one another every
// periodUs whatever the program does: from the waits that read busy, then
// ready. False when no wait saw a result complete. The grid holds from one
// calibration to the next, so any conversions after the last one serve.
bool ConverterPhase(const std::vector<TraceConversion>& conversions, double periodUs, double& phaseUs);

struct ScanTiming {
  std::vector<double> startUs;     // per scan: its first status read, on the trace's clock
  std::vector<double> startLagUs;  // per scan: that read - its grid time
  std::vector<double> delayUs;     // per delay before a point within a scan: select to the wait
  // Per scan: the instant the converter completed the result the scan's
  // first conversion latched, minus the scan's start (negative: before it).
  std::vector<double> sampleUs;
  // Per delay: how long the input had been selected when the converter
  // completed the result latched after the delay.
  std::vector<double> settledUs;
};

// Conversion 0 is the dropped one; scan k begins with conversion
// 1 + k x points x averaging.
ScanTiming AnalyseScanRun(const std::vector<TraceConversion>& conversions, const ScanLayout& layout);

struct Stats {
  size_t n = 0;
  double min = 0, mean = 0, p99 = 0, max = 0;  // p99: nearest rank
};
Stats Summarise(std::vector<double> values);
