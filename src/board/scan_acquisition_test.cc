// The sampling run against a small board model on the port double and a fake
// clock: which input each conversion was taken on, what was stored, when
// each scan started, and how every way out leaves the board.
#include "board/scan_acquisition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"
#include "board/testing/scheduled_stop.h"

namespace {

constexpr uint32_t kBase = 560;
constexpr uint32_t kDelayMs = 5;
constexpr uint64_t kStep = 10;  // fake-clock microseconds per read

class ScanTest : public ::testing::Test {
 protected:
  PortDouble port;
  FakeClock clock{kStep};
  BoardModel board{port, kBase, &clock};
  Configuration cfg;
  std::vector<uint32_t> buffer;
  uint32_t serial = 0;

  ScanTest() {
    // Each input gives its own codes, and they vary, so that a mean taken
    // on the wrong input or over the wrong conversions shows.
    board.SetCodeOf([this](uint8_t control) { return control * 1000u + (serial++ % 7) * 3; });
  }

  void SetUp(uint32_t points, uint32_t averaging, uint32_t scans, double rate = 1e6) {
    cfg.pointsPerScan = points;
    cfg.averaging = averaging;
    cfg.scansPerRun = scans;
    cfg.scanRate = rate;
    cfg.interChannelDelay = kDelayMs;
    for (uint32_t i = 1; i <= 32; ++i) cfg.controlCodes[i] = (i * 5) % 32;
    cfg.controlCodes[points + 1] = cfg.controlCodes[1];
    buffer.assign(points * scans, 0);
  }
  uint16_t Run() { return AcquireScans(cfg, buffer.data()); }
  uint8_t Control(uint32_t entry) const { return (cfg.polarity + cfg.controlCodes[entry]) & 0xFF; }

