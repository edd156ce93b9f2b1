// The sampling run against a small board model on the port double and a fake
// clock: which input each conversion was taken on, what was stored, when
// each scan started, and how every way out leaves the board.
#include "board/scan_acquisition.h"

#include <gtest/gtest.h>

#include <atomic>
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
// Grid times summed in double precision may differ from k x period in the
// last bits: a scan due at a whole microsecond may take the next read.
constexpr double kRounding = 1e-3;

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

  void Configure(uint32_t points, uint32_t averaging, uint32_t scans, double rate = 1e6) {
    cfg.pointsPerScan = points;
    cfg.averaging = averaging;
    cfg.scansPerRun = scans;
    cfg.scanRate = rate;
    cfg.interChannelDelay = kDelayMs;
    for (uint32_t i = 1; i <= 32; ++i) cfg.controlCodes[i] = (i * 5) % 32;
    cfg.controlCodes[points + 1] = cfg.controlCodes[1];
    buffer.assign(points * scans, 0);
  }
  ScanResult Run() { return AcquireScans(cfg, buffer.data()); }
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
  // Microseconds from the write that selected a conversion's input to the
  // start of its ready wait: the inter-channel delay as the input sees it.
  uint64_t DelayMicros(const BoardModel::Taken& t) const {
    return t.waitMicros - board.ControlWriteMicros()[t.controlWritesBefore - 1];
  }
  // Each scan's start: the first status read of its first conversion.
  std::vector<uint64_t> ScanStarts() const {
    std::vector<uint64_t> starts;
    const auto& taken = board.TakenResults();
    const size_t perScan = cfg.pointsPerScan * cfg.averaging;
    for (size_t i = 1; i < taken.size(); i += perScan) starts.push_back(taken[i].waitMicros);
    return starts;
  }
  // Scan k's start minus its grid time t0 + k x period, in microseconds.
  // Every scan start, the first included, lies the same few clock reads
  // after its deadline was met, so scan 0's start stands for t0.
  std::vector<double> StartLags() const {
    const std::vector<uint64_t> starts = ScanStarts();
    const double period = 1e6 / cfg.scanRate;
    std::vector<double> lags;
    for (size_t k = 0; k < starts.size(); ++k)
      lags.push_back(static_cast<double>(starts[k] - starts[0]) - static_cast<double>(k) * period);
    return lags;
  }
  // Scan k started at the first clock read on or after its grid time.
  static void ExpectOnGrid(const std::vector<double>& lags, size_t k) {
    EXPECT_GE(lags[k], -kRounding) << "scan " << k;
    EXPECT_LT(lags[k], kStep + kRounding) << "scan " << k;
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
  Configure(c.points, c.averaging, c.scans);
  cfg.polarity = c.polarity;
  // Entry 1, the start-over's re-selection of entry 1 when one conversion
  // completes a point, then each point's next entry, the wrap-around last.
  std::vector<uint8_t> expected{Control(1)};
  if (c.averaging == 1) expected.insert(expected.end(), {Control(2), Control(1)});
  for (uint32_t s = 0; s < c.scans; ++s)
    for (uint32_t p = 2; p <= c.points + 1; ++p) expected.push_back(Control(p));

  EXPECT_EQ(Run(), ScanResult::kComplete);
  EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], c.scans);
  EXPECT_EQ(board.ControlWrites(), expected);
  ExpectPointsStored(c.points * c.scans);
  ExpectReleased();
  EXPECT_EQ(board.TakenResults().size(), 1 + c.points * c.averaging * c.scans);

  // The delay lies between a point's selection and its first conversion,
  // lasting its full length and a few clock reads more; with one point a
  // scan there is none. With several conversions a point the dropped one
  // selects nothing, so the first point needs no delay.
  const auto& taken = board.TakenResults();
  const uint64_t delay = kDelayMs * 1000;
  for (size_t j = 0; j < c.points * c.scans; ++j) {
    const uint64_t waited = DelayMicros(taken[1 + j * c.averaging]);
    const bool expectDelay = c.points > 1 && (j > 0 || c.averaging == 1);
    if (expectDelay) {
      EXPECT_GT(waited, delay) << "point " << j;
      EXPECT_LE(waited, delay + 5 * kStep) << "point " << j;
    } else {
      EXPECT_LT(waited, 1000u) << "point " << j;
    }
  }
  // The delay also follows the last point.
  if (c.points > 1) {
    EXPECT_GT(clock.NowMicros() - taken.back().micros, delay);
  }
}

