// The board of the tests that hold a run to allocating nothing: the model
// at 560 on a fake clock of 10 us a read, with no port access logged and
// room for what it records made beforehand, so that the test's own double
// allocates nothing during the run.
#pragma once

#include <cstddef>

#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"
#include "settings/configuration.h"

struct QuietBoard {
  PortDouble port;
  FakeClock clock{10};
  BoardModel model{port, 560, &clock};

  // Room for this many control writes and results.
  explicit QuietBoard(size_t accesses) {
    port.SetLogging(false);
    model.Reserve(accesses);
  }
};

// The run those tests take: three points of codes 1, 2, 3 (and the copy of
// the first after them), each averaged twice, at RATE scans a second with
// DELAY ms between the points.
inline Configuration ThreePointsAveragedTwice(double rate, uint32_t delay) {
  Configuration cfg;
  cfg.pointsPerScan = 3;
  cfg.averaging = 2;
  cfg.scanRate = rate;
  cfg.interChannelDelay = delay;
  for (uint32_t i = 1; i <= 4; ++i) cfg.controlCodes[i] = i % 4;
  cfg.controlCodes[4] = cfg.controlCodes[1];
  return cfg;
}
