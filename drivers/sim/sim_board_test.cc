// The simulated board's register model, driven port by port on a hand-moved
// clock: detection, calibration, the result grid, coding, settling, noise,
// the digital input and the faults.
#include "sim/sim_board.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "sim/sim_config_read.h"
#include "sim/sim_signal.h"
#include "sim/testing/sim_test_board.h"
#include "support/temp_folder.h"

namespace {

// The calibration time is a field of its own, so setting only the clock would leave the old
// duration in place; both are set together here.
SimConfig WithClock(SimClock clock) {
  SimConfig c;
  c.clock = clock;
  c.calibrationMs = DefaultCalibrationMs(clock);
  return c;
}

constexpr SimClock kClocks[] = {SimClock::k3580kHz, SimClock::k895kHz, SimClock::k224kHz};

// Rounded up, as the board rounds its completion times: at 3500 a second 285.71 becomes 286 us,
// where one result has completed, while at 285 us the count still comes out as 0.
uint64_t PeriodUs(SimClock clock) { return (1000000 + ConversionRate(clock) - 1) / ConversionRate(clock); }

TEST(SimDetection, FindBoardSequenceSeesBusyWhileHeldAndReadyAfterRelease) {
  for (SimClock clock : kClocks) {
    SCOPED_TRACE(ClockName(clock));
    TestBoard t(WithClock(clock));
    t.now = 12345;  // anywhere on the grid
    t.Write(0, 128);
    t.Write(1, 1);
    EXPECT_TRUE(t.Busy()) << "busy while held";
    t.Write(1, 0);
    // The hold took the waiting result out, so after the release nothing is pending until the next
    // grid point, at most one period away.
    EXPECT_TRUE(t.Busy()) << "busy right after the release";
    auto waited = t.WaitReady(2 * PeriodUs(clock));
    ASSERT_TRUE(waited.has_value());
    EXPECT_LE(*waited, PeriodUs(clock)) << "ready within one period of the release";
    // Must leave the waiting result alone: without a hold in force the write returns before it
    // touches any result or calibration state.
    t.Write(1, 0);  // a second release follows a 0: nothing to release
    EXPECT_FALSE(t.Busy());
    t.now += 1;
    EXPECT_FALSE(t.Busy());
  }
}

TEST(SimDetection, BusyUntilTheFirstResult) {
  TestBoard t;
  EXPECT_TRUE(t.Busy());
  t.now = PeriodUs(SimClock::k3580kHz);
  EXPECT_FALSE(t.Busy());
}

TEST(SimDetection, PortsOutsideTheBoardReadAsAnEmptyBus) {
  TestBoard t;
  t.now = 10000;
  // 559 and 564 are the neighbours just outside 560 to 563. Below the base address the unsigned
  // offset wraps round to a huge number, so both the low and the high end are tried.
  for (uint32_t port : {0u, 559u, 564u, 65535u, 0xFFFFFFFFu}) {
    uint8_t value = 0;
    EXPECT_TRUE(BoardRead(t.board, t.now, port, value));
    EXPECT_EQ(value, 255) << port;
    BoardWrite(t.board, t.now, port, 1);  // ignored: the board is not held
  }
  EXPECT_FALSE(t.board.held);
  // By 10000 us results have completed and one waits. Had a stray write of 1 reached the hold
  // port, the board would be held and would read busy.
  EXPECT_FALSE(t.Busy());
}

TEST(SimDetection, NoBoardAnywhere) {
  SimConfig c;
  c.boardPresent = false;
  TestBoard t(c);
  t.now = 100000;
  // Offset 3 is included because 255 also has the busy bit set, so an absent board can never look
  // ready.
  for (uint32_t offset = 0; offset < 4; ++offset) EXPECT_EQ(t.Read(offset), 255);
}

TEST(SimCalibration, EachPhaseIsBusyForHalfTheCalibrationTime) {
  for (SimClock clock : kClocks) {
    SCOPED_TRACE(ClockName(clock));
    SimConfig c = WithClock(clock);
    TestBoard t(c);
    // The board ends a phase once the time is no longer below its end, so one microsecond short of
    // this half is still busy and the exact half is ready.
    const uint64_t halfUs = c.calibrationMs * 1000ull / 2;
    t.now = 5000;
    const uint64_t start = t.now;
    for (bool first : {true, false}) {
      t.CalibrationCommands(128, first);
      EXPECT_EQ(t.board.phase, first ? 1 : 2);
      t.now += halfUs - 1;
      EXPECT_TRUE(t.Busy()) << "busy to the end of the phase";
      t.now += 1;
      EXPECT_FALSE(t.Busy()) << "ready when the phase ends";
    }
    const uint64_t totalMs = (t.now - start) / 1000;
    // Exact, not approximate: milliseconds times 1000 is even, so halving it twice loses no
    // microsecond.
    EXPECT_EQ(totalMs, c.calibrationMs);
    // What the program makes of it: the clock class of its calibrationTime.
    const bool inClass = clock == SimClock::k3580kHz  ? totalMs <= 1500
                         : clock == SimClock::k895kHz ? totalMs > 1500 && totalMs < 5000
                                                      : totalMs >= 5000;
    EXPECT_TRUE(inClass) << totalMs << " ms";
  }
}

TEST(SimCalibration, NoConversionsOrOverrunsDuringAPhase) {
  TestBoard t;
  t.now = 1000;
  t.CalibrationCommands(0, true);
  // Results completed in the first 1000 us have already been counted, so the test compares with
  // these values instead of with zero.
  const uint64_t conversions = t.board.conversions;
  const uint64_t overruns = t.board.overruns;
  t.now += 499000;
  EXPECT_TRUE(t.Busy());
  EXPECT_EQ(t.board.conversions, conversions);
  t.now += 1000;
  EXPECT_FALSE(t.Busy());
  // The grid restarts at the end of the phase, and this access falls exactly on that start, so
  // only the result the phase itself delivers is added.
  EXPECT_EQ(t.board.conversions, conversions + 1) << "the phase ends with one result";
  // The release that started the phase dropped any waiting result, so the one at its end replaces
  // nothing.
  EXPECT_EQ(t.board.overruns, overruns);
}

TEST(SimCalibration, HoldWithoutAPulseStartsNoPhase) {
  TestBoard t;
  t.now = 1000;
  t.Write(1, 1);
  // 48 is 32 + 16, and the 16 belongs to the input number. With bit 6 never raised, no pulse is
  // recorded and the release returns before it would start a phase.
  t.Write(0, 48);  // bit 5 but no bit 6 pulse
  t.Write(1, 0);
  EXPECT_FALSE(t.board.inPhase);
  EXPECT_TRUE(t.WaitReady(PeriodUs(SimClock::k3580kHz)).has_value());
}

TEST(SimResults, OneResultPerPeriodAndOverrunsWhenNotRead) {
  for (SimClock clock : kClocks) {
    SCOPED_TRACE(ClockName(clock));
    TestBoard t(WithClock(clock));
    const uint32_t rate = ConversionRate(clock);
    // Read as fast as they come for one second: every result is taken.
    while (t.now < 1000000) ASSERT_TRUE(t.NextResult(1000000, 3).has_value());
    // Result number rate completes at exactly 1000000 us, so the loop's last turn takes it and the
    // next one is still a whole period away.
    EXPECT_EQ(t.board.taken, rate);
    EXPECT_EQ(t.board.conversions, rate);
    EXPECT_EQ(t.board.overruns, 0u);
    // Leave the board alone for a second: all but the one waiting are overruns.
    t.now = 2000000;
    // Moving the clock alone counts nothing; a port access is needed to bring the counters up to
    // date.
    t.Status();
    EXPECT_EQ(t.board.conversions, 2 * rate);
    // The whole second is caught up in one step with no result waiting before it: of 3500 fresh
    // results 3499 are overwritten and the last one waits.
    EXPECT_EQ(t.board.overruns, rate - 1);
    EXPECT_FALSE(t.Busy());
  }
}

// The rate of each clock class, as the file names the clock, pinned to the
// figures the program's scan-rate limits and statistics windows are built
// on: one simulated second holds exactly that many results.
TEST(SimResults, EachClockClassConvertsAtItsOwnRate) {
  struct Case {
    const char* clock;
    uint64_t perSecond;
  };
  const Case cases[] = {{"3.58MHz", 3500}, {"895kHz", 874}, {"224kHz", 218}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    SimConfig config;
    std::string error;
    ASSERT_TRUE(ParseSimConfig(std::string("clock = ") + c.clock + "\n", "nt786sim.cfg", config, error)) << error;
    TestBoard t(config);
    // Read as they come; the last one completes at the second's end.
    while (t.now < 1000000) ASSERT_TRUE(t.NextResult(1000000, 3).has_value());
    EXPECT_EQ(t.board.taken, c.perSecond);
    // Left alone, the board converts on at the same pace.
    t.now = 3000000;
    t.Status();
    // At whole seconds the grid's integer division leaves no remainder, for example 3000000 * 874
    // / 1000000 = 2622, so equality can be demanded.
    EXPECT_EQ(t.board.conversions, 3 * c.perSecond);
  }
}

TEST(SimResults, AResultCompletingDuringAHoldWaitsForTheRelease) {
  TestBoard t;
  t.now = PeriodUs(SimClock::k3580kHz);
  ASSERT_FALSE(t.Busy());
  t.Write(1, 1);
  // From 286 to 572 us the second result completes. The first was already latched by the hold, so
  // the second finds the waiting place empty and is no overrun.
  t.now += PeriodUs(SimClock::k3580kHz);  // the next result completes while held
  EXPECT_TRUE(t.Busy()) << "busy while held";
  t.Read(0);
  t.Write(1, 0);
  EXPECT_FALSE(t.Busy());
  EXPECT_EQ(t.board.overruns, 0u);
  EXPECT_EQ(t.board.taken, 1u);
}

TEST(SimResults, TakenCountsTheLowByteReadWhileLatchedOnce) {
  TestBoard t;
  t.now = 1000;
  t.Write(1, 1);
  t.Read(0);
  // The first read cleared the untaken mark, so reading the low byte again, as here, does not
  // count twice.
  t.Read(0);
  t.Write(1, 0);
  EXPECT_EQ(t.board.taken, 1u);
  t.Read(0);  // without a hold: the last latched result, not taken again
  EXPECT_EQ(t.board.taken, 1u);
}

// The bipolar range puts -5 to 5 V on 2^20 codes, the unipolar one 0 to 5 V, and values beyond an
// end stay at that end's code. 4.99999 V bipolar is 1048574.95 counts and must give 1048575, so
// coding goes to the nearest count; 1 V unipolar is 209715.2 and gives 209715.
TEST(SimCoding, BothEndsOfBothRanges) {
  struct Case {
    double volts;
    uint32_t control;
    uint32_t code;
  } cases[] = {
      {-5.0, 128, 0},      {-6.0, 128, 0},         {0.0, 128, 524288}, {4.99999, 128, 1048575},
      {5.0, 128, 1048575}, {7.0, 128, 1048575},    {0.0, 0, 0},        {-1.0, 0, 0},
      {2.5, 0, 524288},    {4.999997, 0, 1048575}, {5.0, 0, 1048575},  {1.0, 0, 209715},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.volts << " V, control " << c.control);
    SimConfig config;
    config.noiseUv = 0;
    config.inputs[0].volts = c.volts;
    TestBoard t(config);
    // The range is applied when a result completes, not when it is read, so control is written
    // before the result is awaited.
    t.Write(0, c.control);
    auto code = t.NextResult();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, c.code);
  }
}

