// The simulated board as a state machine over time: every port access brings
// it up to the given moment (microseconds since DLL_Init), then acts.
#pragma once

#include <cstdint>

#include "sim/sim_config.h"

struct SimBoard {
  SimConfig config;
  uint32_t rate = 3500;   // results per second
  double tauSeconds = 0;  // settling time constant

  uint8_t control = 0;
  bool held = false;
  // Results: the grid of conversion completions starts at gridStartUs (DLL_Init
  // or the end of a calibration phase); gridDone of them have completed.
  uint64_t gridStartUs = 0;
  uint64_t gridDone = 0;
  bool pending = false;  // a completed result waits to be latched
  uint32_t pendingCode = 0;
  uint32_t latchedCode = 0;
  bool latchedUntaken = false;  // the latched result's low byte is still unread
  // Calibration.
  bool pulseHigh = false;  // bit 6 raised with bit 5 since the hold
  bool pulseDone = false;  // ... and lowered again
  bool inPhase = false;
  int phase = 0;  // 1 or 2
  uint64_t phaseEndUs = 0;
  // Settling after a change of input: the reading starts from startVolts at
  // changeUs and approaches the new input's signal.
  uint8_t input = 0;
  uint64_t changeUs = 0;
  double startVolts = 0;
  // Digital input from a file: looked at no more often than every 50 ms.
  bool fileSeen = false;
  bool fileChecked = false;
  uint64_t fileCheckUs = 0;

  uint64_t conversions = 0;
  uint64_t taken = 0;
  uint64_t overruns = 0;
};

// The board as it is at DLL_Init (time 0): no result yet, hold 0, control 0.
void ResetBoard(SimBoard& board, const SimConfig& config);
// One port access at nowUs. A read gives false when the read_fails fault is
// set; ports outside the board read 255 and ignore writes.
bool BoardRead(SimBoard& board, uint64_t nowUs, uint32_t port, uint8_t& value);
void BoardWrite(SimBoard& board, uint64_t nowUs, uint32_t port, uint32_t value);
// Brings results and calibration up to nowUs (every access does this first).
void AdvanceBoard(SimBoard& board, uint64_t nowUs);
// The reading without noise at nowUs (the settling input included), in volts.
double NoiselessVolts(const SimBoard& board, uint64_t nowUs);
