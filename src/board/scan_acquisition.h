// One timed sampling run: scans of pointsPerScan averaged data points on the
// scanRate grid, each put where the caller's store says. AcquireScans is the
// scanning mode's run into a zero-filled buffer; RunScans is the same run
// into any store, of any length, with its waits by a policy of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/run_wait.h"
#include "settings/configuration.h"

// How a run ended.
enum class ScanResult : uint16_t {
  kTimedOut = 0,          // a ready wait ran out
  kComplete = 1,          // all the scans asked for are done
  kStoppedByInput = 2,    // the digital input was active at a conversion
  kStoppedByRequest = 3,  // a stop request (board/stop_request.h, or the run's own) came
  kStoreFull = 4,         // the store had no room for the next scan
  kConnectionLost = 5,    // a run on a served board (remote/): its connection was lost
  kLate = 6,              // a scan was late, and the run was to end at one (ScanGrid)
};

// A scan is late when it starts more than this after its time on the grid:
// a tenth of the period, at least 10 ms and at most a second. A sleeping
// wait, even on a busy machine, stays well inside it (a few milliseconds
// late at worst); a stop of the run's thread (a stall of the machine,
// SIGSTOP) that makes the run catch up in a burst passes it at once.
double LateScanMicros(double periodMicros);

// Where a run puts its scans, one after the other. Called on the run's own
// thread between two conversions: an implementation must not allocate,
// lock, block or make a system call.
struct ScanStore {
  virtual ~ScanStore() = default;
  // Room for the next scan's pointsPerScan codes, asked for as the scan
  // starts; nullptr when there is none, which ends the run with
  // ScanResult::kStoreFull. The points of a scan cut short stay there unpublished.
  virtual uint32_t* NextScan() = 0;
  // The scan NextScan gave room for has all its points. startMicros: when
  // it started (its first conversion's first status read), on the run's
  // clock from the run's start (scan 1's grid time).
  virtual void Publish(uint64_t startMicros) = 0;
};

// The length and the manner of a run.
struct ScanGrid {
  uint64_t scans = 1;                       // 0: until something stops it
  WaitPolicy wait = WaitPolicy::kSpin;      // the grid wait, the delays
  const std::atomic<bool>* stop = nullptr;  // this run's own stop, beside the board layer's
  // The run ends at the first late scan, before taking it (ScanResult::kLate).
  bool endAtLateScan = false;
};

struct ScanRunEnd {
  ScanResult result;
  uint64_t completed;  // scans published
  // Scans that started more than LateScanMicros after their grid time (with
  // endAtLateScan, the one that ended the run), and the latest start's
  // distance from its grid time.
  uint64_t late = 0;
  double mostLateMicros = 0;
};

// Scan k (from 0) starts at the first status read on or after t0 + k x the
// period, t0 being the clock after the dropped first conversion: the exact
// product, never a running sum, so the grid stays on the microsecond after
// any number of scans.
double GridTimeMicros(double t0, uint64_t k, double periodMicros);

// The run into store. Leaves the hold released and writes neither the
// buffer's scan count nor anything but the ports and digitalInput. A stop
// is seen where the digital input is, and in the grid wait and the delays.
// Prints nothing, reads no keys, allocates nothing.
ScanRunEnd RunScans(Configuration& cfg, ScanStore& store, const ScanGrid& grid);

// The scanning mode's run: scansPerRun scans into a caller-owned zero-filled
// buffer, spinning in every wait. Returns one of the results above (never
// ScanResult::kStoreFull), with the completed scans in
// cfg.CompletedScans() (settings/configuration.h). When progress is
// given, the count of completed scans is stored there as each scan completes
// (a relaxed store), so another thread can show it without touching the run.
ScanResult AcquireScans(Configuration& cfg, uint32_t* buffer, std::atomic<uint32_t>* progress = nullptr);
