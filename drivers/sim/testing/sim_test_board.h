// A simulated board driven port by port on a clock the test moves by hand.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/sim_board.h"

struct TestBoard {
  SimBoard board;
  uint64_t now = 0;  // microseconds since DLL_Init
  uint32_t base = kDefaultAddress;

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
  uint8_t Status() { return Read(3); }
  bool Busy() { return Status() >= 128; }
  // Polls the status every stepUs until it is ready: the time that took, or
  // nothing when it stayed busy for limitUs.
  std::optional<uint64_t> WaitReady(uint64_t limitUs, uint64_t stepUs = 1) {
    for (uint64_t waited = 0; waited <= limitUs; waited += stepUs, now += stepUs)
      if (!Busy()) return waited;
    return std::nullopt;
  }
  // One result read as the program reads it: hold, high, middle, low, release.
  uint32_t ReadResult() {
    Write(1, 1);
    uint32_t high = Read(2) & 15, middle = Read(1), low = Read(0);
    Write(1, 0);
    return high << 16 | middle << 8 | low;
  }
  // Waits for the next result and reads it.
  std::optional<uint32_t> NextResult(uint64_t limitUs = 10000000, uint64_t stepUs = 5) {
    if (!WaitReady(limitUs, stepUs)) return std::nullopt;
    return ReadResult();
  }
  // The calibration command group for a phase: bit 4 set for the first.
  void CalibrationCommands(uint32_t polarity, bool first) {
    uint32_t low = polarity + (first ? 48 : 32);
    Write(1, 1);
    Write(0, low);
    Write(0, low + 64);
    Write(0, low);
    Write(1, 0);
  }
};
