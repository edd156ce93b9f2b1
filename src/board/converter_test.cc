// The register protocol against a scripted port double and a fake clock that
// moves on as it is read, so the 10-second and 100-second limits take no time.
#include "board/converter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"
#include "board/testing/scheduled_stop.h"

namespace {

// Scripts the bytes that the ports return, calls one converter function, and checks its result
// together with the accesses it made, because their order is part of the handshake. Queued bytes
// are used up first, then the reader answers. Time limits are checked as differences of fake time,
// so the clock step decides how far a wait can overrun. The stop tests also compare the log length
// at the request with the length at the end, which shows that no port was touched in between.
constexpr uint32_t kBase = 560;
constexpr uint32_t kStatus = kBase + 3;

class ConverterTest : public ::testing::Test {
 protected:
  PortDouble port;
  FakeClock clock{10};
  Configuration cfg;  // adcAddress 560, bipolar

  // Uses NowMicros, which does not count as a clock read: the WaitReady test takes a start time
  // this way and still expects exactly two reads.
  double FakeMs() const { return static_cast<double>(clock.NowMicros()) / 1000.0; }
};

// --- FindBoard --------------------------------------------------------

struct FindCase {
  const char* name;
  std::vector<uint8_t> statuses;  // status reads in order, then `otherwise`
  uint8_t otherwise;
  bool readsFail;
  Detection found;
  // Accesses in order: W560=128 is a write of 128 to port 560, R563=144x2 two equal reads in a
  // row.
  const char* log;
};
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindBoardTest : public ConverterTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindBoardTest, AccessesThePortsInOrder) {
  const FindCase& c = GetParam();
  port.QueueReads(kStatus, c.statuses);
  port.SetReader([&](uint32_t) { return c.otherwise; });
  port.FailReads(c.readsFail);
  EXPECT_EQ(FindBoard(kBase), c.found);
  EXPECT_EQ(port.Describe(), c.log);
}

