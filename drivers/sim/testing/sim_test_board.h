// A simulated board driven port by port on a clock the test moves by hand.
#pragma once

#include <cstdint>
#include <optional>

#include "board/model786.h"
#include "sim/sim_board.h"

struct TestBoard {
  SimBoard board;
  uint64_t now = 0;  // microseconds since DLL_Init
  uint32_t base = kDefaultAdcAddress;

  explicit TestBoard(const SimConfig& config = SimConfig{}) {
    ResetBoard(board, config);
    base = config.address;
  }
  void Write(uint32_t offset, uint32_t value) { BoardWrite(board, now, base + offset, value); }
  uint8_t Read(uint32_t offset) {
    uint8_t value = 0;
    BoardRead(board, now, base + offset, value);
    return value;
  }
  uint8_t Status() { return Read(kStatusPort); }
  bool Busy() { return Status() >= kStatusBusy; }
  // Polls the status every stepUs until it is ready: the time that took, or
  // nothing when it stayed busy for limitUs.
  std::optional<uint64_t> WaitReady(uint64_t limitUs, uint64_t stepUs = 1) {
    for (uint64_t waited = 0; waited <= limitUs; waited += stepUs, now += stepUs)
      if (!Busy()) return waited;
    return std::nullopt;
  }
  // One result read as the program reads it: hold, high, middle, low, release.
  uint32_t ReadResult() {
    Write(kHoldPort, 1);
    uint32_t high = Read(kHighPort) & 15, middle = Read(kHoldPort), low = Read(kControlPort);
    Write(kHoldPort, 0);
    return high << 16 | middle << 8 | low;
  }
  // Waits for the next result and reads it.
  std::optional<uint32_t> NextResult(uint64_t limitUs = 10000000, uint64_t stepUs = 5) {
    if (!WaitReady(limitUs, stepUs)) return std::nullopt;
    return ReadResult();
  }
  // The calibration command group for a phase: bit 4 set for the first.
  void CalibrationCommands(uint32_t polarity, bool first) {
    uint32_t low = polarity + kCalibrationCommand + (first ? kFirstCalibrationPhase : 0);
    Write(kHoldPort, 1);
    Write(kControlPort, low);
    Write(kControlPort, low + kCalibrationPulse);
    Write(kControlPort, low);
    Write(kHoldPort, 0);
  }
};
