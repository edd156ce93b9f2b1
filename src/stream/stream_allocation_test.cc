// A streamed run allocates nothing on its sampling thread, while the writer
// thread beside it formats and writes every scan: each operator new is
// counted on the run's thread only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "board/testing/quiet_board.h"
#include "stream/scan_stream.h"
#include "stream/stream_writer.h"
#include "support/allocation_count.h"

namespace {

struct NumberFormat : StreamFormat {
  void Begin(std::string& out) override { out += "scan\n"; }
  void Scan(uint64_t number, int64_t, const uint32_t* codes, std::string& out) override {
    out += std::to_string(number) + " " + std::to_string(codes[0]) + "\n";
  }
  void End(uint64_t, const std::string& how, std::string& out) override { out += how + "\n"; }
};

TEST(StreamAllocation, TheSamplingThreadAllocatesNothing) {
  QuietBoard board(2000);
  Configuration cfg = ThreePointsAveragedTwice(50.0, 2);

  // The fake clock sleeps at once: the run may outpace its writer, so the
  // queue holds the whole run.
  ScanQueue queue(256, cfg.pointsPerScan);
  NumberFormat format;
  StreamOutput out;
  int error = 0;
  ASSERT_EQ(OpenStreamOutput("/dev/null", false, out, error), OpenResult::kOpened);
  StreamWriter writer(queue, format, out);

  StartCountingAllocations(CountedThreads::kThisThread);
  const ScanRunEnd end = RunScanStream(cfg, queue, 200);
  const long allocations = StopCountingAllocations();
  const WriterReport report = writer.Finish(end.completed, "complete");
  EXPECT_EQ(end.result, ScanResult::kComplete);
  EXPECT_EQ(end.completed, 200u);
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(report.written, 200u);
  EXPECT_EQ(board.model.TakenResults().size(), 1 + 200 * 6u);
  EXPECT_GT(board.clock.Sleeps(), 0u);
  CloseStreamOutput(out);
}

}  // namespace
