// A sampling run keeps to absolute scan deadlines from the run start, on the
// microsecond clock, so conversion time never stretches the period and a
// late scan is caught up without skipping. Inside the run there is only port
// traffic, sums, the store's two calls and the waits: nothing is allocated,
// printed or read from the keyboard.
#include "board/scan_acquisition.h"

#include <algorithm>

#include "board/clock.h"
#include "board/converter.h"
#include "board/model786.h"

namespace {

void SelectEntry(const Configuration& cfg, uint32_t entry) { SelectInput(cfg, cfg.PointCode(entry)); }

// How late the run's scans were so far.
struct Lateness {
  uint64_t late = 0;
  double mostMicros = 0;
};

ScanRunEnd Finish(Configuration& cfg, uint64_t completedScans, ScanResult result, const Lateness& lateness = {}) {
  ReleaseHold(cfg.adcAddress);
  return {result, completedScans, lateness.late, lateness.mostMicros};
}

enum class Conversion { kRead, kTimedOut, kInputActive, kStopRequested };

// One conversion: the ready wait, then the latched code, low byte last. When
// the digital input is active or a stop was requested, the hold is left at 1
// for Finish to release.
Conversion Convert(Configuration& cfg, const RunStop& stop, uint32_t& code) {
  const uint32_t base = cfg.adcAddress;
  if (WaitReady(cfg, base + kStatusPort) != ReadyWait::kReady) return Conversion::kTimedOut;
  const uint32_t latched = HoldAndReadCode(base);
  if (cfg.digitalInput == 1) return Conversion::kInputActive;
  if (stop.Requested()) return Conversion::kStopRequested;
  ReleaseHold(base);
  code = latched;
  return Conversion::kRead;
}

ScanRunEnd Ended(Configuration& cfg, uint64_t completedScans, Conversion conversion, const Lateness& lateness) {
  switch (conversion) {
    case Conversion::kTimedOut:
      return Finish(cfg, completedScans, ScanResult::kTimedOut, lateness);
    case Conversion::kInputActive:
      return Finish(cfg, completedScans, ScanResult::kStoppedByInput, lateness);
    default:
      return Finish(cfg, completedScans, ScanResult::kStoppedByRequest, lateness);
  }
}

// The scanning mode's buffer as a store: scan after scan, never full (the
// caller made it for scansPerRun scans).
class BufferStore : public ScanStore {
 public:
  BufferStore(uint32_t* buffer, uint32_t points, std::atomic<uint32_t>* progress)
      : next_(buffer), points_(points), progress_(progress) {}
  uint32_t* NextScan() override { return next_; }
  void Publish(uint64_t) override {
    next_ += points_;
    ++published_;
    if (progress_ != nullptr) progress_->store(published_, std::memory_order_relaxed);
  }

 private:
  uint32_t* next_;
  uint32_t points_;
  std::atomic<uint32_t>* progress_;
  uint32_t published_ = 0;
};

}  // namespace

double LateScanMicros(double periodMicros) { return std::clamp(periodMicros / 10.0, 1e4, 1e6); }

double GridTimeMicros(double t0, uint64_t k, double periodMicros) {
  return t0 + static_cast<double>(k) * periodMicros;
}

