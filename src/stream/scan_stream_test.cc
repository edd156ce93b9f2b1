// A streamed run's waits: asleep by default, spinning throughout with spin
// (the settling wait too); and each scan in the queue with its own start.
#include "stream/scan_stream.h"

#include <gtest/gtest.h>

#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"

namespace {

class StreamedRunTest : public ::testing::Test {
 protected:
  PortDouble port;
  FakeClock clock{10};
  BoardModel board{port, 560, &clock};
  Configuration cfg;

  StreamedRunTest() {
    port.SetLogging(false);
    cfg.pointsPerScan = 2;
    cfg.averaging = 1;
    cfg.scanRate = 20.0;
    cfg.interChannelDelay = 5;
    for (uint32_t i = 1; i <= 3; ++i) cfg.controlCodes[i] = i % 2;
  }
};

TEST_F(StreamedRunTest, SpinKeepsEveryWaitSpinningAndTheDefaultSleeps) {
  for (const bool spin : {true, false}) {
    SCOPED_TRACE(spin ? "--spin" : "sleeping");
    const uint64_t sleepsBefore = clock.Sleeps();
    ScanQueue queue(16, cfg.pointsPerScan);
    PrepareStreamedRun(cfg, spin);
    const ScanRunEnd end = RunScanStream(cfg, queue, 10, StreamRunWaits{spin, false});
    EXPECT_EQ(end.result, ScanResult::kComplete);
    EXPECT_EQ(end.completed, 10u);
    if (spin) {
      EXPECT_EQ(clock.Sleeps(), sleepsBefore);
    } else {
      EXPECT_GT(clock.Sleeps(), sleepsBefore);
    }
  }
}

// The queue hands each scan's start to its reader beside its codes: on the
// grid for a run on time, from the run's start.
TEST_F(StreamedRunTest, EachScanInTheQueueCarriesItsOwnStart) {
  ScanQueue queue(16, cfg.pointsPerScan);
  PrepareStreamedRun(cfg);
  ASSERT_EQ(RunScanStream(cfg, queue, 8).completed, 8u);
  ASSERT_EQ(queue.Available(), 8u);
  for (size_t k = 0; k < 8; ++k) EXPECT_NEAR(static_cast<double>(queue.StartMicros(k)), k * 50000.0, 20.0) << k;
}

}  // namespace
