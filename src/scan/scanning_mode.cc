// The flow holds the whole mode together: the set-up, the scans per run and
// the block, the summary, then the control codes and the run, which may come
// back to the same summary and block for another run.
#include "scan/scanning_mode.h"

#include "console/console.h"
#include "console/keys.h"
#include "measure/scan_limits.h"
#include "scan/control_codes.h"
#include "scan/scan_run.h"
#include "scan/scan_setup.h"
#include "settings/line_parse.h"
#include "settings/settings_range.h"

namespace {

enum class Step { kGoOn, kAgain, kSetUpAgain, kLeave };

// One showing of the scans-per-run prompt; kGoOn once the block is held.
Step AskScansAndAllocate(Configuration& cfg, ScanBuffer& buffer) {
  ClearScreen();
  Print("%lu scans per sampling run (Y/N)? ", static_cast<unsigned long>(cfg.scansPerRun));
  const int key = ReadKey();
  if (IsLeaveKey(key)) return Step::kLeave;
  if (IsNoKey(key)) {
    Print("\n\nEnter scans per sampling run ");
    ReadLine();
    ParseUnsignedLong(InputBuffer, cfg.scansPerRun);
    cfg.scansPerRun = LimitScansPerRun(cfg.scansPerRun);
    return Step::kAgain;
  }
  if (!IsYesKey(key)) return Step::kAgain;

  // A stored value may have come from the settings file unchecked.
  BringSettingsIntoRange(cfg);
  if (!buffer.Allocate(cfg.pointsPerScan, cfg.scansPerRun)) {
    Print("\n\nunable to allocate %llu bytes. Reduce number of scans\n",
          static_cast<unsigned long long>(ScanBufferBytes(cfg.pointsPerScan, cfg.scansPerRun)));
    Print("any key to continue");
    ReadKey();
    return Step::kAgain;
  }
  return Step::kGoOn;
}

Step ShowSummary(const Configuration& cfg, double runDuration) {
  ClearScreen();
  Print("\nData points per scan = %u\n", cfg.pointsPerScan);
  Print("Average %u samples per data point\n", cfg.averaging);
  Print("Inter-channel delay = %u  milliseconds\n", cfg.interChannelDelay);
  Print("Scans per sample run = %lu\n", static_cast<unsigned long>(cfg.scansPerRun));
  Print("Size of array = %lu bytes\n",
        static_cast<unsigned long>(ScanBufferBytes(cfg.pointsPerScan, cfg.scansPerRun)));
  Print("Scanning rate = %8.2lf hz\n", cfg.scanRate);
  Print("Sample run duration %8.2lf seconds\n", runDuration);
  Print("\n\nIs everything correct (Y/N)? ");
  const int key = ReadKey();
  if (IsLeaveKey(key)) return Step::kLeave;
  if (IsNoKey(key)) return Step::kSetUpAgain;
  return IsYesKey(key) ? Step::kGoOn : Step::kAgain;  // other keys: drawn again
}

}  // namespace

void RunScanningMode(Configuration& cfg, ScanBuffer& buffer) {
  for (;;) {
    // From the data points on; a block of an earlier pass goes first.
    buffer.Release();
    double maxScanRate = 0.0;
    if (!ScanSetup(cfg, maxScanRate)) return;

    Step step;
    while ((step = AskScansAndAllocate(cfg, buffer)) == Step::kAgain) {
    }
    if (step == Step::kLeave) return;
    const double runDuration = RunDuration(cfg, maxScanRate);

    // The summary, and the target of "R to retry" with the same block.
    for (;;) {
      const Step summary = ShowSummary(cfg, runDuration);
      if (summary == Step::kLeave) return;
      if (summary == Step::kSetUpAgain) break;
      if (summary == Step::kAgain) continue;
      if (!ReviewControlCodes(cfg)) return;
      if (RunScanStage(cfg, buffer, runDuration) == RunOutcome::kMenu) return;
    }
  }
}