ScanRunEnd RunScans(Configuration& cfg, ScanStore& store, const ScanGrid& grid) {
  const uint32_t points = cfg.pointsPerScan;
  // The set-up keeps these in range; a set-up that is not is refused before
  // any entry past the table could be touched.
  if (points < 1 || points > kMaxPointsPerScan || !(cfg.scanRate > 0.0))
    return Finish(cfg, 0, ScanResult::kTimedOut);
  const uint32_t averaging = std::max<uint32_t>(cfg.averaging, 1);
  // The period in milliseconds as the set-up states it, the grid in
  // microseconds: a period that is no whole number of milliseconds (10.343
  // ms) keeps its fraction, and every scan starts at the first status read
  // on or after its exact grid time.
  const double scanPeriod = (1.0 / cfg.scanRate) * 1000.0;
  const double scanPeriodMicros = scanPeriod * 1000.0;
  const bool delayed = points > 1;
  const RunStop stop{grid.stop};
  RunWaits waits(grid.wait, stop);

  SelectEntry(cfg, 1);
  // The first conversion of a run is dropped. With one conversion a point it
  // completes a point by count and selects the second entry; the start-over
  // selects the first again and lets it settle, so that data point 1 is
  // always converted on its own input after its delay.
  uint32_t code = 0;
  if (Conversion c = Convert(cfg, stop, code); c != Conversion::kRead) return Ended(cfg, 0, c, {});
  if (averaging == 1) {
    SelectEntry(cfg, 2);
    SelectEntry(cfg, 1);
    if (delayed && !waits.Delay(cfg.interChannelDelay)) return Finish(cfg, 0, ScanResult::kStoppedByRequest);
  }

  uint64_t completedScans = 0;
  // Scan 1 starts with the clock reading that is its grid time; each later
  // one with the reading that ended its grid wait.
  const uint64_t start = TickMicros();
  const double t0 = static_cast<double>(start);
  uint64_t scanStart = start;
  Lateness lateness;
  const double lateAfter = LateScanMicros(scanPeriodMicros);
  for (;;) {
    const double scanDeadline = GridTimeMicros(t0, completedScans + 1, scanPeriodMicros);
    const double late = static_cast<double>(scanStart) - GridTimeMicros(t0, completedScans, scanPeriodMicros);
    if (late > lateAfter) {
      ++lateness.late;
      lateness.mostMicros = std::max(lateness.mostMicros, late);
      if (grid.endAtLateScan) return Finish(cfg, completedScans, ScanResult::kLate, lateness);
    }
    uint32_t* scan = store.NextScan();
    if (scan == nullptr) return Finish(cfg, completedScans, ScanResult::kStoreFull, lateness);
    for (uint32_t pointIndex = 1; pointIndex <= points;) {
      // 64 bits: no count of 20-bit codes can overflow the sum.
      uint64_t pointSum = 0;
      for (uint32_t conversionCount = 1; conversionCount <= averaging; ++conversionCount) {
        if (Conversion c = Convert(cfg, stop, code); c != Conversion::kRead)
          return Ended(cfg, completedScans, c, lateness);
        // The next point's input (after the last point, the wrap-around
        // entry) is selected at the last conversion of a point.
        if (conversionCount == averaging) SelectEntry(cfg, ++pointIndex);
        pointSum += code;
      }
      const bool stopped = delayed && !waits.Delay(cfg.interChannelDelay);
      scan[pointIndex - 2] = static_cast<uint32_t>(pointSum / averaging);
      if (stopped) {
        // The delay after the last point only lets the next scan's first
        // input settle: a scan whose points are all converted is kept.
        if (pointIndex <= points) return Finish(cfg, completedScans, ScanResult::kStoppedByRequest, lateness);
        store.Publish(scanStart - start);
        return Finish(cfg, completedScans + 1, ScanResult::kStoppedByRequest, lateness);
      }
    }
    ++completedScans;
    store.Publish(scanStart - start);
    if (completedScans == grid.scans) return Finish(cfg, completedScans, ScanResult::kComplete, lateness);
    if (!waits.UntilGridTime(scanDeadline, scanStart))
      return Finish(cfg, completedScans, ScanResult::kStoppedByRequest, lateness);
  }
}

ScanResult AcquireScans(Configuration& cfg, uint32_t* buffer, std::atomic<uint32_t>* progress) {
  ScanRunEnd end{ScanResult::kTimedOut, 0, 0, 0};
  if (buffer == nullptr || cfg.scansPerRun < 1) {
    ReleaseHold(cfg.adcAddress);
  } else {
    BufferStore store(buffer, cfg.pointsPerScan, progress);
    end = RunScans(cfg, store, ScanGrid{cfg.scansPerRun, WaitPolicy::kSpin, nullptr});
  }
  cfg.CompletedScans() = static_cast<uint32_t>(end.completed);
  return end.result;
}
