// The instrument's sampling thread allocates nothing, from its start to its
// end: every operator new made on any thread but the test's own is
// counted, from before Start until the run has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "board/testing/quiet_board.h"
#include "instrument/streamed_run_source.h"
#include "support/allocation_count.h"

namespace {

TEST(StreamedRunAllocation, TheSamplingThreadAllocatesNothing) {
  QuietBoard board(4000);
  RunRequest request;
  request.cfg.pointsPerScan = 3;
  request.cfg.averaging = 2;
  request.cfg.scanRate = 50.0;
  request.cfg.interChannelDelay = 2;
  request.cfg.scansPerRun = 300;
  for (uint32_t i = 1; i <= 3; ++i) request.cfg.controlCodes[i] = i;

  StreamedRunSource runs;
  std::string reason;
  StartCountingAllocations(CountedThreads::kOtherThreads);
  ASSERT_TRUE(runs.Start(request, reason)) << reason;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!runs.Finished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const long allocations = StopCountingAllocations();
  ASSERT_TRUE(runs.Finished());
  EXPECT_EQ(runs.LastEnd().how, RunEnd::kComplete);
  EXPECT_EQ(runs.LastEnd().scans, 300u);
  EXPECT_EQ(allocations, 0);
}

}  // namespace
