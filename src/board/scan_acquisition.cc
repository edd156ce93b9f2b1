// A sampling run keeps to absolute scan deadlines summed from the run start,
// on the microsecond clock, so conversion time never stretches the period
// and a late scan is caught up without skipping. Inside the run there is
// only port traffic, sums and the two waits: nothing is allocated, printed
// or read from the keyboard.
#include "board/scan_acquisition.h"

#include <algorithm>

#include "board/clock.h"
#include "board/converter.h"
#include "board/model786.h"
#include "board/stop_request.h"

namespace {

void SelectEntry(const Configuration& cfg, uint32_t entry) { SelectInput(cfg, cfg.controlCodes[entry]); }

// The inter-channel delay gives the newly selected input its full time to
// settle: on the microsecond clock it is never shorter than set, where a
// millisecond clock could end a 1 ms delay at once. False when a stop
// request cut it short.
bool WaitInterChannelDelay(uint32_t delayMs) {
  const uint64_t start = TickMicros();
  while (!FullMicrosPassed(start, uint64_t{delayMs} * 1000))
    if (StopRequested()) return false;
  return true;
}

// False when a stop request came before the scan's deadline (microseconds).
bool WaitScanDeadline(double scanDeadline) {
  while (static_cast<double>(TickMicros()) < scanDeadline)
    if (StopRequested()) return false;
  return true;
}

uint16_t Finish(Configuration& cfg, uint32_t completedScans, uint16_t result) {
  ReleaseHold(cfg.adcAddress);
  cfg.controlCodes[kCompletedScansEntry] = completedScans;
  return result;
}

enum class Conversion { kRead, kTimedOut, kInputActive, kStopRequested };

// One conversion: the ready wait, then the latched code, low byte last. When
// the digital input is active or a stop was requested, the hold is left at 1
// for Finish to release.
Conversion Convert(Configuration& cfg, uint32_t& code) {
  const uint32_t base = cfg.adcAddress;
  if (WaitReady(cfg, base + kStatusPort) == 0) return Conversion::kTimedOut;
  const uint32_t latched = HoldAndReadCode(base);
  if (cfg.digitalInput == 1) return Conversion::kInputActive;
  if (StopRequested()) return Conversion::kStopRequested;
  ReleaseHold(base);
  code = latched;
  return Conversion::kRead;
}

uint16_t Ended(Configuration& cfg, uint32_t completedScans, Conversion conversion) {
  switch (conversion) {
    case Conversion::kTimedOut:
      return Finish(cfg, completedScans, kScanTimedOut);
    case Conversion::kInputActive:
      return Finish(cfg, completedScans, kScanStoppedByInput);
    default:
      return Finish(cfg, completedScans, kScanStoppedByRequest);
  }
}

}  // namespace

uint16_t AcquireScans(Configuration& cfg, uint32_t* buffer, std::atomic<uint32_t>* progress) {
  const uint32_t points = cfg.pointsPerScan;
  // The set-up keeps these in range; a set-up that is not is refused before
  // any entry past the table or the buffer could be touched.
  if (buffer == nullptr || points < 1 || points > kMaxPointsPerScan || cfg.scansPerRun < 1 || !(cfg.scanRate > 0.0))
    return Finish(cfg, 0, kScanTimedOut);
  const uint32_t averaging = std::max<uint32_t>(cfg.averaging, 1);
  // The period in milliseconds as the set-up states it, the grid in
  // microseconds: a period that is no whole number of milliseconds (10.343
  // ms) keeps its fraction, and every scan starts at the first status read
  // on or after its exact grid time.
  const double scanPeriod = (1.0 / cfg.scanRate) * 1000.0;
  const double scanPeriodMicros = scanPeriod * 1000.0;
  const bool delayed = points > 1;

  SelectEntry(cfg, 1);
  // The first conversion of a run is dropped. With one conversion a point it
  // completes a point by count and selects the second entry; the start-over
  // selects the first again and lets it settle, so that data point 1 is
  // always converted on its own input after its delay.
  uint32_t code = 0;
  if (Conversion c = Convert(cfg, code); c != Conversion::kRead) return Ended(cfg, 0, c);
  if (averaging == 1) {
    SelectEntry(cfg, 2);
    SelectEntry(cfg, 1);
    if (delayed && !WaitInterChannelDelay(cfg.interChannelDelay))
      return Finish(cfg, 0, kScanStoppedByRequest);
  }

  uint32_t completedScans = 0;
  uint32_t bufferIndex = 0;
  double t = static_cast<double>(TickMicros());
  for (;;) {
    const double scanDeadline = t + scanPeriodMicros;
    for (uint32_t pointIndex = 1; pointIndex <= points;) {
      // 64 bits: no count of 20-bit codes can overflow the sum.
      uint64_t pointSum = 0;
      for (uint32_t conversionCount = 1; conversionCount <= averaging; ++conversionCount) {
        if (Conversion c = Convert(cfg, code); c != Conversion::kRead)
          return Ended(cfg, completedScans, c);
        // The next point's input (after the last point, the wrap-around
        // entry) is selected at the last conversion of a point.
        if (conversionCount == averaging) SelectEntry(cfg, ++pointIndex);
        pointSum += code;
      }
      const bool stopped = delayed && !WaitInterChannelDelay(cfg.interChannelDelay);
      buffer[bufferIndex++] = static_cast<uint32_t>(pointSum / averaging);
      if (stopped) {
        // The delay after the last point only lets the next scan's first
        // input settle: a scan whose points are all converted is kept.
        return Finish(cfg, completedScans + (pointIndex > points ? 1 : 0), kScanStoppedByRequest);
      }
    }
    ++completedScans;
    if (progress != nullptr) progress->store(completedScans, std::memory_order_relaxed);
    if (completedScans == cfg.scansPerRun) return Finish(cfg, completedScans, kScanComplete);
    if (!WaitScanDeadline(scanDeadline)) return Finish(cfg, completedScans, kScanStoppedByRequest);
    t = scanDeadline;
  }
}