INSTANTIATE_TEST_SUITE_P(Setups, CompleteRunTest,
                         ::testing::Values(RunCase{"ThreePointsAveragedInPairs", 3, 2, 2, 128},
                                           RunCase{"ThreePointsSingleConversion", 3, 1, 2, 128},
                                           RunCase{"OnePointRewritesEntryTwo", 1, 1, 4, 128},
                                           RunCase{"OnePointAveraged", 1, 3, 3, 0},
                                           RunCase{"ThirtyTwoPointsWrapInEntry33", 32, 1, 2, 128},
                                           RunCase{"ThirtyTwoPointsAveraged", 32, 2, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanTest, ThreePointsTwoScansMakeTheSixStoredMeans) {
  Configure(3, 2, 2);
  const std::vector<uint8_t> expected{Control(1), Control(2), Control(3), Control(4),
                                      Control(2), Control(3), Control(4)};
  EXPECT_EQ(Run(), ScanResult::kComplete);
  EXPECT_EQ(board.ControlWrites(), expected);
  EXPECT_EQ(board.TakenResults().size(), 13u);
  ExpectPointsStored(6);
  // Six delays of 5 ms, and not a seventh at the start-over.
  const double ms = static_cast<double>(clock.NowMicros() - board.TakenResults()[0].micros) / 1000.0;
  EXPECT_GE(ms, 6 * (kDelayMs - 1.0));
  EXPECT_LT(ms, 6 * kDelayMs + 2.0);
}

TEST_F(ScanTest, MeanIsTruncated) {
  Configure(1, 4, 1);
  board.QueueCodes({999, 1, 2, 2, 2});
  EXPECT_EQ(Run(), ScanResult::kComplete);
  EXPECT_EQ(buffer[0], 1u);  // 7 / 4
}

TEST_F(ScanTest, ThirtyTwoPointsLeaveTheCountInTheWrapAroundEntry) {
  Configure(32, 1, 3);
  EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], cfg.controlCodes[1]);
  EXPECT_EQ(Run(), ScanResult::kComplete);
  EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], 3u);
  ExpectPointsStored(96);
}

// Another thread may show the count while the run goes on: it counts a scan
// once all its points are stored, and ends at the completed count, also
// for a run cut short.
TEST_F(ScanTest, ProgressCountsEachScanOnceItIsStored) {
  Configure(3, 2, 4);
  board.SetDigitalInputAfter(1 + 3 * 3 * 2 + 2);  // the dropped one, three scans, one point
  std::atomic<uint32_t> progress{0};
  std::vector<uint32_t> seen{0};
  clock.SetOnRead([&](uint64_t) {
    const uint32_t now = progress.load(std::memory_order_relaxed);
    if (now == seen.back()) return;
    seen.push_back(now);
    for (uint32_t entry = 0; entry < now * cfg.pointsPerScan; ++entry)
      EXPECT_NE(buffer[entry], 0u) << "scan " << now << " counted before entry " << entry;
  });
  EXPECT_EQ(AcquireScans(cfg, buffer.data(), &progress), ScanResult::kStoppedByInput);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(progress.load(), cfg.controlCodes[kCompletedScansEntry]);
}

// --- runs cut short -----------------------------------------------------

class DigitalInputStopTest : public ScanTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(DigitalInputStopTest, AfterTwoPointsOfTheThirdScan) {
  const uint32_t a = GetParam();
  Configure(4, a, 5);
  cfg.controlCodes[kCompletedScansEntry] = 9;
  board.SetDigitalInputAfter(1 + 10 * a);  // the dropped one, two scans and two points
  EXPECT_EQ(Run(), ScanResult::kStoppedByInput);
  EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], 2u);
  ExpectPointsStored(10);  // entries 0..9, the rest left at zero
  ExpectReleased();
}

INSTANTIATE_TEST_SUITE_P(Averaging, DigitalInputStopTest, ::testing::Values(1u, 2u));

TEST_F(ScanTest, DigitalInputActiveAtTheFirstConversionStoresNothing) {
  Configure(2, 1, 3);
  cfg.controlCodes[kCompletedScansEntry] = 9;
  board.SetDigitalInputAfter(0);
  EXPECT_EQ(Run(), ScanResult::kStoppedByInput);
  EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], 0u);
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
  Configure(2, 3, 3);
  cfg.controlCodes[kCompletedScansEntry] = 9;
  board.StopAfter(c.resultsBeforeSilence);
  const uint64_t start = clock.NowMicros();
  EXPECT_EQ(Run(), ScanResult::kTimedOut);
  EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], c.completedScans);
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
  Configure(2, 1, 3, 0.001);
  cfg.interChannelDelay = 60000;
  cfg.controlCodes[kCompletedScansEntry] = 9;
  clock.SetStep(1000);
  ScheduledStop stop(clock, port, clock.NowMicros() + c.atMs * 1000);
  EXPECT_EQ(Run(), ScanResult::kStoppedByRequest);
  ASSERT_TRUE(stop.Requested());
  EXPECT_LE(clock.NowMicros() - stop.RequestMicros(), 1000u);
  EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], c.completedScans);
  ExpectPointsStored(c.storedPoints);
  // After the request only the hold is released.
  ASSERT_EQ(port.Log().size(), stop.LogSizeAtRequest() + 1);
  ExpectReleased();
}