TEST(SimCoding, HighNibbleOfOffsetTwoReadsZero) {
  SimConfig config;
  config.inputs[0].volts = 4.9;
  TestBoard t(config);
  t.Write(0, 128);
  ASSERT_TRUE(t.WaitReady(1000).has_value());
  t.Write(1, 1);
  EXPECT_EQ(t.Read(2) & 0xF0, 0);
  // 4.9 V bipolar is about code 1038090, and dividing by 65536 leaves 15 for the top four bits.
  EXPECT_EQ(t.Read(2), 15);
}

TEST(SimSettling, OneSettlingTimeAfterAChangeTheReadingIsWithinOneCount) {
  for (SimClock clock : kClocks) {
    for (uint32_t control : {128u, 0u}) {
      SCOPED_TRACE(testing::Message() << ClockName(clock) << " control " << control);
      SimConfig c = WithClock(clock);
      c.noiseUv = 0;
      c.inputs[3].volts = -4.9;
      c.inputs[20].volts = 4.9;
      TestBoard t(c);
      t.Write(0, control + 3);
      // Far beyond 40 time constants, where the board returns the input's exact signal, so the
      // next change starts from a true -4.9 V.
      t.now = 10 * SettlingMs(clock) * 1000ull;
      // Takes the result converted before the change; otherwise it would be mistaken for the early
      // reading below.
      t.NextResult();
      const uint32_t target = CodeForVolts(4.9, control == 128);
      t.Write(0, control + 20);
      const uint64_t changed = t.now;
      auto early = t.NextResult();
      ASSERT_TRUE(early.has_value());
      // Codes are unsigned, so they are widened to signed before subtracting; a reading below the
      // target would otherwise wrap.
      EXPECT_GT(std::abs(int64_t(*early) - int64_t(target)), 1000) << "not settled at once";
      // Measured from the write, not from the early result. The time constant is a fourteenth of
      // the settling time, so 9.8 V * e^-14 leaves about 8 uV. One count is 9.5 uV bipolar and 4.8
      // uV unipolar, so there is little room for a larger step or a shorter wait.
      t.now = changed + SettlingMs(clock) * 1000ull;
      auto settled = t.NextResult();
      ASSERT_TRUE(settled.has_value());
      EXPECT_LE(std::abs(int64_t(*settled) - int64_t(target)), 1);
    }
  }
}

