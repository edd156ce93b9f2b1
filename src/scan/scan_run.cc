// The elapsed time is the difference of two 32-bit tick readings modulo
// 2^32, so it comes out right when the counter wraps during the run.
#include "scan/scan_run.h"

#include "board/clock.h"
#include "board/converter.h"
#include "board/model786.h"
#include "board/sampling_run.h"
#include "board/scan_acquisition.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/long_wait.h"
#include "scan/scan_export.h"
#include "scan/scan_listing.h"
#include "screens/settling_notice.h"

namespace {

bool AskToStart(double runDuration) {
  ClearScreen();
  Print("\nSampling will take %8.2lf seconds", runDuration);
  Print("\npress a key to start scanning, ESC to exit");
  return !IsLeaveKey(ReadKey());
}

// False when the run found no board and the flow goes back to the menu.
bool ReportRun(const Configuration& cfg, ScanResult result, uint32_t elapsedMs) {
  if (result == ScanResult::kTimedOut) {
    Print("\nUnable to find Model 786\n");
    Print("press any key to continue");
    ReadKey();
    return false;
  }
  // Ctrl+C or a lost terminal stops a run as the digital input does.
  if (result == ScanResult::kStoppedByInput || result == ScanResult::kStoppedByRequest)
    Print("Sampling stopped. ");
  Print("%lu of %lu scans completed\n", static_cast<unsigned long>(cfg.CompletedScans()),
        static_cast<unsigned long>(cfg.scansPerRun));
  if (result == ScanResult::kComplete) Print("\nSampling complete.\n");
  Print("Elapsed time:   %8.2lf", elapsedMs * 0.001);
  return true;
}

// Y saves, N does not; any other key asks again. False when the input is gone.
bool OfferSave(Configuration& cfg, const ScanBuffer& buffer) {
  for (;;) {
    MoveCursor(1, 8);
    Print("Do you want to save the data as a text file (Y/N)?     ");
    MoveCursor(52, 8);
    const int key = ReadKey();
    if (key == kKeyInputLost) return false;
    if (IsYesKey(key)) SaveScanData(cfg, buffer);
    if (IsYesKey(key) || IsNoKey(key)) return true;
  }
}

RunOutcome AskRetry() {
  MoveCursor(1, 25);
  Print("R to retry, ESC for menu%30s", "");
  MoveCursor(26, 25);
  for (;;) {
    const int key = ReadKey();
    if (key == 'R' || key == 'r') return RunOutcome::kRetry;
    if (IsLeaveKey(key)) return RunOutcome::kMenu;
  }
}

}  // namespace

RunOutcome RunScanStage(Configuration& cfg, ScanBuffer& buffer, double runDuration) {
  PrepareSamplingRun(cfg, WaitSettlingTime);
  if (!AskToStart(runDuration)) return RunOutcome::kMenu;

  MoveCursor(1, 3);
  Print("Activating digital input will cut scan short\n");
  MoveCursor(1, 4);
  const auto before = static_cast<uint32_t>(TickCount());
  const ScanResult result = DuringLongWait([&] { return AcquireScans(cfg, buffer.Data()); });
  const auto after = static_cast<uint32_t>(TickCount());
  if (!ReportRun(cfg, result, ElapsedTicks(before, after))) return RunOutcome::kMenu;

  if (!OfferSave(cfg, buffer)) return RunOutcome::kMenu;
  ShowScanResults(cfg, buffer);
  return AskRetry();
}
