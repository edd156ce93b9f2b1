// One timed sampling run: scansPerRun scans of pointsPerScan averaged data
// points on the scanRate grid, into a caller-owned zero-filled buffer.
#pragma once

#include <atomic>
#include <cstdint>

#include "settings/configuration.h"

enum : uint16_t {
  kScanTimedOut = 0,     // a ready wait ran out
  kScanComplete = 1,     // all scansPerRun scans done
  kScanStoppedByInput = 2,  // the digital input was active at a conversion
  kScanStoppedByRequest = 3,  // a stop request (board/stop_request.h) came
};

// Returns one of the results above, with the completed scans in
// controlCodes[kCompletedScansEntry] (board/model786.h). A stop request is
// seen where the digital input is, and inside the scan-grid wait and the
// inter-channel delay, so that a slow run ends at once.
// Prints nothing, reads no keys, allocates nothing. When progress is given,
// the count of completed scans is stored there as each scan completes (a
// relaxed store), so another thread can show it without touching the run.
uint16_t AcquireScans(Configuration& cfg, uint32_t* buffer,
                      std::atomic<uint32_t>* progress = nullptr);
