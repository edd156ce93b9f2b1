// A run of any length into a store of the caller's, with the waits asleep:
// the same grid and delays as the spinning run, far fewer clock reads, a stop
// that still ends a long sleep at once, and a full store that ends the run
// without losing a scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "board/run_wait.h"
#include "board/scan_acquisition.h"
#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"
#include "board/testing/scheduled_stop.h"

namespace {

constexpr uint32_t kBase = 560;
constexpr uint64_t kStep = 10;

// A store of a fixed number of slots that are never given back: what a
// queue whose reader never reads looks like to the run.
class SlotStore : public ScanStore {
 public:
  SlotStore(size_t slots, uint32_t points) : codes_(slots * points), slots_(slots), points_(points) {
    starts_.reserve(slots);
  }
  uint32_t* NextScan() override { return published_ < slots_ ? &codes_[published_ * points_] : nullptr; }
  void Publish(uint64_t startMicros) override {
    starts_.push_back(startMicros);
    ++published_;
  }
  size_t Published() const { return published_; }
  const std::vector<uint32_t>& Codes() const { return codes_; }
  // Each published scan's start, as the run gave it.
  const std::vector<uint64_t>& Starts() const { return starts_; }

 private:
  std::vector<uint32_t> codes_;
  std::vector<uint64_t> starts_;
  size_t slots_;
  uint32_t points_;
  size_t published_ = 0;
};

class RunPolicyTest : public ::testing::Test {
 protected:
  PortDouble port;
  FakeClock clock{kStep};
  BoardModel board{port, kBase, &clock};
  Configuration cfg;

