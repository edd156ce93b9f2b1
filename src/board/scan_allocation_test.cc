// A sampling run allocates nothing: every operator new in this program is
// counted while a run is under way.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "board/scan_acquisition.h"
#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// The replacements pair malloc with free; GCC cannot see that through the
// replaced operators and warns wherever it inlines a delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(ScanAllocation, RunAllocatesNothing) {
  PortDouble port;
  port.SetLogging(false);
  FakeClock clock(10);
  BoardModel board(port, 560, &clock);
  board.Reserve(1000);
  Configuration cfg;
  cfg.pointsPerScan = 3;
  cfg.averaging = 2;
  cfg.scansPerRun = 20;
  cfg.scanRate = 200.0;
  cfg.interChannelDelay = 1;
  for (uint32_t i = 1; i <= 4; ++i) cfg.controlCodes[i] = i % 4;
  cfg.controlCodes[4] = cfg.controlCodes[1];
  std::vector<uint32_t> buffer(60, 0);

  counting = true;
  const ScanResult result = AcquireScans(cfg, buffer.data());
  counting = false;
  EXPECT_EQ(result, ScanResult::kComplete);
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(board.TakenResults().size(), 121u);  // the model saw the whole run
}

}  // namespace