TEST(SimSettling, HalfWayAfterOneTimeConstant) {
  SimConfig c;
  c.noiseUv = 0;
  c.inputs[1].volts = 1.0;
  TestBoard t(c);
  t.now = 1000000;
  t.Write(0, 1);
  const double tauUs = 142000.0 / 14;
  // After one time constant 1 - 1/e, about 63 %, of the step from 0 to 1 V is covered. Cutting
  // 10142.86 us to whole microseconds shifts this by about 3e-5, within the tolerance.
  EXPECT_NEAR(NoiselessVolts(t.board, t.now + uint64_t(tauUs)), 1.0 - std::exp(-1.0), 1e-4);
}

TEST(SimSignals, SineFollowsTheClock) {
  SimConfig c;
  c.noiseUv = 0;
  c.inputs[0] = {SignalKind::kSine, 1.0, 2.0, 10.0};  // 1 V offset, 2 V amplitude, 10 Hz
  TestBoard t(c);
  // At 10 Hz a cycle lasts 100000 us. A quarter cycle gives the peak, 1 + 2 = 3 V, and half a
  // cycle later the trough, 1 - 2 = -1 V.
  t.now = 1000000 + 25000;  // a quarter period into a cycle
  EXPECT_NEAR(NoiselessVolts(t.board, t.now), 3.0, 1e-6);
  t.now += 50000;
  EXPECT_NEAR(NoiselessVolts(t.board, t.now), -1.0, 1e-6);
}

