// The start of every sampling run: the wrap-around entry, then the first
// input selected, then its settling wait, in that order and with nothing
// else on the ports.
#include "board/sampling_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"

namespace {

Configuration ThreePoints() {
  Configuration cfg;
  cfg.pointsPerScan = 3;
  cfg.controlCodes = {};
  cfg.controlCodes[1] = 5;
  cfg.controlCodes[2] = 6;
  cfg.controlCodes[3] = 7;
  cfg.controlCodes[4] = 30;  // a stale wrap-around entry
  return cfg;
}

// What the ports had seen when the settling wait began.
std::vector<PortAccess> seenAtSettling;
const PortDouble* ports = nullptr;
void RecordingSettle(const Configuration&) { seenAtSettling = ports->Log(); }

TEST(PrepareSamplingRun, SetsTheWrapAroundSelectsTheFirstInputThenSettles) {
  PortDouble port;
  ports = &port;
  seenAtSettling.clear();
  Configuration cfg = ThreePoints();
  PrepareSamplingRun(cfg, RecordingSettle);
  EXPECT_EQ(cfg.controlCodes[4], 5u);
  const std::vector<PortAccess> selected = {{PortAccess::kWrite, 560, 128 + 5}};
  EXPECT_EQ(seenAtSettling, selected);
  EXPECT_EQ(port.Log(), selected);
  ports = nullptr;
}

TEST(PrepareSamplingRun, WaitsTheSettlingTimeOfTheClassByDefault) {
  PortDouble port;
  FakeClock clock(7);
  Configuration cfg = ThreePoints();
  cfg.polarity = kUnipolarRange;
  cfg.calibrationTime = 1501;  // 895 KHz class: 568 ms
  const uint64_t start = clock.NowMicros();
  PrepareSamplingRun(cfg);
  const uint64_t waited = clock.NowMicros() - start;
  EXPECT_GT(waited, 568000u);
  EXPECT_LE(waited, 568000u + 3 * 7);
  EXPECT_EQ(port.Log(), (std::vector<PortAccess>{{PortAccess::kWrite, 560, 5}}));
}

}  // namespace
