// Test support for the polled mode's screen and key tests: the in-memory
// console, a board answering through the port double, and a fake clock.
#pragma once

#include <cstdint>
#include <functional>

#include "board/converter.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"
#include "console/memory_screen.h"
#include "polled/noise_statistics.h"
#include "settings/configuration.h"

// A board at 560 that is always ready (status 16: digital input off) and
// gives code(i) as the i-th result (i from 1). statusByte may be changed to
// make it busy (255) or to switch the digital input on (0).
struct PolledTestBoard {
  ScopedMemoryConsole console;
  PortDouble ports;
  FakeClock clock{1000};  // 1 ms a read: a 500 ms time-out is 500 reads
  Configuration cfg;
  NoiseStatistics stats;
  uint8_t statusByte = 16;
  int resultsTaken = 0;  // low-byte reads: one per conversion read
  std::function<uint32_t(int)> code = [](int) { return 524288u; };

  PolledTestBoard() {
    ports.SetReader([this](uint32_t port) -> uint8_t {
      const uint32_t value = code(resultsTaken + 1);
      switch (port) {
        case 560 + kStatusPort: return statusByte;
        case 560 + kHighPort: return (value >> 16) & 0x0F;
        case 560 + kHoldPort: return (value >> 8) & 0xFF;
        case 560 + kControlPort: ++resultsTaken; return value & 0xFF;
        default: return 255;
      }
    });
  }

  MemoryScreen& screen() { return console.screen(); }

  // The control-port writes, in order.
  std::vector<uint32_t> ControlWrites() const {
    std::vector<uint32_t> values;
    for (const PortAccess& w : ports.Writes())
      if (w.port == 560 + kControlPort) values.push_back(w.value);
    return values;
  }
};