TEST(SimNoise, RmsWithinTenPercentOfNoiseUv) {
  for (double uv : {10.0, 100.0, 1000.0}) {
    SCOPED_TRACE(uv);
    SimConfig c;
    c.noiseUv = uv;
    c.seed = 7;
    c.inputs[0].volts = 1.0;
    TestBoard t(c);
    t.Write(0, 128);
    const double lsbUv = 10e6 / 1048576;
    double sum = 0, sumSq = 0;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
      auto code = t.NextResult(10000, 20);
      ASSERT_TRUE(code.has_value());
      // Code 0 stands for -5 V here, so these values sit 5 V too high; the constant offset drops
      // out when the squared mean is subtracted.
      double v = *code * lsbUv;
      sum += v;
      sumSq += v * v;
    }
    double mean = sum / n;
    double rms = std::sqrt(sumSq / n - mean * mean);
    // Coding adds a quantisation noise of one count / sqrt(12).
    double expected = std::sqrt(uv * uv + lsbUv * lsbUv / 12);
    // For 10 uV the expected figure is about 10.4 uV. With 3000 samples the estimate scatters by
    // little more than 1 %, so the 10 % band leaves ample room.
    EXPECT_NEAR(rms, expected, 0.1 * expected);
  }
}

TEST(SimNoise, SameSeedSameReadings) {
  auto readings = [](uint64_t seed) {
    SimConfig c;
    c.seed = seed;
    c.noiseUv = 500;
    TestBoard t(c);
    std::vector<uint32_t> codes;
    for (int i = 0; i < 20; ++i) codes.push_back(*t.NextResult());
    return codes;
  };
  // Each noise sample depends only on the seed and the conversion number, so equal seeds polled in
  // the same way must give equal codes.
  EXPECT_EQ(readings(3), readings(3));
  EXPECT_NE(readings(3), readings(4));
}