  RunPolicyTest() {
    port.SetLogging(false);
    board.SetCodeOf([](uint8_t control) { return control * 1000u + 7; });
  }
  void Configure(uint32_t points, double rate, uint32_t delayMs) {
    cfg.pointsPerScan = points;
    cfg.averaging = 1;
    cfg.scanRate = rate;
    cfg.interChannelDelay = delayMs;
    for (uint32_t i = 1; i <= 32; ++i) cfg.controlCodes[i] = i % 32;
    cfg.controlCodes[points + 1] = cfg.controlCodes[1];
  }
  // Scan k's start minus its grid time, from scan 0's start.
  std::vector<double> StartLags(double periodMicros) const {
    const auto& taken = board.TakenResults();
    std::vector<double> lags;
    for (size_t i = 1, k = 0; i < taken.size(); i += cfg.pointsPerScan, ++k)
      lags.push_back(static_cast<double>(taken[i].waitMicros - taken[1].waitMicros) -
                     static_cast<double>(k) * periodMicros);
    return lags;
  }
};

struct PolicyCase {
  const char* name;
  uint32_t points;
  double rate;
  uint32_t delayMs;
};

void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

class SleepingRunTest : public RunPolicyTest, public ::testing::WithParamInterface<PolicyCase> {};

// The sleep ends a margin before each deadline and the spin takes it from
// there, so every scan starts at the first read on or after its grid time
// and every delay is its full length, as in the spinning run.
TEST_P(SleepingRunTest, KeepsTheGridAndTheDelaysWithFewReads) {
  const PolicyCase& c = GetParam();
  Configure(c.points, c.rate, c.delayMs);
  SlotStore store(40, c.points);
  const uint64_t readsBefore = clock.Reads();
  const ScanRunEnd end = RunScans(cfg, store, ScanGrid{40, WaitPolicy::kSleepThenSpin, nullptr});
  EXPECT_EQ(end.result, ScanResult::kComplete);
  EXPECT_EQ(end.completed, 40u);
  const double period = 1e6 / c.rate;
  const std::vector<double> lags = StartLags(period);
  ASSERT_EQ(lags.size(), 40u);
  for (size_t k = 0; k < lags.size(); ++k) {
    EXPECT_GE(lags[k], -1e-3) << "scan " << k;
    EXPECT_LT(lags[k], kStep + 1e-3) << "scan " << k;
  }
  // Every point's input had its full delay; within a scan no more than that
  // (a scan's first point also waits for its grid time).
  const auto& taken = board.TakenResults();
  for (size_t i = 2; c.points > 1 && i < taken.size(); ++i) {
    const uint64_t waited = taken[i].waitMicros - board.ControlWriteMicros()[taken[i].controlWritesBefore - 1];
    EXPECT_GT(waited, c.delayMs * 1000u) << "conversion " << i;
    if ((i - 1) % c.points != 0) {
      EXPECT_LE(waited, c.delayMs * 1000u + 5 * kStep) << "conversion " << i;
    }
  }
  // A spinning run reads the clock every step of the whole wait; this one
  // only through each wait's last stretch and a few reads around a sleep.
  const double waits = 40.0 * (c.points + 1);                    // the delays and the grid wait
  const uint64_t readsPerWait = kSpinMarginMicros / kStep + 20;  // whole steps of the spin margin, and some
  EXPECT_LT(static_cast<double>(clock.Reads() - readsBefore), waits * static_cast<double>(readsPerWait));
  EXPECT_LT(static_cast<double>(clock.Reads() - readsBefore), 40 * period / kStep / 5);
  EXPECT_GT(clock.Sleeps(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Setups, SleepingRunTest,
                         ::testing::Values(PolicyCase{"OnePointTenHz", 1, 10.0, 0},
                                           PolicyCase{"ThreePointsDelayed", 3, 2.0, 40},
                                           PolicyCase{"FractionalPeriod", 1, 1000.0 / 10.343, 0}));

// A machine that wakes every sleeper 1.5 ms late: the first short sleep
// shows it, and from the next wait on the spin stretch takes it up, so only
// the first scan is late, and by less than the lateness; no delay is ever
// shorter than set.
TEST_F(RunPolicyTest, LateWakesWidenTheSpinStretch) {
  Configure(2, 10.0, 30);
  clock.SetSleepOvershoot(1500);
  SlotStore store(20, 2);
  EXPECT_EQ(RunScans(cfg, store, ScanGrid{20, WaitPolicy::kSleepThenSpin, nullptr}).result,
            ScanResult::kComplete);
  const std::vector<double> lags = StartLags(1e5);
  ASSERT_EQ(lags.size(), 20u);
  const auto& taken = board.TakenResults();
  for (size_t i = 2; i < taken.size(); ++i)
    EXPECT_GT(taken[i].waitMicros - board.ControlWriteMicros()[taken[i].controlWritesBefore - 1], 30000u) << i;
  // The first scan's start follows the start-over's delay, whose short sleep
  // woke late; the grid is measured from it, so the second scan shows it.
  EXPECT_LT(lags[1], 1500.0);
  for (size_t k = 2; k < lags.size(); ++k) {
    EXPECT_GE(lags[k], -1e-3) << "scan " << k;
    EXPECT_LT(lags[k], kStep + 1e-3) << "scan " << k;
  }
}

TEST_F(RunPolicyTest, TheSpinningRunNeverSleeps) {
  Configure(2, 5.0, 20);
  std::vector<uint32_t> buffer(2 * 6, 0);
  cfg.scansPerRun = 6;
  EXPECT_EQ(AcquireScans(cfg, buffer.data()), ScanResult::kComplete);
  EXPECT_EQ(clock.Sleeps(), 0u);
}

// A stop in the middle of an hour's sleep is seen within one slice.
TEST_F(RunPolicyTest, AStopEndsASleepingWaitWithinASlice) {
  Configure(1, 1.0 / 3600, 0);
  SlotStore store(3, 1);
  ScheduledStop stop(clock, port, clock.NowMicros() + 1800ull * 1000000);
  const ScanRunEnd end = RunScans(cfg, store, ScanGrid{3, WaitPolicy::kSleepThenSpin, nullptr});
  EXPECT_EQ(end.result, ScanResult::kStoppedByRequest);
  EXPECT_EQ(end.completed, 1u);
  ASSERT_TRUE(stop.Requested());
  EXPECT_LE(clock.NowMicros() - stop.RequestMicros(), kSleepSliceMicros + 10 * kStep);
}

// The run's own stop (a streamed run's reader that gave up) ends it as a
// stop request does, and leaves the board layer's request alone.
TEST_F(RunPolicyTest, TheRunsOwnStopEndsIt) {
  Configure(1, 100.0, 0);
  SlotStore store(100, 1);
  std::atomic<bool> own{false};
  clock.SetOnRead([&](uint64_t) {
    if (store.Published() == 5) own.store(true);
  });
  const ScanRunEnd end = RunScans(cfg, store, ScanGrid{0, WaitPolicy::kSleepThenSpin, &own});
  clock.SetOnRead(nullptr);
  EXPECT_EQ(end.result, ScanResult::kStoppedByRequest);
  EXPECT_EQ(end.completed, 5u);
  EXPECT_FALSE(StopRequested());
  EXPECT_EQ(board.Hold(), 0u);
}

// A store with no room ends the run as the next scan would start: every
// scan before it is published, none is cut in two, and the board is left
// released.
TEST_F(RunPolicyTest, AFullStoreEndsTheRunAtTheNextScan) {
  Configure(3, 1000.0, 1);
  SlotStore store(7, 3);
  const ScanRunEnd end = RunScans(cfg, store, ScanGrid{0, WaitPolicy::kSleepThenSpin, nullptr});
  EXPECT_EQ(end.result, ScanResult::kStoreFull);
  EXPECT_EQ(end.completed, 7u);
  EXPECT_EQ(board.TakenResults().size(), 1 + 7 * 3u);
  for (size_t j = 0; j < 21; ++j) EXPECT_EQ(store.Codes()[j], (cfg.polarity + j % 3 + 1) * 1000u + 7) << j;
  EXPECT_EQ(board.Hold(), 0u);
}

// A settling wait asleep lasts its full length, and a stop ends it.
TEST_F(RunPolicyTest, TheSleepingSettlingWaitLastsItsLengthOrEndsAtAStop) {
  cfg.calibrationTime = 1501;  // 568 ms
  uint64_t start = clock.NowMicros();
  EXPECT_TRUE(RunWaits(WaitPolicy::kSleepThenSpin, RunStop{}).Settling(cfg));
  EXPECT_GT(clock.NowMicros() - start, 568000u);
  EXPECT_LE(clock.NowMicros() - start, 568000u + 3 * kStep);
  EXPECT_GT(clock.Sleeps(), 0u);
  start = clock.NowMicros();
  ScheduledStop stop(clock, port, start + 100000);
  EXPECT_FALSE(RunWaits(WaitPolicy::kSleepThenSpin, RunStop{}).Settling(cfg));
  EXPECT_LT(clock.NowMicros() - start, 100000 + kSleepSliceMicros + 10 * kStep);
}

// The grid time is the exact product: after a month, and past 2^32 scans at
// a rate near 1000 scans a second, it is within a thousandth of a
// microsecond of t0 + k x period, where a running sum of the period drifts.
TEST(GridTime, StaysOnTheMicrosecondAfterAMonthAndPastTwoToTheThirtyTwoScans) {
  const double t0 = 4.0e12;  // a machine up for 46 days
  struct Case {
    long double rate;
    uint64_t k;
  };
  const Case cases[] = {{999.0L, (uint64_t{1} << 32) + 12345},  // 50 days
                        {1000.0L, 2592000000},                  // 30 days
                        {3.0L, 7776000},                        // 30 days
                        {7.0L, 18144000}};
  for (const Case& c : cases) {
    const double period = 1e6 / static_cast<double>(c.rate);
    const long double exact = static_cast<long double>(t0) + static_cast<long double>(c.k) * 1e6L / c.rate;
    EXPECT_NEAR(static_cast<double>(GridTimeMicros(t0, c.k, period) - exact), 0.0, 1e-3) << c.k;
    double summed = t0;
    if (c.rate == 3.0L) {
      for (uint64_t i = 0; i < c.k; ++i) summed += period;
      EXPECT_GT(std::fabs(static_cast<double>(summed - exact)), 1e-3) << "a running sum would not drift";
    }
  }
}

}  // namespace

namespace {

// The machine stops the run for 3 s after its fifth scan (a stall, SIGSTOP):
// the scans that catch up in a burst carry the times they really started,
// each within a few clock steps of its first status read, and the run counts
// them late with the latest's distance from the grid; the scans before it
// were on time.
TEST_F(RunPolicyTest, AStallShowsInTheScansOwnStartsAndIsCountedLate) {
  Configure(1, 10.0, 0);
  SlotStore store(60, 1);
  bool stalled = false;
  clock.SetOnRead([&](uint64_t) {
    if (!stalled && store.Published() == 5) {
      stalled = true;
      clock.Advance(3000000);
    }
  });
  const ScanRunEnd end = RunScans(cfg, store, ScanGrid{60, WaitPolicy::kSleepThenSpin, nullptr});
  clock.SetOnRead(nullptr);
  ASSERT_EQ(end.result, ScanResult::kComplete);
  const auto& taken = board.TakenResults();
  ASSERT_EQ(store.Starts().size(), 60u);
  uint64_t late = 0;
  double mostLate = 0;
  for (size_t k = 0; k < 60; ++k) {
    const double start = static_cast<double>(store.Starts()[k]);
    const double firstRead = static_cast<double>(taken[1 + k].waitMicros - taken[1].waitMicros);
    EXPECT_NEAR(start, firstRead, 5.0 * kStep) << "scan " << k;
    const double lateBy = start - static_cast<double>(k) * 1e5;
    // Late: more than a tenth of the period after its grid time.
    if (k < 5) {
      EXPECT_LT(lateBy, 10000.0) << "scan " << k;
    }
    if (lateBy > 10000.0) ++late;
    mostLate = std::max(mostLate, lateBy);
  }
  // The stall came in the wait for scan 6, 0.1 s before it was due: about
  // 29 periods of the 3 s were caught up late.
  EXPECT_GE(late, 25u);
  EXPECT_EQ(end.late, late);
  EXPECT_NEAR(end.mostLateMicros, mostLate, 1e-6);
  EXPECT_GT(end.mostLateMicros, 2.8e6);
}

// A run that is to end at its first late scan ends there, before taking it:
// the scans before are kept, and the late one is counted with its lateness.
TEST_F(RunPolicyTest, ARunToEndAtALateScanEndsBeforeTakingIt) {
  Configure(1, 10.0, 0);
  SlotStore store(60, 1);
  bool stalled = false;
  clock.SetOnRead([&](uint64_t) {
    if (!stalled && store.Published() == 5) {
      stalled = true;
      clock.Advance(3000000);
    }
  });
  ScanGrid grid{60, WaitPolicy::kSleepThenSpin, nullptr};
  grid.endAtLateScan = true;
  const ScanRunEnd end = RunScans(cfg, store, grid);
  clock.SetOnRead(nullptr);
  EXPECT_EQ(end.result, ScanResult::kLate);
  EXPECT_EQ(end.completed, 5u);
  EXPECT_EQ(end.late, 1u);
  EXPECT_GT(end.mostLateMicros, 2.8e6);
  EXPECT_EQ(board.TakenResults().size(), 1 + 5u);
  EXPECT_EQ(board.Hold(), 0u);
}

// A run on time has no late scan, and its scans start on their grid times.
TEST_F(RunPolicyTest, ARunOnTimeHasNoLateScan) {
  Configure(2, 10.0, 20);
  SlotStore store(20, 2);
  const ScanRunEnd end = RunScans(cfg, store, ScanGrid{20, WaitPolicy::kSleepThenSpin, nullptr});
  EXPECT_EQ(end.result, ScanResult::kComplete);
  EXPECT_EQ(end.late, 0u);
  for (size_t k = 0; k < store.Starts().size(); ++k)
    EXPECT_NEAR(static_cast<double>(store.Starts()[k]), static_cast<double>(k) * 1e5, 2.0 * kStep) << k;
}

}  // namespace
