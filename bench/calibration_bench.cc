// One child per clock, so that each calibration meets a freshly started
// board.
#include "bench/calibration_bench.h"

#include <cstdio>
#include <string>

#include "bench/bench_child.h"
#include "board/clock_class.h"

namespace {

// Times the board search and shows which clock class calibration arrives at, for three simulated
// clocks. BenchCalibration writes each clock into a new folder's configuration, and the child's
// StartBoard does the measuring.
bool RunCalibration(ChildReport& report) {
  Configuration cfg;
  return StartBoard(cfg, report);
}

}  // namespace

void BenchCalibration() {
  printf("Calibration, default calibration_ms per clock (FindBoard time, calibrationTime, class)\n");
  for (const char* clockName : {"3.58MHz", "895kHz", "224kHz"}) {
    const std::string dir = MakeWorkDir(std::string("clock = ") + clockName + "\n");
    ChildReport r;
    // The order matters: r.ok means something only after InChild has filled r.
    if (dir.empty() || !InChild(dir, RunCalibration, r) || !r.ok) {
      printf("  %-8s failed: %s\n", clockName, r.error);
    } else {
      const ClockClassInfo& info = ClockClassInfoFor(r.calibrationTime);
      printf(
          "  %-8s FindBoard %.3f ms, calibrationTime %u ms -> the class of %.0f conversions/s, settling %u ms\n",
          clockName, r.findBoardMs, r.calibrationTime, 1.0 / info.conversionSeconds, info.settlingMs);
    }
    // Runs after a failed child too, so no folder is left behind.
    if (!dir.empty()) RemoveWorkDir(dir);
  }
}
