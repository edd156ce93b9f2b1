// A sampling run seen from its own thread: a recording port driver and a
// recording clock in front of the real ones keep every port access (folded
// as the board's trace folds a run of identical reads) and every pause of
// the thread between two of its own steps. For the scan benchmark.
//
// The run spins: between two of its steps (a port access, a clock reading)
// lie a few instructions. A gap of tens of microseconds there is time the
// thread was not running at all, which only the machine causes (another
// task, an interrupt, the hypervisor taking the virtual CPU away); a long
// port access is the driver's own time (the simulated board's trace writes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/scan_trace.h"

// Gaps from this length on are kept as pauses.
constexpr uint64_t kWatchedPauseUs = 20;

struct WatchedPause {
  uint64_t startUs;  // CLOCK_MONOTONIC microseconds
  uint64_t lengthUs;
  bool inPortCall;  // inside a driver call rather than between two steps
};

// Puts the watch in front of the bound driver and the clock in force, with
// room reserved for the run so that watching allocates nothing.
void StartRunWatch();
// Puts the driver and the clock back.
void StopRunWatch();

// What the watch kept: its port accesses as trace lines (in monotonic
// microseconds, so ReadTrace reads them) and its pauses. False when a file
// cannot be written or the run outgrew the room reserved for it.
bool SaveRunWatch(const std::string& tracePath, const std::string& pausesPath);
bool ReadPauses(const std::string& path, std::vector<WatchedPause>& pauses);

// The machine alone: the monotonic clock read in a tight loop for
// `seconds`, nothing else running in this thread. The pauses it found.
std::vector<WatchedPause> WatchIdleSpin(double seconds);

// Late scans set beside the pauses: a scan whose start lag is at least
// lateUs is put down to a pause when the thread was stopped for at least
// its lag less kExplainSlackUs in the period before its start.
constexpr double kExplainSlackUs = 20;
struct LateScan {
  size_t scan;
  double lagUs;
  double startUs;          // monotonic
  WatchedPause longest{};  // the longest pause in the period before the start
};
struct LateScans {
  std::vector<LateScan> scans;
  size_t explained = 0;
};
// startsUs: each scan's start on the monotonic clock; lagsUs: its start lag.
LateScans FindLateScans(const std::vector<double>& startsUs, const std::vector<double>& lagsUs, double periodUs,
                        const std::vector<WatchedPause>& pauses, double lateUs);
