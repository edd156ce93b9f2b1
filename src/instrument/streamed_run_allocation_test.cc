// The instrument's sampling thread allocates nothing, from its start to its
// end: every operator new made on any thread but the test's own is
// counted, from before Start until the run has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"
#include "instrument/streamed_run_source.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::thread::id testThread;
}  // namespace

// The replacements pair malloc with free; GCC cannot see that through the
// replaced operators and warns wherever it inlines a delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed) && std::this_thread::get_id() != testThread) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(StreamedRunAllocation, TheSamplingThreadAllocatesNothing) {
  PortDouble port;
  port.SetLogging(false);
  FakeClock clock(10);
  BoardModel board(port, 560, &clock);
  board.Reserve(4000);
  RunRequest request;
  request.cfg.pointsPerScan = 3;
  request.cfg.averaging = 2;
  request.cfg.scanRate = 50.0;
  request.cfg.interChannelDelay = 2;
  request.cfg.scansPerRun = 300;
  for (uint32_t i = 1; i <= 3; ++i) request.cfg.controlCodes[i] = i;

  StreamedRunSource runs;
  std::string reason;
  testThread = std::this_thread::get_id();
  counting = true;
  ASSERT_TRUE(runs.Start(request, reason)) << reason;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!runs.Finished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  counting = false;
  ASSERT_TRUE(runs.Finished());
  EXPECT_EQ(runs.LastEnd().how, RunEnd::kComplete);
  EXPECT_EQ(runs.LastEnd().scans, 300u);
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
