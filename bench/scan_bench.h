// The scan benchmark: each set-up of scan_cases.h as the scanning mode runs
// it, in a child on the simulated board, with the board's trace and again
// with it off; the figures of its scans against their grid, and what the
// run's own thread saw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/run_watch.h"
#include "bench/scan_cases.h"
#include "bench/scan_trace.h"
#include "board/clock_class.h"

struct SetupNote {
  std::string setup;
  std::string text;
};

// Where a run's figures come from: the simulated board's trace (trace = 2),
// or, with the board's trace off, the run's own record of its port accesses.
enum class TraceSource { kBoard, kRunWatch };

// Beyond the figures: the pauses of the run's thread between its first and
// last scan, and the scans that started late set beside them.
struct RunFindings {
  bool watched = false;
  std::vector<WatchedPause> pauses;
  LateScans late;
  long forcedSwitches = 0;
};

// The run after the settling wait in a trace: its scans against their grid,
// its delays and its sampling instants. layout and pauseUs say what was
// assumed and found. Unless microsecondClock says the program's clock counts
// microseconds, a run in which a scan looks early is taken to have a
// millisecond clock (as a build from before the microsecond clock has).
ScanTiming AnalyseRun(const std::vector<TraceAccess>& accesses, const ScanCase& c, double rate,
                      uint32_t completed, const ClockClassInfo& info, int64_t traceToClockUs, ScanLayout& layout,
                      uint64_t& pauseUs, bool microsecondClock = false);

// One set-up in its child; its figures, a line that says how the run went,
// and what the run's own thread saw.
bool MeasureScan(const ScanCase& c, TraceSource source, std::vector<Figure>& figures, SetupNote& note,
                 RunFindings& findings);

// Every set-up, printed; with tsvPath the figures are kept there, with
// beforePath they stand beside those kept there earlier.
void BenchScans(const std::string& tsvPath, const std::string& beforePath);