INSTANTIATE_TEST_SUITE_P(Waits, StopInAWaitTest,
                         ::testing::Values(StopCase{"StartOverDelay", 30000, 0, 0},
                                           StopCase{"DelayAfterAPoint", 90000, 0, 1},
                                           // Its points all converted, the scan counts as completed.
                                           StopCase{"DelayAfterTheLastPoint", 150000, 1, 2},
                                           StopCase{"ScanGridWait", 500000, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanTest, StopRequestAtAConversionEndsTheRunAfterItsLatchedRead) {
  Configure(2, 2, 5);
  cfg.interChannelDelay = 0;
  // Conversions outlast the scan period, so that no scan-grid wait runs and
  // only the conversion sees the request: it comes in the ready wait of the
  // second point of the third scan (taken so far: dropped, 2 scans of 4, 2).
  board.SetConversionMicros(2000);
  ScheduledStop stop(clock, port, 0, [this] { return board.TakenResults().size() == 11; });
  EXPECT_EQ(Run(), ScanResult::kStoppedByRequest);
  ASSERT_TRUE(stop.Requested());
  EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], 2u);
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
  Configure(2, 1, 3);
  board.SetDigitalInputAfter(0);
  ScheduledStop stop(clock, port, 0);
  EXPECT_EQ(Run(), ScanResult::kStoppedByInput);
  EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], 0u);
  ExpectReleased();
}

// --- the scan grid ------------------------------------------------------

struct GridCase {
  const char* name;
  uint32_t points;
  uint32_t delayMs;
  double periodMs;
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class ScanGridTest : public ScanTest, public ::testing::WithParamInterface<GridCase> {};

// A millisecond clock would start these scans up to a millisecond late,
// since their deadlines fall inside a millisecond.
TEST_P(ScanGridTest, EveryScanStartsAtTheFirstReadOnOrAfterItsGridTime) {
  const GridCase& c = GetParam();
  Configure(c.points, 1, 25, 1000.0 / c.periodMs);
  cfg.interChannelDelay = c.delayMs;
  EXPECT_EQ(Run(), ScanResult::kComplete);
  const std::vector<double> lags = StartLags();
  ASSERT_EQ(lags.size(), 25u);
  for (size_t k = 0; k < lags.size(); ++k) ExpectOnGrid(lags, k);
}

INSTANTIATE_TEST_SUITE_P(FractionalPeriods, ScanGridTest,
                         ::testing::Values(GridCase{"OnePoint10_343ms", 1, 0, 10.343},
                                           GridCase{"FourPointsDelayed10_343ms", 4, 2, 10.343},
                                           GridCase{"OnePoint12_5ms", 1, 0, 12.5},
                                           GridCase{"OnePoint0_2857ms", 1, 0, 1.0 / 3.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanTest, LateScanIsFollowedAtOnceAndTheGridKept) {
  Configure(1, 1, 6, 80.0);  // 12.5 ms
  // The third scan's result comes 30 ms late (taken so far: dropped, scans 1 and 2).
  board.SetConversionMicros([](uint64_t taken) -> uint64_t { return taken == 3 ? 30000 : 0; });
  EXPECT_EQ(Run(), ScanResult::kComplete);
  EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], 6u);
  const std::vector<double> lags = StartLags();
  ASSERT_EQ(lags.size(), 6u);
  // Scan 3's deadline passed while scan 2 waited: it starts as soon as scan
  // 2 has its result, and scans 4 and 5 are back on the grid.
  const auto& taken = board.TakenResults();
  EXPECT_GT(lags[3], 5000.0);
  EXPECT_LT(taken[4].waitMicros - taken[3].micros, 5 * kStep);
  for (size_t k : {0u, 1u, 2u, 4u, 5u}) ExpectOnGrid(lags, k);
}

// Wherever in a millisecond the delay begins, a 1 ms delay lasts 1000
// microseconds and a few more: on a millisecond clock it could end at once.
class OneMillisecondDelayTest : public ScanTest, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(OneMillisecondDelayTest, NeverShorterThanAThousandMicroseconds) {
  clock.Advance(GetParam());
  Configure(3, 1, 4);
  cfg.interChannelDelay = 1;
  EXPECT_EQ(Run(), ScanResult::kComplete);
  const auto& taken = board.TakenResults();
  ASSERT_EQ(taken.size(), 13u);
  for (size_t i = 1; i < taken.size(); ++i) {
    EXPECT_GT(DelayMicros(taken[i]), 1000u) << "conversion " << i;
    EXPECT_LE(DelayMicros(taken[i]), 1000u + 5 * kStep) << "conversion " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(StartPhases, OneMillisecondDelayTest, ::testing::Values(0u, 1u, 500u, 985u, 999u));

TEST_F(ScanTest, PeriodShorterThanAScanStartsEveryScanAtOnce) {
  Configure(2, 1, 20, 1000.0);  // 1 ms period, 3 ms scans
  cfg.interChannelDelay = 0;
  board.SetConversionMicros(1500);
  EXPECT_EQ(Run(), ScanResult::kComplete);
  EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], 20u);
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
    Configure(1, 1, 2);
    cfg.pointsPerScan = points;
    port.ClearLog();
    EXPECT_EQ(Run(), ScanResult::kTimedOut);
    EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], 0u);
    EXPECT_EQ(port.Describe(), "W561=0");
  }
  Configure(1, 1, 2, 0.0);
  EXPECT_EQ(Run(), ScanResult::kTimedOut);
}

}  // namespace
