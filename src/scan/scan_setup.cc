// Four steps in a fixed order with no way back; every step redraws itself
// after a new value and leaves on Y, so a typed value is seen before it is
// accepted.
#include "scan/scan_setup.h"

#include "board/clock_class.h"
#include "console/console.h"
#include "console/keys.h"
#include "measure/scan_limits.h"
#include "screens/averaging_dialog.h"
#include "settings/line_parse.h"
#include "settings/settings_range.h"

namespace {

enum class Answer { kYes, kChanged, kLeave };

Answer AskPoints(Configuration& cfg) {
  ClearScreen();
  Print("data points/scan= %u (Y/N)? ", cfg.pointsPerScan);
  const int key = ReadKey();
  if (IsLeaveKey(key)) return Answer::kLeave;
  if (IsYesKey(key)) return Answer::kYes;
  if (IsNoKey(key)) {
    Print("\n\nEnter number of data points per scan ");
    ReadLine();
    ParseUnsigned(InputBuffer, cfg.pointsPerScan);
    cfg.pointsPerScan = LimitPointsPerScan(cfg.pointsPerScan);
  }
  return Answer::kChanged;
}

Answer AskAveraging(Configuration& cfg) {
  ClearScreen();
  Print("average %u samples/data point (Y/N)? ", cfg.averaging);
  const int key = ReadKey();
  if (IsLeaveKey(key)) return Answer::kLeave;
  if (IsYesKey(key)) return Answer::kYes;
  if (IsNoKey(key)) cfg.averaging = AdjustAveraging(cfg.averaging);
  return Answer::kChanged;
}

Answer AskDelay(Configuration& cfg) {
  BlankScreen();
  MoveCursor(1, 10);
  Print("minimum settling time = %s", ClockClassInfoFor(cfg.calibrationTime).settlingText);
  MoveCursor(1, 2);
  Print("interchannel delay =  %u  milliseconds (Y/N)? ", cfg.interChannelDelay);
  const int key = ReadKey();
  if (IsLeaveKey(key)) return Answer::kLeave;
  if (IsYesKey(key)) return Answer::kYes;
  if (IsNoKey(key)) {
    // Any delay is taken; the settling time above is for information only.
    Print("\n\nEnter Interchannel delay count ");
    ReadLine();
    ParseUnsigned(InputBuffer, cfg.interChannelDelay);
  }
  return Answer::kChanged;
}

Answer AskRate(Configuration& cfg, double& maxScanRate) {
  ClearScreen();
  maxScanRate = MaxScanRate(cfg);
  // A rate within 0.005 of the maximum is announced as the maximum.
  if (cfg.scanRate + 0.005 > maxScanRate) {
    Print("%8.2lf Max Rate (Y/N)? ", maxScanRate);
  } else {
    Print("%8.2lf scan rate (Y/N)? ", cfg.scanRate);
  }
  const int key = ReadKey();
  if (IsLeaveKey(key)) return Answer::kLeave;
  if (IsYesKey(key)) {
    if (cfg.scanRate > maxScanRate) cfg.scanRate = maxScanRate;
    return Answer::kYes;
  }
  if (IsNoKey(key)) {
    Print("\n\nMax Rate %8.2lf", maxScanRate);
    Print("\n\nEnter scan rate ");
    ReadLine();
    ParseDouble(InputBuffer, cfg.scanRate);
    cfg.scanRate = LimitEnteredRate(cfg.scanRate, maxScanRate);
  }
  return Answer::kChanged;
}

// Repeats one step until it is accepted (true) or left (false).
template <typename Step>
bool RunStep(Step step) {
  for (;;) {
    const Answer answer = step();
    if (answer == Answer::kYes) return true;
    if (answer == Answer::kLeave) return false;
  }
}

}  // namespace

bool ScanSetup(Configuration& cfg, double& maxScanRate) {
  BringSettingsIntoRange(cfg);
  if (!RunStep([&] { return AskPoints(cfg); })) return false;
  if (!RunStep([&] { return AskAveraging(cfg); })) return false;
  if (cfg.pointsPerScan == 1) {
    cfg.interChannelDelay = 0;
  } else if (!RunStep([&] { return AskDelay(cfg); })) {
    return false;
  }
  return RunStep([&] { return AskRate(cfg, maxScanRate); });
}
