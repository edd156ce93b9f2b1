// Test support for the polled mode's screen and key tests: the in-memory
// console, the board model on the port double, and a fake clock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "board/converter.h"
#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"
#include "console/testing/memory_screen.h"
#include "measure/noise_statistics.h"
#include "settings/configuration.h"

// A board at 560 that is ready as soon as a hold is released, with the
// digital input off, and gives code(i) as the i-th result taken (i from 1).
// model.StopAfter(0) makes it busy from then on, model.SetDigitalInputAfter(0)
// switches the digital input on.
struct PolledTestBoard {
  ScopedMemoryConsole console;
  PortDouble ports;
  BoardModel model{ports, 560};
  FakeClock clock{1000};  // 1 ms a read: a 500 ms time-out is 500 reads
  Configuration cfg;
  NoiseStatistics stats;
  std::function<uint32_t(int)> code = [](int) { return 524288u; };

  PolledTestBoard() {
    model.SetCodeOfResult([this](uint64_t number) { return code(static_cast<int>(number)); });
  }

  MemoryScreen& screen() { return console.screen(); }
  // One per conversion read.
  int resultsTaken() const { return static_cast<int>(model.TakenResults().size()); }

  // The control-port writes, in order.
  std::vector<uint32_t> ControlWrites() const {
    return std::vector<uint32_t>(model.ControlWrites().begin(), model.ControlWrites().end());
  }
};