TEST(SimDigitalInput, ModesShowInStatusBitFour) {
  struct Case {
    DigitalInputMode mode;
    uint64_t after;
    bool activeAtStart;
    bool activeAfterThree;
  } cases[] = {
      {DigitalInputMode::kOff, 0, false, false},
      {DigitalInputMode::kOn, 0, true, true},
      {DigitalInputMode::kAfter, 3, false, true},
      {DigitalInputMode::kAfter, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << " after " << c.after);
    SimConfig config;
    config.digitalInput = c.mode;
    config.digitalAfter = c.after;
    TestBoard t(config);
    ASSERT_TRUE(t.WaitReady(1000).has_value());
    // The bit is inverted: 0 means the input is active.
    EXPECT_EQ((t.Status() & 16) == 0, c.activeAtStart);
    for (int i = 0; i < 2; ++i) t.NextResult();
    if (c.mode == DigitalInputMode::kAfter && c.after == 3) {
      EXPECT_EQ(t.Status() & 16, 16) << "not yet: two taken";
    }
    t.NextResult();
    ASSERT_TRUE(t.WaitReady(1000).has_value());
    EXPECT_EQ((t.Status() & 16) == 0, c.activeAfterThree);
    // The 0x7F mask leaves the busy bit out and ~16 the digital input, so only the remaining bits
    // must be 0.
    EXPECT_EQ(t.Status() & ~16 & 0x7F, 0) << "other bits read 0";
  }
}

TEST(SimDigitalInput, FileModeFollowsThePathWithinFiftyMilliseconds) {
  ScopedTempFolder dir("nt786sim");
  ASSERT_TRUE(dir.Made());
  const std::string path = dir.Path("trigger");
  SimConfig config;
  config.digitalInput = DigitalInputMode::kFile;
  config.digitalPath = path;
  TestBoard t(config);
  t.now = 1000;
  // The first status read always looks at the file and starts the 50 ms interval. The next look
  // comes exactly 50000 us later, the earliest moment the board checks again.
  EXPECT_EQ(t.Status() & 16, 16);
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  t.now += 50000;
  EXPECT_EQ(t.Status() & 16, 0);
  unlink(path.c_str());
  t.now += 50000;
  EXPECT_EQ(t.Status() & 16, 16);
}

TEST(SimFaults, StopAfterGivesNoResultOnceNWereTaken) {
  SimConfig c;
  c.fault = FaultMode::kStopAfter;
  c.stopAfter = 5;
  TestBoard t(c);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.NextResult().has_value()) << i;
  // Once the fifth result is taken, the board no longer advances its grid, so waiting longer
  // cannot produce a sixth.
  EXPECT_FALSE(t.NextResult(2000000, 100).has_value());
  EXPECT_EQ(t.board.taken, 5u);
}

TEST(SimFaults, StopAfterHoldsBackAResultThatCameDuringTheLastHold) {
  SimConfig c;
  c.fault = FaultMode::kStopAfter;
  c.stopAfter = 1;
  TestBoard t(c);
  ASSERT_TRUE(t.WaitReady(1000).has_value());
  t.Write(1, 1);
  t.now += 400;  // the next result completes while held
  // The access first completes the second result, as none has been taken yet, and then counts the
  // first as taken. That reaches the limit of 1 and drops the second, so the release finds nothing
  // waiting.
  t.Read(0);
  t.Write(1, 0);
  EXPECT_TRUE(t.Busy());
}

TEST(SimFaults, CalibrationFailsNeverEndsAPhase) {
  SimConfig c;
  c.fault = FaultMode::kCalibrationFails;
  TestBoard t(c);
  t.now = 1000;
  t.CalibrationCommands(128, true);
  t.now += 200000000;  // longer than the program ever waits
  // With this fault the board returns from its update before it compares times, so no wait is long
  // enough, and the release had already cleared the waiting result.
  EXPECT_TRUE(t.Busy());
}

TEST(SimFaults, ReadFailsFailsEveryRead) {
  SimConfig c;
  c.fault = FaultMode::kReadFails;
  TestBoard t(c);
  t.now = 100000;
  // Port 0 lies outside the board and would normally read 255; the fault is tested before the
  // address, so it fails too.
  for (uint32_t port : {560u, 561u, 562u, 563u, 0u}) {
    uint8_t value = 0;
    EXPECT_FALSE(BoardRead(t.board, t.now, port, value)) << port;
  }
}

}  // namespace