// In "Answers" the first 144 is the check under hold, the next two keep the search spinning, the
// first 16 ends it and the second 16 is the check after the loop. The read after the second
// release finds the queue empty and takes `otherwise`, which is how "BusyAfterSecondRelease" fails
// at the very last step. 127 is the highest byte that is not busy.
INSTANTIATE_TEST_SUITE_P(
    Searches, FindBoardTest,
    ::testing::Values(
        // Busy while held, ready after the release, still ready after a second one.
        FindCase{"Answers",
                 {144, 144, 144, 16, 16},
                 16,
                 false,
                 Detection::kFound,
                 "W560=128 W561=1 R563=144 W561=0 R563=144x2 R563=16x2 W561=0 R563=16"},
        // Bit 4 and the other low bits do not count: only the whole byte does.
        FindCase{"AnswersWithInputActive",
                 {128, 0},
                 0,
                 false,
                 Detection::kFound,
                 "W560=128 W561=1 R563=128 W561=0 R563=0x2 W561=0 R563=0"},
        FindCase{"ReadyWhileHeld", {127}, 16, false, Detection::kNotFound, "W560=128 W561=1 R563=127 W561=0"},
        FindCase{"ReadsFail", {}, 16, true, Detection::kNotFound, "W560=128 W561=1 R563=0 W561=0"},
        FindCase{"BusyAfterSecondRelease",
                 {144, 16, 16},
                 144,
                 false,
                 Detection::kNotFound,
                 "W560=128 W561=1 R563=144 W561=0 R563=16x2 W561=0 R563=144"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConverterTest, FailedReadsAreNotFoundWithoutWaiting) {
  port.FailReads(true);
  EXPECT_EQ(FindBoard(kBase), Detection::kNotFound);
  // A failed read gives 0, which is not busy, so the check under hold returns before the deadline
  // is even computed.
  EXPECT_EQ(clock.Reads(), 0u);
}

TEST_F(ConverterTest, EmptyBusIsNotFoundAfterTenSeconds) {
  clock.SetStep(1000);
  const double start = FakeMs();
  EXPECT_EQ(FindBoard(kBase), Detection::kNotFound);
  EXPECT_GE(FakeMs() - start, 10000.0);
  EXPECT_LT(FakeMs() - start, 10003.0);
  // The spin reads the status after every clock read; the second release never comes.
  const std::vector<PortAccess> writes = port.Writes();
  // Range, hold 1 and hold 0; a fourth write would be the second release, which only a ready board
  // gets.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes.back(), (PortAccess{PortAccess::kWrite, kBase + 1, 0}));
  EXPECT_NEAR(static_cast<double>(port.Log().size()), 10000.0, 5.0);
}

TEST_F(ConverterTest, BoardReadyLateInTheSearchIsFound) {
  clock.SetStep(1000);
  // Ready 10 ms before the 10-second limit. Until then the reader answers 144, which the check
  // under hold needs as well, since a board that is ready there counts as absent.
  const uint64_t readyAt = clock.NowMicros() + 9990 * 1000;
  port.SetReader([&](uint32_t) -> uint8_t { return clock.NowMicros() < readyAt ? 144 : 16; });
  EXPECT_EQ(FindBoard(kBase), Detection::kFound);
}

TEST_F(ConverterTest, StopRequestEndsTheSearchAsNotFoundAtOnce) {
  clock.SetStep(1000);
  port.SetReader([](uint32_t) -> uint8_t { return 144; });
  const uint64_t start = clock.NowMicros();
  ScheduledStop stop(clock, port, start + 3000 * 1000);
  EXPECT_EQ(FindBoard(kBase), Detection::kNotFound);
  ASSERT_TRUE(stop.Requested());
  // The search looks for a stop between its clock read and its status read, so at most one clock
  // step of 1000 us passes and no further port access follows.
  EXPECT_LE(clock.NowMicros() - stop.RequestMicros(), 1000u);
  // Nothing is read after the request; the hold was released before the search.
  EXPECT_EQ(port.Log().size(), stop.LogSizeAtRequest());
  const std::vector<PortAccess> writes = port.Writes();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes.back(), (PortAccess{PortAccess::kWrite, kBase + 1, 0}));
}

// --- WaitReady ----------------------------------------------------------

struct StatusCase {
  uint8_t status;
  ReadyWait ready;
  uint32_t digitalInput;  // 7: left unchanged
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << "status " << int(c.status); }

class WaitReadyTest : public ConverterTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(WaitReadyTest, TestsTheWholeByte) {
  const StatusCase& c = GetParam();
  port.SetReader([&](uint32_t) { return c.status; });
  // A ready status stores only 0 or 1, so a 7 that survives proves that a time-out left the field
  // alone.
  cfg.digitalInput = 7;
  const double start = FakeMs();
  EXPECT_EQ(WaitReady(cfg, kStatus), c.ready);
  EXPECT_EQ(cfg.digitalInput, c.digitalInput);
  const size_t statusReads = port.Log().size();
  if (c.ready == ReadyWait::kReady) {
    EXPECT_EQ(statusReads, 1u);
    EXPECT_EQ(clock.Reads(), 2u);  // the deadline, then one read before the status read
  } else {
    EXPECT_GE(FakeMs() - start, 500.0);
    EXPECT_LT(FakeMs() - start, 500.1);
    // The two extra reads are the one that sets the deadline and the one that finds it reached,
    // which no status read follows.
    EXPECT_EQ(clock.Reads(), statusReads + 2);  // a clock read before every status read
  }
}

// 127 and 128 lie on either side of the busy limit. The digital input is the inverse of bit 4:
// status 0 gives 1, while 16 and 127, which both have the bit set, give 0.
INSTANTIATE_TEST_SUITE_P(
    StatusBytes, WaitReadyTest,
    ::testing::Values(StatusCase{0, ReadyWait::kReady, 1}, StatusCase{16, ReadyWait::kReady, 0},
                      StatusCase{127, ReadyWait::kReady, 0}, StatusCase{128, ReadyWait::kTimedOut, 7},
                      StatusCase{144, ReadyWait::kTimedOut, 7}, StatusCase{255, ReadyWait::kTimedOut, 7}));

// The 0 of a failed read passes as a ready status with bit 4 clear, hence the input value 1.
TEST_F(ConverterTest, FailedStatusReadIsReadyWithInputActive) {
  port.FailReads(true);
  EXPECT_EQ(WaitReady(cfg, kStatus), ReadyWait::kReady);
  EXPECT_EQ(cfg.digitalInput, 1u);
}

// --- Calibrate ----------------------------------------------------------

struct CalibrateCase {
  uint32_t polarity;
  const char* log;
};
void PrintTo(const CalibrateCase& c, std::ostream* os) { *os << "polarity " << c.polarity; }

class CalibrateSequenceTest : public ConverterTest, public ::testing::WithParamInterface<CalibrateCase> {};

TEST_P(CalibrateSequenceTest, SendsBothPhasesThenSelectsThePolledInput) {
  cfg.polarity = GetParam().polarity;
  cfg.channelCode = 0x13;
  // The first three bytes belong to the first phase, two busy and one ready; the last one ends the
  // second phase at its first read.
  port.QueueReads(kStatus, {144, 144, 16, 16});
  EXPECT_EQ(Calibrate(cfg), Calibration::kDone);
  EXPECT_EQ(port.Describe(), GetParam().log);
}

// For polarity 128 the first command is 128 + 32 + 16 = 176, pulsed to 240 by adding 64, and the
// second is 160, pulsed to 224. The closing write selects the input again: 128 + 0x13 = 147.
// Polarity 0 gives the same bytes less 128.
INSTANTIATE_TEST_SUITE_P(
    Ranges, CalibrateSequenceTest,
    ::testing::Values(CalibrateCase{128,
                                    "W561=1 W560=176 W560=240 W560=176 W561=0 R563=144x2 R563=16 "
                                    "W561=1 W560=160 W560=224 W560=160 W561=0 R563=16 W560=147"},
                      CalibrateCase{0,
                                    "W561=1 W560=48 W560=112 W560=48 W561=0 R563=144x2 R563=16 "
                                    "W561=1 W560=32 W560=96 W560=32 W561=0 R563=16 W560=19"}));

TEST_F(ConverterTest, CalibrationTimeIsTheWholeOfBothPhases) {
  // Each phase outlasts many 500 ms ready waits, as on the slowest clock.
  clock.SetStep(200);
  const uint64_t start = clock.NowMicros();
  bool secondPhase = false;
  // 160 is the plain command of the second phase in the bipolar range; the first phase writes only
  // 176 and 240 to this port, so the flag cannot turn early.
  port.SetWriteObserver([&](uint32_t p, uint32_t value) {
    if (p == kBase && value == 160) secondPhase = true;
  });
  // At 200 us a clock read, 16 seconds make about 80,000 status reads, too many to be worth
  // recording.
  port.SetLogging(false);
  port.SetReader([&](uint32_t) -> uint8_t {
    // Both ends count from `start`, so each phase lasts about 8 seconds, some sixteen ready waits
    // that time out, and the sum must come to 16000 ms.
    const uint64_t phaseEnd = start + (secondPhase ? 16000 : 8000) * 1000ull;
    return clock.NowMicros() < phaseEnd ? 144 : 16;
  });
  cfg.calibrationTime = 1;
  EXPECT_EQ(Calibrate(cfg), Calibration::kDone);
  EXPECT_GE(cfg.calibrationTime, 16000u);
  EXPECT_LE(cfg.calibrationTime, 16001u);
}

TEST_F(ConverterTest, FirstPhaseTimeOutNeverStartsTheSecond) {
  clock.SetStep(1000);
  port.SetReader([](uint32_t) -> uint8_t { return 144; });
  cfg.calibrationTime = 777;
  cfg.digitalInput = 7;
  const double start = FakeMs();
  EXPECT_EQ(Calibrate(cfg), Calibration::kFailed);
  EXPECT_GE(FakeMs() - start, 100000.0);  // 200 waits of 500 ms
  // With 1 ms a read, a wait costs 501 reads: one sets the deadline and the 500th after it reaches
  // it. 200 waits thus take about 100,200 ms, which the bound has to allow.
  EXPECT_LT(FakeMs() - start, 100500.0);
  const std::vector<PortAccess> writes = port.Writes();
  const std::vector<PortAccess> expected{{PortAccess::kWrite, kBase + 1, 1},
                                         {PortAccess::kWrite, kBase, 176},
                                         {PortAccess::kWrite, kBase, 240},
                                         {PortAccess::kWrite, kBase, 176},
                                         {PortAccess::kWrite, kBase + 1, 0}};
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(cfg.calibrationTime, 777u);
  EXPECT_EQ(cfg.digitalInput, 7u);
}

TEST_F(ConverterTest, SecondPhaseTimeOutLeavesTheLastCommandAndTheOldTime) {
  clock.SetStep(1000);
  // One ready byte ends the first phase at once; from then on the board stays busy, so it is the
  // second phase that runs out.
  port.QueueReads(kStatus, {16});
  port.SetReader([](uint32_t) -> uint8_t { return 144; });
  cfg.calibrationTime = 777;
  EXPECT_EQ(Calibrate(cfg), Calibration::kFailed);
  const std::vector<PortAccess> writes = port.Writes();
  // Two commands of five writes each. An eleventh write would be the input selection, which comes
  // only after both phases succeed.
  ASSERT_EQ(writes.size(), 10u);
  EXPECT_EQ(writes[8], (PortAccess{PortAccess::kWrite, kBase, 160}));  // p + 32
  EXPECT_EQ(writes[9], (PortAccess{PortAccess::kWrite, kBase + 1, 0}));
  EXPECT_EQ(cfg.calibrationTime, 777u);
}

struct CalibrationStopCase {
  const char* name;
  std::vector<uint8_t> statuses;  // then busy for good
  uint32_t lastCommand;           // control byte left in force
  size_t writes;
};
void PrintTo(const CalibrationStopCase& c, std::ostream* os) { *os << c.name; }

class CalibrationStopTest : public ConverterTest, public ::testing::WithParamInterface<CalibrationStopCase> {};

TEST_P(CalibrationStopTest, EndsThePhaseAsAFailureAtOnce) {
  const CalibrationStopCase& c = GetParam();
  clock.SetStep(1000);
  port.QueueReads(kStatus, c.statuses);
  port.SetReader([](uint32_t) -> uint8_t { return 144; });
  cfg.calibrationTime = 777;
  // 30 seconds is well inside the 100 seconds a phase may take, so the failure can only come from
  // the stop request.
  ScheduledStop stop(clock, port, clock.NowMicros() + 30000 * 1000);
  EXPECT_EQ(Calibrate(cfg), Calibration::kFailed);
  ASSERT_TRUE(stop.Requested());
  EXPECT_LE(clock.NowMicros() - stop.RequestMicros(), 1000u);
  EXPECT_EQ(port.Log().size(), stop.LogSizeAtRequest());
  EXPECT_EQ(cfg.calibrationTime, 777u);
  // The board is left as a phase that timed out leaves it.
  const std::vector<PortAccess> writes = port.Writes();
  ASSERT_EQ(writes.size(), c.writes);
  EXPECT_EQ(writes[c.writes - 2], (PortAccess{PortAccess::kWrite, kBase, c.lastCommand}));
  EXPECT_EQ(writes[c.writes - 1], (PortAccess{PortAccess::kWrite, kBase + 1, 0}));
}

// Without queued bytes the stop falls in the first phase, after five writes; a single ready byte
// moves it into the second, after ten.
INSTANTIATE_TEST_SUITE_P(Phases, CalibrationStopTest,
                         ::testing::Values(CalibrationStopCase{"First", {}, 176, 5},
                                           CalibrationStopCase{"Second", {16}, 160, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- ReadVolts ----------------------------------------------------------

TEST_F(ConverterTest, ReadVoltsSelectsWaitsAndReadsLowByteLast) {
  cfg.channelCode = 5;
  cfg.averaging = 2;
  // The first conversion needs two status reads, the second only one.
  port.QueueReads(kStatus, {144, 16, 16});
  port.QueueReads(kBase + 2, {0xF3, 0x01});  // bits 7..4 of the high part are dropped
  port.QueueReads(kBase + 1, {0x02, 0x03});
  port.QueueReads(kBase, {0x04, 0x05});
  const double volts = ReadVolts(cfg);
  EXPECT_EQ(port.Describe(),
            "W560=133 R563=144 R563=16 W561=1 R562=243 R561=2 R560=4 W561=0 "
            "R563=16 W561=1 R562=1 R561=3 R560=5 W561=0");
  // High byte 0xF3 is masked to 3, so the codes are 0x30204 and 0x10305. The comparison below is
  // exact, so it has to use the same rounded decimal factor as the reading, not 10 / 1048576.
  const double mean = (static_cast<double>(0x30204) + 0x10305) / 2;
  EXPECT_EQ(volts, mean * 9.536743e-6 - 5.0);
}

TEST_F(ConverterTest, ReadVoltsKeepsTheFractionOfTheMean) {
  BoardModel board(port, kBase);
  board.QueueCodes({1, 2, 2, 2});
  cfg.polarity = 0;
  cfg.averaging = 4;
  // The codes add up to 7, and 7 / 4 is 1.75; an integer division would give 1.
  EXPECT_EQ(ReadVolts(cfg), 1.75 * 4.768372e-6);
  // Four ready waits, one before each result.
  std::string kinds;
  // Reduces the log to S for a status read and H for a hold-1 write, so a result latched without
  // its own ready wait would show as two H in a row.
  for (const PortAccess& a : port.Log())
    if (a.port == kStatus || (a.port == kBase + 1 && a.kind == PortAccess::kWrite && a.value == 1))
      kinds += a.port == kStatus ? 'S' : 'H';
  EXPECT_EQ(kinds, "SHSHSHSH");
  EXPECT_EQ(board.Hold(), 0u);
}

TEST_F(ConverterTest, ReadyTimeOutAtAnyConversionGivesMinusTen) {
  for (uint32_t averaging : {1u, 4u}) {
    // Goes silent before each conversion in turn: after 0 results for a count of 1, after 0 to 3
    // for a count of 4. Results already summed are dropped, not averaged.
    for (uint64_t taken = 0; taken < averaging; ++taken) {
      SCOPED_TRACE(testing::Message() << "averaging " << averaging << ", silent after " << taken);
      PortDouble fresh;
      BoardModel board(fresh, kBase);
      board.StopAfter(taken);
      cfg.averaging = averaging;
      EXPECT_EQ(ReadVolts(cfg), -10.0);
      EXPECT_EQ(board.TakenResults().size(), taken);
      // Each result releases the hold before the next wait starts, so a time-out leaves it at 0
      // wherever it strikes.
      EXPECT_EQ(board.Hold(), 0u);
    }
  }
}

TEST_F(ConverterTest, LargeAveragingNeitherOverflowsNorDividesByZero) {
  BoardModel board(port, kBase);
  board.SetCodeOf([](uint8_t) { return 1048575u; });
  port.SetLogging(false);
  // 5000 * 1048575 is 5,242,875,000, beyond the 4,294,967,295 that 32 bits hold.
  cfg.averaging = 5000;  // a 32-bit sum would overflow here
  EXPECT_NEAR(ReadVolts(cfg), 4.999990291225, 1e-12);
  EXPECT_EQ(board.TakenResults().size(), 5000u);
  // A count of 0 is raised to 1, so exactly one more result is taken, 5001 in all.
  cfg.averaging = 0;
  EXPECT_NEAR(ReadVolts(cfg), 4.999990291225, 1e-12);
  EXPECT_EQ(board.TakenResults().size(), 5001u);
}

struct ScaleCase {
  uint32_t code;
  uint32_t polarity;
  double volts;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << "code " << c.code << " polarity " << c.polarity; }

class ScalingTest : public ConverterTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScalingTest, ReadVoltsUsesTheDecimalFactors) {
  BoardModel board(port, kBase);
  board.QueueCodes({GetParam().code});
  cfg.polarity = GetParam().polarity;
  EXPECT_NEAR(ReadVolts(cfg), GetParam().volts, 1e-12);
}

// Mid-scale code 524288 does not give exactly 0 V in the bipolar range: the rounded factor makes
// it 524288 * 9.536743e-6 - 5, about -8.6e-8. Polarity 1 scales like polarity 0.
INSTANTIATE_TEST_SUITE_P(EndPoints, ScalingTest,
                         ::testing::Values(ScaleCase{0, 128, -5.0}, ScaleCase{1048575, 128, 4.999990291225},
                                           ScaleCase{1048575, 0, 4.9999956699},
                                           ScaleCase{524288, 128, -8.6016e-8},
                                           // Only 128 is bipolar here.
                                           ScaleCase{1048575, 1, 4.9999956699}));

}  // namespace