  // Data points 0..count-1 of the run: each made of its own conversions,
  // taken with its entry's control byte in force, stored as the truncated mean.
  void ExpectPointsStored(size_t count) const {
    const auto& taken = board.TakenResults();
    const uint32_t n = cfg.pointsPerScan;
    const uint32_t a = cfg.averaging;
    ASSERT_GE(taken.size(), count > 0 ? 1 + count * a : 0);
    for (size_t j = 0; j < count; ++j) {
      const uint8_t control = static_cast<uint8_t>((cfg.polarity + cfg.controlCodes[j % n + 1]) & 0xFF);
      uint64_t sum = 0;
      for (uint32_t c = 0; c < a; ++c) {
        const BoardModel::Taken& t = taken[1 + j * a + c];
        EXPECT_EQ(t.control, control) << "point " << j << " conversion " << c;
        sum += t.code;
      }
      EXPECT_EQ(buffer[j], sum / a) << "point " << j;
    }
    for (size_t j = count; j < buffer.size(); ++j) EXPECT_EQ(buffer[j], 0u) << "entry " << j;
  }
  // Every way out leaves the hold register released.
  void ExpectReleased() const {
    EXPECT_EQ(board.Hold(), 0u);
    ASSERT_FALSE(port.Writes().empty());
    EXPECT_EQ(port.Writes().back(), (PortAccess{PortAccess::kWrite, kBase + 1, 0}));
  }
  // Microseconds from the write that selected a conversion's input to its latch.
  uint64_t SettledMicros(const BoardModel::Taken& t) const {
    return t.micros - board.ControlWriteMicros()[t.controlWritesBefore - 1];
  }
  // Tick (ms) at which each scan took its first conversion.
  std::vector<uint64_t> ScanStartTicks() const {
    std::vector<uint64_t> ticks;
    const auto& taken = board.TakenResults();
    const size_t perScan = cfg.pointsPerScan * cfg.averaging;
    for (size_t i = 1; i < taken.size(); i += perScan) ticks.push_back(taken[i].micros / 1000);
    return ticks;
  }
};

// --- complete runs ------------------------------------------------------

struct RunCase {
  const char* name;
  uint32_t points;
  uint32_t averaging;
  uint32_t scans;
  uint32_t polarity;
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class CompleteRunTest : public ScanTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(CompleteRunTest, EveryPointOnItsInputAfterItsDelay) {
  const RunCase& c = GetParam();
  SetUp(c.points, c.averaging, c.scans);
  cfg.polarity = c.polarity;
  // Entry 1, the start-over's re-selection of entry 1 when one conversion
  // completes a point, then each point's next entry, the wrap-around last.
  std::vector<uint8_t> expected{Control(1)};
  if (c.averaging == 1) expected.insert(expected.end(), {Control(2), Control(1)});
  for (uint32_t s = 0; s < c.scans; ++s)
    for (uint32_t p = 2; p <= c.points + 1; ++p) expected.push_back(Control(p));

  EXPECT_EQ(Run(), kScanComplete);
  EXPECT_EQ(cfg.controlCodes[33], c.scans);
  EXPECT_EQ(board.ControlWrites(), expected);
  ExpectPointsStored(c.points * c.scans);
  ExpectReleased();
  EXPECT_EQ(board.TakenResults().size(), 1 + c.points * c.averaging * c.scans);

  // The delay lies between a point's selection and its first conversion;
  // with one point a scan there is none. With several conversions a point
  // the dropped one selects nothing, so the first point needs no delay.
  const auto& taken = board.TakenResults();
  const uint64_t delayed = (kDelayMs - 1) * 1000;
  for (size_t j = 0; j < c.points * c.scans; ++j) {
    const uint64_t settled = SettledMicros(taken[1 + j * c.averaging]);
    const bool expectDelay = c.points > 1 && (j > 0 || c.averaging == 1);
    if (expectDelay) {
      EXPECT_GE(settled, delayed) << "point " << j;
    } else {
      EXPECT_LT(settled, 1000u) << "point " << j;
    }
  }
  // The delay also follows the last point.
  if (c.points > 1) {
    EXPECT_GE(clock.NowMicros() - taken.back().micros, delayed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Setups, CompleteRunTest,
    ::testing::Values(RunCase{"ThreePointsAveragedInPairs", 3, 2, 2, 128},
                      RunCase{"ThreePointsSingleConversion", 3, 1, 2, 128},
                      RunCase{"OnePointRewritesEntryTwo", 1, 1, 4, 128},
                      RunCase{"OnePointAveraged", 1, 3, 3, 0},
                      RunCase{"ThirtyTwoPointsWrapInEntry33", 32, 1, 2, 128},
                      RunCase{"ThirtyTwoPointsAveraged", 32, 2, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanTest, ThreePointsTwoScansMakeTheSixStoredMeans) {
  SetUp(3, 2, 2);
  const std::vector<uint8_t> expected{Control(1), Control(2), Control(3), Control(4),
                                      Control(2), Control(3), Control(4)};
  EXPECT_EQ(Run(), kScanComplete);
  EXPECT_EQ(board.ControlWrites(), expected);
  EXPECT_EQ(board.TakenResults().size(), 13u);
  ExpectPointsStored(6);
  // Six delays of 5 ms, and not a seventh at the start-over.
  const double ms = static_cast<double>(clock.NowMicros() - board.TakenResults()[0].micros) / 1000.0;
  EXPECT_GE(ms, 6 * (kDelayMs - 1.0));
  EXPECT_LT(ms, 6 * kDelayMs + 2.0);
}

TEST_F(ScanTest, MeanIsTruncated) {
  SetUp(1, 4, 1);
  board.QueueCodes({999, 1, 2, 2, 2});
  EXPECT_EQ(Run(), kScanComplete);
  EXPECT_EQ(buffer[0], 1u);  // 7 / 4
}

TEST_F(ScanTest, ThirtyTwoPointsLeaveTheCountInTheWrapAroundEntry) {
  SetUp(32, 1, 3);
  EXPECT_EQ(cfg.controlCodes[33], cfg.controlCodes[1]);
  EXPECT_EQ(Run(), kScanComplete);
  EXPECT_EQ(cfg.controlCodes[33], 3u);
  ExpectPointsStored(96);
}

// --- runs cut short -----------------------------------------------------

class DigitalInputStopTest : public ScanTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(DigitalInputStopTest, AfterTwoPointsOfTheThirdScan) {
  const uint32_t a = GetParam();
  SetUp(4, a, 5);
  cfg.controlCodes[33] = 9;
  board.SetDigitalInputAfter(1 + 10 * a);  // the dropped one, two scans and two points
  EXPECT_EQ(Run(), kScanStoppedByInput);
  EXPECT_EQ(cfg.controlCodes[33], 2u);
  ExpectPointsStored(10);  // entries 0..9, the rest left at zero
  ExpectReleased();
}

INSTANTIATE_TEST_SUITE_P(Averaging, DigitalInputStopTest, ::testing::Values(1u, 2u));

TEST_F(ScanTest, DigitalInputActiveAtTheFirstConversionStoresNothing) {
  SetUp(2, 1, 3);
  cfg.controlCodes[33] = 9;
  board.SetDigitalInputAfter(0);
  EXPECT_EQ(Run(), kScanStoppedByInput);
  EXPECT_EQ(cfg.controlCodes[33], 0u);
  ExpectPointsStored(0);
  const std::vector<PortAccess> expected{{PortAccess::kWrite, kBase, Control(1)},
                                         {PortAccess::kWrite, kBase + 1, 1},
                                         {PortAccess::kWrite, kBase + 1, 0}};
  EXPECT_EQ(port.Writes(), expected);
}

struct TimeOutCase {
  const char* name;
  uint64_t resultsBeforeSilence;
  uint32_t completedScans;
  size_t storedPoints;
};
void PrintTo(const TimeOutCase& c, std::ostream* os) { *os << c.name; }

class ReadyTimeOutTest : public ScanTest, public ::testing::WithParamInterface<TimeOutCase> {};

TEST_P(ReadyTimeOutTest, EndsTheRunWithoutThePartialPoint) {
  const TimeOutCase& c = GetParam();
  SetUp(2, 3, 3);
  cfg.controlCodes[33] = 9;
  board.StopAfter(c.resultsBeforeSilence);
  const uint64_t start = clock.NowMicros();
  EXPECT_EQ(Run(), kScanTimedOut);
  EXPECT_EQ(cfg.controlCodes[33], c.completedScans);
  ExpectPointsStored(c.storedPoints);
  ExpectReleased();
  EXPECT_GE(clock.NowMicros() - start, 500000u);
}

INSTANTIATE_TEST_SUITE_P(
    Silence, ReadyTimeOutTest,
    ::testing::Values(TimeOutCase{"AtTheDroppedConversion", 0, 0, 0},
                      // Scan 1 complete, point 1 of scan 2 stored, point 2 cut after one conversion.
                      TimeOutCase{"InsideAPoint", 1 + 6 + 3 + 1, 1, 3},
                      TimeOutCase{"AtAPointsFirstConversion", 1 + 6 + 3, 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop request inside one of the long waits ends the run at once, with
// nothing read after it, and keeps every scan whose points were all converted.
struct StopCase {
  const char* name;
  uint64_t atMs;  // from the run start
  uint32_t completedScans;
  size_t storedPoints;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopInAWaitTest : public ScanTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopInAWaitTest, EndsTheRunAtOnceKeepingTheCompletedScans) {
  const StopCase& c = GetParam();
  // Two points a scan with a 60 s delay, a scan every 1000 s; a millisecond
  // a clock read. The delays then lie at 0..60 s (the start-over's), 60..120 s
  // (after point 1) and 120..180 s (after point 2); the scan-grid wait
  // follows until 1000 s.
  SetUp(2, 1, 3, 0.001);
  cfg.interChannelDelay = 60000;
  cfg.controlCodes[33] = 9;
  clock.SetStep(1000);
  ScheduledStop stop(clock, port, clock.NowMicros() + c.atMs * 1000);
  EXPECT_EQ(Run(), kScanStoppedByRequest);
  ASSERT_TRUE(stop.Requested());
  EXPECT_LE(clock.NowMicros() - stop.RequestMicros(), 1000u);
  EXPECT_EQ(cfg.controlCodes[33], c.completedScans);
  ExpectPointsStored(c.storedPoints);
  // After the request only the hold is released.
  ASSERT_EQ(port.Log().size(), stop.LogSizeAtRequest() + 1);
  ExpectReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Waits, StopInAWaitTest,
    ::testing::Values(StopCase{"StartOverDelay", 30000, 0, 0}, StopCase{"DelayAfterAPoint", 90000, 0, 1},
                      // Its points all converted, the scan counts as completed.
                      StopCase{"DelayAfterTheLastPoint", 150000, 1, 2},
                      StopCase{"ScanGridWait", 500000, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanTest, StopRequestAtAConversionEndsTheRunAfterItsLatchedRead) {
  SetUp(2, 2, 5);
  cfg.interChannelDelay = 0;
  // Conversions outlast the scan period, so that no scan-grid wait runs and
  // only the conversion sees the request: it comes in the ready wait of the
  // second point of the third scan (taken so far: dropped, 2 scans of 4, 2).
  board.SetConversionMicros(2000);
  ScheduledStop stop(clock, port, 0, [this] { return board.TakenResults().size() == 11; });
  EXPECT_EQ(Run(), kScanStoppedByRequest);
  ASSERT_TRUE(stop.Requested());
  EXPECT_EQ(cfg.controlCodes[33], 2u);
  ExpectPointsStored(5);
  EXPECT_EQ(board.TakenResults().size(), 12u);
  ExpectReleased();
  // The conversion under way finishes its handshake (the ready wait, the
  // latched read, low byte last); nothing is selected or read after it.
  const std::vector<PortAccess> after(port.Log().begin() + static_cast<std::ptrdiff_t>(stop.LogSizeAtRequest()),
                                      port.Log().end());
  ASSERT_GE(after.size(), 5u);
  const size_t n = after.size();
  for (size_t i = 0; i + 5 < n; ++i)
    EXPECT_EQ((std::pair{after[i].kind, after[i].port}), (std::pair{PortAccess::kRead, kBase + 3})) << i;
  EXPECT_EQ(after[n - 5], (PortAccess{PortAccess::kWrite, kBase + 1, 1}));
  EXPECT_EQ((std::pair{after[n - 4].kind, after[n - 4].port}), (std::pair{PortAccess::kRead, kBase + 2}));
  EXPECT_EQ((std::pair{after[n - 3].kind, after[n - 3].port}), (std::pair{PortAccess::kRead, kBase + 1}));
  EXPECT_EQ((std::pair{after[n - 2].kind, after[n - 2].port}), (std::pair{PortAccess::kRead, kBase + 0}));
}

TEST_F(ScanTest, DigitalInputWinsOverAStopRequestAtTheSameConversion) {
  SetUp(2, 1, 3);
  board.SetDigitalInputAfter(0);
  ScheduledStop stop(clock, port, 0);
  EXPECT_EQ(Run(), kScanStoppedByInput);
  EXPECT_EQ(cfg.controlCodes[33], 0u);
  ExpectReleased();
}

// --- the scan grid ------------------------------------------------------

// The fake clock reads once between the dropped conversion's latch and the
// run-start tick, when one conversion makes a point and there is one point.
uint64_t RunStartTick(const BoardModel& board) { return (board.TakenResults()[0].micros + kStep) / 1000; }

TEST_F(ScanTest, ScansStartOnTheGridFromTheRunStart) {
  SetUp(1, 1, 9, 80.0);  // 12.5 ms: deadlines fall between ticks every other scan
  EXPECT_EQ(Run(), kScanComplete);
  const uint64_t t0 = RunStartTick(board);
  const std::vector<uint64_t> ticks = ScanStartTicks();
  ASSERT_EQ(ticks.size(), 9u);
  for (size_t k = 0; k < ticks.size(); ++k)
    EXPECT_EQ(ticks[k], t0 + static_cast<uint64_t>(std::ceil(12.5 * static_cast<double>(k)))) << "scan " << k;
}

TEST_F(ScanTest, LateScanIsFollowedAtOnceAndTheGridKept) {
  SetUp(1, 1, 6, 80.0);
  // The third scan's result comes 30 ms late (taken so far: dropped, scans 1 and 2).
  board.SetConversionMicros([](uint64_t taken) -> uint64_t { return taken == 3 ? 30000 : 0; });
  EXPECT_EQ(Run(), kScanComplete);
  const uint64_t t0 = RunStartTick(board);
  const std::vector<uint64_t> ticks = ScanStartTicks();
  const std::vector<uint64_t> expected{t0, t0 + 13, t0 + 43, t0 + 43, t0 + 50, t0 + 63};
  EXPECT_EQ(ticks, expected);
}

TEST_F(ScanTest, PeriodShorterThanAScanStartsEveryScanAtOnce) {
  SetUp(2, 1, 20, 1000.0);  // 1 ms period, 3 ms scans
  cfg.interChannelDelay = 0;
  board.SetConversionMicros(1500);
  EXPECT_EQ(Run(), kScanComplete);
  EXPECT_EQ(cfg.controlCodes[33], 20u);
  ExpectPointsStored(40);
  // Each conversion follows the last as soon as the board has it, scan
  // boundaries included: no scan waits, none is skipped.
  const auto& taken = board.TakenResults();
  for (size_t i = 2; i < taken.size(); ++i)
    EXPECT_LT(taken[i].micros - taken[i - 1].micros, 1500u + 10 * kStep) << "conversion " << i;
}

// --- set-ups the caller never passes -------------------------------------

TEST_F(ScanTest, OutOfRangeSetUpTouchesNothingButTheHold) {
  for (uint32_t points : {0u, 33u}) {
    SetUp(1, 1, 2);
    cfg.pointsPerScan = points;
    port.ClearLog();
    EXPECT_EQ(Run(), kScanTimedOut);
    EXPECT_EQ(cfg.controlCodes[33], 0u);
    EXPECT_EQ(port.Describe(), "W561=0");
  }
  SetUp(1, 1, 2, 0.0);
  EXPECT_EQ(Run(), kScanTimedOut);
}

}  // namespace
