// What the shell's screens call on the board and the modes; the program
// uses the real ones, screen tests put in fakes that record their calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board/converter.h"
#include "measure/noise_statistics.h"
#include "polled/polled_mode.h"
#include "scan/scan_buffer.h"
#include "scan/scanning_mode.h"
#include "settings/configuration.h"
#include "shell/board_claim.h"

struct ShellServices {
  // The board's lock, taken before the board is looked for: false, with
  // why, when another program holds the board.
  std::function<bool(uint32_t base, std::string& why)> claimBoard = ClaimBoard;
  std::function<void()> letGoOfBoard = LetGoOfBoard;
  std::function<Detection(uint32_t base)> findBoard = FindBoard;
  std::function<Calibration(Configuration& cfg)> calibrate = Calibrate;
  std::function<void(Configuration& cfg, NoiseStatistics& stats)> runPolledMode = RunPolledMode;
  std::function<void(Configuration& cfg, ScanBuffer& buffer)> runScanningMode = RunScanningMode;
};

// What the main routine holds for the whole run.
struct ShellState {
  Configuration cfg;
  NoiseStatistics stats;
  bool boardCalibrated = false;
  ScanBuffer buffer;
};
