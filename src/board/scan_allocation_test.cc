// A sampling run allocates nothing: every operator new in this program is
// counted while a run is under way.
#include <gtest/gtest.h>

#include <vector>

#include "board/scan_acquisition.h"
#include "board/testing/quiet_board.h"
#include "support/allocation_count.h"

namespace {

TEST(ScanAllocation, RunAllocatesNothing) {
  QuietBoard board(1000);
  Configuration cfg = ThreePointsAveragedTwice(200.0, 1);
  cfg.scansPerRun = 20;
  std::vector<uint32_t> buffer(60, 0);

  StartCountingAllocations(CountedThreads::kThisThread);
  const ScanResult result = AcquireScans(cfg, buffer.data());
  const long allocations = StopCountingAllocations();
  EXPECT_EQ(result, ScanResult::kComplete);
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(board.model.TakenResults().size(), 121u);  // the model saw the whole run
}

}  // namespace
