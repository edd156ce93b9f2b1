// The instrument on a recording board: what each command does to the board
// and answers, the settings and their start-up values, the status model, the
// scan set-up's limits and the run commands against a scripted run source;
// then the real protocol on the board model and the fake clock.
#include "instrument/instrument.h"
#include "instrument/instrument_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"
#include "instrument/testing/no_run_source.h"
#include "scpi/scpi_parser.h"
#include "scpi/scpi_splitter.h"
#include "support/error_queue.h"

namespace {

// Stands in for the board: every call leaves one line of text in calls, in the order made, so a
// test can compare the whole sequence at once. The three values above the methods are what the
// board will report, and a test changes them between commands.
struct RecordingBoard : InstrumentBoard {
  std::vector<std::string> calls;
  bool found = true;
  bool calibrates = true;
  double volts = 1.25;
  bool Find(uint32_t base) override {
    calls.push_back("find " + std::to_string(base));
    return found;
  }
  bool Calibrate(Configuration& cfg) override {
    calls.push_back("calibrate " + std::to_string(cfg.polarity));
    // One more than the start-up's 1000, so a test can tell a fresh calibration time from the one
    // the instrument began with. A failed calibration leaves cfg as it was.
    if (calibrates) cfg.calibrationTime = 1001;
    return calibrates;
  }
  void Select(const Configuration& cfg, uint32_t code) override {
    // Range and input are recorded as one sum. Bipolar is 128, so input 5 appears as "select 133";
    // unipolar is 0, so input 2 appears as "select 2".
    calls.push_back("select " + std::to_string(cfg.polarity + code));
  }
  void Settle(const Configuration&) override { calls.push_back("settle"); }
  double Read(Configuration& cfg) override {
    calls.push_back("read " + std::to_string(cfg.channelCode) + " x" + std::to_string(cfg.averaging));
    return volts;
  }
  // Hands the calls over and leaves the list empty, so the next comparison covers only what came
  // after.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

// A run source that does what it is told and records it.
struct ScriptedRuns : RunSource {
  std::vector<RunRequest> started;
  int aborts = 0;
  bool running = false;
  bool finished = false;
  bool endedByInput = false;
  RunOutcome outcome;
  std::vector<double> waiting;
  // Only the flags change: waiting and outcome stay as the test last set them, and the run goes on
  // until the test or an Abort ends it.
  bool Start(const RunRequest& request, std::string&) override {
    started.push_back(request);
    running = true;
    finished = false;
    return true;
  }
  // Only a run that was going on becomes a finished one. An ABORt without a run must not give
  // FETCh? something to answer.
  void Abort() override {
    ++aborts;
    if (running) finished = true;
    running = false;
  }
  bool Running() const override { return running; }
  bool Finished() const override { return finished; }
  bool EndedByInput() const override { return endedByInput; }
  // While a run goes on there is no end to tell, so the default outcome is given, whatever the
  // test has already put in outcome.
  RunOutcome LastEnd() const override { return running ? RunOutcome{} : outcome; }
  uint64_t ReadingsWaiting() const override { return waiting.size(); }
  void CopyReadings(uint64_t most, std::vector<double>& volts) const override {
    // Asking for more than there is gives what there is: most = 5 with two readings waiting copies
    // two.
    const size_t n = std::min<uint64_t>(most, waiting.size());
    volts.insert(volts.end(), waiting.begin(), waiting.begin() + static_cast<long>(n));
  }
  // Differs from CopyReadings by the erase alone: DATA:REMove? uses up the readings, FETCh? leaves
  // them.
  void TakeReadings(uint64_t most, std::vector<double>& volts) override {
    const size_t n = std::min<uint64_t>(most, waiting.size());
    volts.insert(volts.end(), waiting.begin(), waiting.begin() + static_cast<long>(n));
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<long>(n));
  }
  void Discard() override {
    // Abort comes first because it sets finished for a run that was going on; the next line takes
    // that back, so no finished run is left.
    Abort();
    finished = false;
    endedByInput = false;
    waiting.clear();
  }
};

// The demo's set-up: four codes 0..3, averaging 1, 150 ms delay, 1.5 scans
// a second, 20 scans, bipolar, calibrated in the 3.58 MHz class.
Configuration DemoStartUp() {
  Configuration cfg;
  cfg.scanRate = 1.5;
  cfg.averaging = 1;
  cfg.interChannelDelay = 150;
  cfg.pointsPerScan = 4;
  cfg.scansPerRun = 20;
  cfg.polarity = kBipolarRange;
  // The table's first point is at index 1, so code 0 goes to controlCodes[1] and code 3 to
  // controlCodes[4].
  for (uint32_t i = 0; i < 4; ++i) cfg.controlCodes[i + 1] = i;
  cfg.calibrationTime = 1000;
  return cfg;
}

// One line as a session carries it out.
std::string Ask(Instrument& instrument, std::string_view line) { return RunLine(instrument, line); }

// Takes the errors out of the queue as it lists them, so a second call shows only what was added
// since.
std::vector<std::string> Errors(Instrument& instrument) { return DrainErrors(instrument.Status()); }

// An instrument on the recording board with the demo's set-up, its status
// clear; Runs is what carries out its runs.
template <typename Runs>
class InstrumentOn : public ::testing::Test {
 protected:
  // The order of these three matters: members are built from top to bottom, and the instrument is
  // given the board and the runs, which must exist before it and outlast it.
  RecordingBoard board;
  Runs runs;
  Instrument instrument{board, runs, DemoStartUp()};
  // Takes away the power-on event as well, which would otherwise add 128 to the first *ESR? of
  // every test.
  void SetUp() override { instrument.Status().Clear(); }
};

using InstrumentTest = InstrumentOn<NoRunSource>;

TEST_F(InstrumentTest, IdentifiesItself) {
  EXPECT_EQ(Ask(instrument, "*IDN?").rfind("adc786,Model 786,0,", 0), 0u);
  // The version comes from the build's macro, so this check needs no change when the version does.
  EXPECT_EQ(Ask(instrument, "*IDN?"), std::string("adc786,Model 786,0,") + ADC786_VERSION);
  EXPECT_EQ(Ask(instrument, "SYST:VERS?"), "1999.0");
  EXPECT_TRUE(board.calls.empty());
}

struct SettingCase {
  const char* set;
  const char* query;
  const char* answer;
};

// All rows run on one instrument, one after the other, so each set-up builds on the rows before. A
// DEF row proves something only because an earlier row moved the value: AVER:COUN goes from 3 back
// to 1.
TEST_F(InstrumentTest, SettingsReadBackAsSet) {
  // Some rows show rounding: 2.6 averages become 3, and 0.2004 s becomes 200 ms, read back as 0.2.
  // The delay returns to 0.15 s before TRIG:TIM DEF, since four points 0.2 s apart take over 0.8
  // s, more than the default period of 1 / 1.5 = 0.667 s.
  const SettingCase cases[] = {
      {"VOLT:RANG:LOW 0", "VOLT:RANG:LOW?", "0"},
      {"SENS:VOLT:DC:RANG:LOW MIN", "VOLTage:RANGe:LOWer?", "-5"},
      {"volt:rang:low max", "VOLT:DC:RANG:LOW?", "0"},
      {"VOLT:RANG:LOW DEF", "VOLT:RANG:LOW?", "-5"},
      {"AVER:COUN 16", "AVER:COUN?", "16"},
      {"SENS:AVER:COUN MAX", "AVERage:COUNt?", "256"},
      {"AVER:COUN 2.6", "AVER:COUN?", "3"},
      {"AVER:COUN DEF", "AVER:COUN?", "1"},
      {"ROUT:SCAN (@3:1,8)", "ROUT:SCAN?", "(@3,2,1,8)"},
      {"ROUT:CHAN:DEL 0.25", "ROUT:CHAN:DEL?", "0.25"},
      {"ROUT:CHAN:DEL 0.2004", "ROUT:CHAN:DEL?", "0.2"},
      {"ROUT:CHAN:DEL DEF", "ROUT:CHAN:DEL?", "0.15"},
      {"TRIG:TIM 2.5", "TRIG:TIM?", "2.5"},
      {"TRIG:TIM DEF", "TRIG:TIM?", "0.6666666666666666"},
      {"TRIG:COUN INF", "TRIG:COUN?", "+9.9E+37"},
      {"TRIG:COUN 1000", "TRIG:COUN?", "1000"},
      {"TRIG:COUN 9.9E37", "TRIG:COUN?", "+9.9E+37"},
      {"TRIG:COUN MAX", "TRIG:COUN?", "4294967295"},
      {"TRIG:COUN DEF", "TRIG:COUN?", "20"},
      {"FORM REAL,64", "FORM?", "REAL,64"},
      {"FORM:DATA ASC", "FORMat:DATA?", "ASC"},
      {"*ESE 36", "*ESE?", "36"},
  };
  for (const SettingCase& c : cases) {
    Ask(instrument, c.set);
    EXPECT_EQ(Ask(instrument, c.query), c.answer) << c.set;
  }
  EXPECT_TRUE(Errors(instrument).empty());
  EXPECT_TRUE(board.calls.empty()) << "settings alone never reach the board";
}

TEST_F(InstrumentTest, ResetBringsBackTheStartUpSettingsAndKeepsTheStatus) {
  // Every setting is moved off its start-up value, or the check after *RST would prove nothing.
  // COUN INF has no colon before it, so it is read under TRIGger, like the unit before it.
  Ask(instrument, "VOLT:RANG:LOW 0;:AVER:COUN 8;:ROUT:SCAN (@9);:TRIG:TIM 5;COUN INF;:FORM REAL;*ESE 4");
  Ask(instrument, "BOGUS");
  Ask(instrument, "*RST");
  EXPECT_EQ(Ask(instrument, "VOLT:RANG:LOW?;:AVER:COUN?;:ROUT:SCAN?;:ROUT:CHAN:DEL?;:TRIG:TIM?;COUN?;:FORM?"),
            "-5;1;(@0,1,2,3);0.15;0.6666666666666666;20;ASC");
  // The enable mask of 4 and the one error from BOGUS both outlive *RST: it resets settings, not
  // status.
  EXPECT_EQ(Ask(instrument, "*ESE?;:SYST:ERR:COUN?"), "4;1");
}

// The instrument remembers which input was last selected and settled, and the recorded calls show
// when that memory is used.
TEST_F(InstrumentTest, MeasureSettlesOnlyWhenTheInputChanges) {
  EXPECT_EQ(Ask(instrument, "MEAS? (@5)"), "+1.2500000E+00");
  // 133 is 128 for bipolar plus input 5. No calibration comes first, because the start-up
  // configuration already holds one for this range.
  EXPECT_EQ(board.Take(), (std::vector<std::string>{"select 133", "settle", "read 5 x1"}));
  board.volts = -2.5;
  EXPECT_EQ(Ask(instrument, "MEAS:VOLT:DC? (@5);:MEASure:VOLTage? (@5)"), "-2.5000000E+00;-2.5000000E+00");
  // Same range and same input: neither reading selects or settles, whether it comes in a new line
  // or later in the same one.
  EXPECT_EQ(board.Take(), (std::vector<std::string>{"read 5 x1", "read 5 x1"}));
  Ask(instrument, "AVER:COUN 16");
  Ask(instrument, "MEAS? (@21)");
  EXPECT_EQ(board.Take(), (std::vector<std::string>{"select 149", "settle", "read 21 x16"}));
  EXPECT_TRUE(Errors(instrument).empty());
}

// The range command changes a setting only; the board learns of it at the next reading. That is
// why calls is still empty after VOLT:RANG:LOW 0.
TEST_F(InstrumentTest, ARangeChangeCalibratesInTheNewRangeAtTheNextReading) {
  Ask(instrument, "MEAS? (@2)");
  board.Take();
  Ask(instrument, "VOLT:RANG:LOW 0");
  EXPECT_TRUE(board.calls.empty());
  // Two readings on one line: the first calibrates, selects and settles, and the second finds all
  // that done and just reads.
  Ask(instrument, "MEAS? (@2);MEAS? (@2)");
  EXPECT_EQ(board.Take(),
            (std::vector<std::string>{"calibrate 0", "select 2", "settle", "read 2 x1", "read 2 x1"}));
  // Back to the start-up range: calibrated again, since the board's
  // calibration holds for the range it was made in.
  Ask(instrument, "*RST;MEAS? (@2)");
  EXPECT_EQ(board.Take(), (std::vector<std::string>{"calibrate 128", "select 130", "settle", "read 2 x1"}));
}

TEST_F(InstrumentTest, AConverterThatStopsAnsweringGivesNotANumberAndAHardwareError) {
  Ask(instrument, "MEAS? (@1)");
  // With -10 V from the board the reading counts as timed out. The query still answers, with
  // 9.91E+37, so the client that waits for a value gets one, and the queue says why.
  board.volts = -10.0;
  EXPECT_EQ(Ask(instrument, "MEAS? (@1)"), "9.91E+37");
  EXPECT_EQ(Errors(instrument),
            (std::vector<std::string>{"-240,\"Hardware error;the converter gave no result within 500 ms\""}));
  // The converter works again. Input 1 was settled before the failure, so a select now can only
  // come from the memory having been dropped.
  board.volts = 0.5;
  board.Take();
  EXPECT_EQ(Ask(instrument, "MEAS? (@1)"), "+5.0000000E-01");
  EXPECT_EQ(board.Take(), (std::vector<std::string>{"select 129", "settle", "read 1 x1"}))
      << "after a time-out the input is settled afresh";
}

TEST_F(InstrumentTest, AFailedCalibrationIsTriedAgainAtTheNextReading) {
  board.calibrates = false;
  // The "1" belongs to *OPC?. The refused MEAS? adds neither text nor a stray ";" before it, and
  // the line goes on to its next unit.
  EXPECT_EQ(Ask(instrument, "VOLT:RANG:LOW 0;:MEAS? (@4);*OPC?"), "1") << "a refused reading answers nothing";
  EXPECT_EQ(
      Errors(instrument),
      (std::vector<std::string>{"-240,\"Hardware error;the calibration in the unipolar range did not finish\""}));
  // The range is not set again here: the calibration is still owed from the failed attempt, so the
  // next MEAS? makes it before it selects input 4.
  board.calibrates = true;
  board.Take();
  EXPECT_EQ(Ask(instrument, "MEAS? (@4)"), "+1.2500000E+00");
  EXPECT_EQ(board.Take(), (std::vector<std::string>{"calibrate 0", "select 4", "settle", "read 4 x1"}));
}

// Three outcomes in turn: found and calibrated, not found, and found but not calibrated. The last
// two both answer 1, and only the error text tells them apart.
TEST_F(InstrumentTest, SelfTestSearchesAndCalibrates) {
  EXPECT_EQ(Ask(instrument, "*TST?"), "0");
  EXPECT_EQ(board.Take(), (std::vector<std::string>{"find 560", "calibrate 128"}));
  board.found = false;
  EXPECT_EQ(Ask(instrument, "*TST?"), "1");
  // Without a board there is nothing to calibrate, so the search is the only call.
  EXPECT_EQ(board.Take(), (std::vector<std::string>{"find 560"}));
  board.found = true;
  board.calibrates = false;
  EXPECT_EQ(Ask(instrument, "*TST?"), "1");
  EXPECT_EQ(Errors(instrument),
            (std::vector<std::string>{
                "-330,\"Self-test failed;no Model 786 answers at address 560\"",
                "-330,\"Self-test failed;the calibration in the bipolar range did not finish\""}));
}

// A remote client works out the clock class and names the address from
// these, so they follow the board's last calibration.
TEST_F(InstrumentTest, TellsTheBoardsAddressAndCalibrationTime) {
  // The time is held in milliseconds and answered in seconds: 1000 gives 1, and after CAL? the
  // recording board's 1001 gives 1.001.
  EXPECT_EQ(Ask(instrument, "SYST:BOAR:ADDR?;:CAL:TIME?"), "560;1");
  EXPECT_EQ(Ask(instrument, "CAL?;:CAL:TIME?"), "0;1.001");
  EXPECT_EQ(Errors(instrument), std::vector<std::string>{});
}

TEST_F(InstrumentTest, CalibrationAnswersZeroOnSuccess) {
  // Input 0 is selected and settled here, so that the last check can show this being lost.
  Ask(instrument, "MEAS? (@0)");
  board.Take();
  EXPECT_EQ(Ask(instrument, "CAL?;:CALibration:ALL?"), "0;0");
  board.calibrates = false;
  EXPECT_EQ(Ask(instrument, "CAL?"), "1");
  EXPECT_EQ(Errors(instrument),
            (std::vector<std::string>{
                "-340,\"Calibration failed;the calibration in the bipolar range did not finish\""}));
  board.calibrates = true;
  board.Take();
  // The range never changed, yet the reading calibrates, selects and settles: a failed CAL? leaves
  // no calibration to rely on.
  Ask(instrument, "MEAS? (@0)");
  EXPECT_EQ(board.Take(), (std::vector<std::string>{"calibrate 128", "select 128", "settle", "read 0 x1"}));
}

TEST_F(InstrumentTest, APeriodBelowTheSetUpsShortestIsRefusedNamingIt) {
  // Four points of one conversion (1/3500 s), 150 ms apart, 0.3 ms each.
  const double shortest = 4 * (0.150 + 1.0 / 3500 + 0.0003);
  // Worked out: 0.150 + 0.000286 + 0.0003 is 0.150586 s a point, and four points take 0.602343 s.
  // The 0.6 s tried below is therefore just too short.
  Ask(instrument, "TRIG:TIM MIN");
  const std::string minimum = Ask(instrument, "TRIG:TIM?");
  EXPECT_NEAR(std::strtod(minimum.c_str(), nullptr), shortest, 1e-12);
  Ask(instrument, "TRIG:TIM 0.6");
  EXPECT_EQ(Errors(instrument),
            (std::vector<std::string>{"-222,\"Data out of range;the shortest period of this set-up is " +
                                      minimum + " s\""}));
  EXPECT_EQ(Ask(instrument, "TRIG:TIM?"), minimum) << "a refused period changes nothing";
  // The limit goes out as text and comes back as a number. If the text were rounded down, the
  // instrument would refuse the very value it had named.
  Ask(instrument, "TRIG:TIM " + minimum);
  EXPECT_TRUE(Errors(instrument).empty()) << "the shortest as named is taken";
  // One point: the highest scan rate of every set-up, 1000 a second.
  Ask(instrument, "ROUT:SCAN (@7);:TRIG:TIM MIN");
  EXPECT_EQ(Ask(instrument, "TRIG:TIM?"), "0.001");
}

TEST_F(InstrumentTest, StatusRegistersFollowTheErrors) {
  EXPECT_EQ(Ask(instrument, "*ESR?"), "0");  // the fixture's *CLS took power-on away
  // 48 enables the events 32 (command error) and 16 (execution error). The bad header then gives 4
  // for the error queue plus 32 for the event summary, 36 in all; the second *STB? adds 16 because
  // the first answer is already waiting, which makes 52.
  Ask(instrument, "*ESE 48");
  Ask(instrument, "NOT:A:COMMAND");
  // The error queue and an enabled event; then also the answer before it.
  EXPECT_EQ(Ask(instrument, "*STB?;*STB?"), "36;52");
  // Reading the event register empties it, so the second query on the same line already answers 0.
  EXPECT_EQ(Ask(instrument, "*ESR?;*ESR?"), "32;0");
  Ask(instrument, "AVER:COUN 999");
  EXPECT_EQ(Ask(instrument, "SYST:ERR:COUN?;:SYST:ERR?;:SYST:ERR:NEXT?"),
            "2;-113,\"Undefined header;NOT:A:COMMAND\";-222,\"Data out of range;1 to 256\"");
  // The value out of range left 16 in the event register, and *OPC with no run going on adds 1 at
  // once: 17.
  Ask(instrument, "*OPC");
  EXPECT_EQ(Ask(instrument, "*ESR?;*OPC?"), "17;1");
  // An error does not end the line: BAD is queued, then *CLS still runs and removes it. The enable
  // mask of 48 stays.
  Ask(instrument, "BAD;*CLS");
  EXPECT_EQ(Ask(instrument, "*STB?;:SYST:ERR?;*ESE?"), "0;0,\"No error\";48");
}

TEST_F(InstrumentTest, ServiceRequestEnableGivesTheMasterSummary) {
  // Only the error queue's bit, 4, may request service. The waiting answer gives 16 without the
  // summary bit 64; once BOGUS is queued the sum is 64 + 4 = 68.
  Ask(instrument, "*SRE 4");
  EXPECT_EQ(Ask(instrument, "*SRE?;*STB?"), "4;16") << "MAV alone, not enabled";
  Ask(instrument, "BOGUS");
  EXPECT_EQ(Ask(instrument, "*STB?"), "68") << "the error queue is enabled: MSS";
  // 255 without bit 6, which is 64, leaves 191.
  Ask(instrument, "*SRE 255");
  EXPECT_EQ(Ask(instrument, "*SRE?"), "191") << "bit 6 of the mask is no part of it";
  Ask(instrument, "*CLS");
  EXPECT_EQ(Ask(instrument, "*STB?;*SRE?"), "0;191") << "*CLS leaves the mask";
}

TEST_F(InstrumentTest, SettingsQueriesAnswerMinMaxAndDefault) {
  // The period of 2 s is taken while the delay is still 0.15 s. The delay of 1 s then makes four
  // points need more than 4 s, yet TRIG:TIM? goes on answering 2: a period once accepted is judged
  // again only when a run starts.
  Ask(instrument, "AVER:COUN 8;:TRIG:TIM 2;COUN 5;:VOLT:RANG:LOW 0;:ROUT:CHAN:DEL 1");
  // Asking for a limit or the default changes nothing: the plain query at the end still gives 8.
  EXPECT_EQ(Ask(instrument, "AVER:COUN? MIN;COUN? MAX;COUN? DEF;COUN?"), "1;256;1;8");
  EXPECT_EQ(Ask(instrument, "VOLT:RANG:LOW? MIN;LOW? MAX;LOW? DEF;LOW?"), "-5;0;-5;0");
  EXPECT_EQ(Ask(instrument, "ROUT:CHAN:DEL? MIN;DEL? MAX;DEL? DEF"), "0;4294967.295;0.15");
  EXPECT_EQ(Ask(instrument, "TRIG:COUN? MIN;COUN? MAX;COUN? DEF"), "1;4294967295;20");
  EXPECT_EQ(Ask(instrument, "TRIG:TIM? MAX;TIM? DEF;TIM?"), "4294967.295;0.6666666666666666;2");
  // This limit depends on the set-up of the moment, averaging and delay included, so the test
  // compares the query with what TRIG:TIM MIN sets instead of with a fixed number.
  const std::string shortest = Ask(instrument, "TRIG:TIM? MIN");
  Ask(instrument, "TRIG:TIM MIN");
  EXPECT_EQ(Ask(instrument, "TRIG:TIM?"), shortest);
  Ask(instrument, "TRIG:TIM MAX");
  EXPECT_EQ(Ask(instrument, "TRIG:TIM?"), "4294967.295");
  // Suffixes are scaled to seconds and volts: 10 ms is 0.01 and -5000 mV is -5. The scan is cut to
  // one point before the period is set, as four points 0.5 s apart could not fit into 10 ms.
  Ask(instrument, "ROUT:CHAN:DEL 0.5S;:ROUT:SCAN (@1);:TRIG:TIM 10 ms;:VOLT:RANG:LOW -5000 mV");
  EXPECT_EQ(Ask(instrument, "TRIG:TIM?;:ROUT:CHAN:DEL?;:VOLT:RANG:LOW?"), "0.01;0.5;-5");
  EXPECT_TRUE(Errors(instrument).empty());
}

// Built without the fixture, whose SetUp would have cleared the event this test looks for. The
// first read gives 128 and takes it away.
TEST(InstrumentPowerOn, FirstEventStatusReadShowsPowerOn) {
  RecordingBoard board;
  NoRunSource runs;
  Instrument instrument(board, runs, DemoStartUp());
  EXPECT_EQ(Ask(instrument, "*ESR?;*ESR?"), "128;0");
}

TEST_F(InstrumentTest, WithoutRunSupportARunIsRefusedAndNothingWaits) {
  Ask(instrument, "INIT");
  // The last element is empty but it is an answer: DATA:REMove? with no readings succeeds with no
  // text, which leaves the ";" at the end. FETCh? below is refused instead and leaves nothing.
  EXPECT_EQ(Ask(instrument, "DATA:POIN?;:STAT:OPER:COND?;:DATA:REM? 5"), "0;0;");
  Ask(instrument, "ABOR");
  EXPECT_EQ(Ask(instrument, "FETC?"), "");
  EXPECT_EQ(Errors(instrument), (std::vector<std::string>{"-200,\"Execution error;no run support yet\"",
                                                          "-230,\"Data corrupt or stale;no finished run\""}));
}

using RunCommandsTest = InstrumentOn<ScriptedRuns>;

TEST_F(RunCommandsTest, InitiateHandsTheSetUpToTheRunSource) {
  // Every value differs from the start-up's, so one that was not handed over would show. Input 5
  // is listed twice, which the scan must keep as two points.
  Ask(instrument, "ROUT:SCAN (@5,17,5);:ROUT:CHAN:DEL 0.2;:AVER:COUN 4;:TRIG:TIM 2;COUN 7;:INIT");
  ASSERT_EQ(runs.started.size(), 1u);
  const Configuration& cfg = runs.started[0].cfg;
  EXPECT_EQ(cfg.pointsPerScan, 3u);
  EXPECT_EQ(std::vector<uint32_t>(cfg.controlCodes.begin() + 1, cfg.controlCodes.begin() + 4),
            (std::vector<uint32_t>{5, 17, 5}));
  EXPECT_EQ(cfg.interChannelDelay, 200u);
  EXPECT_EQ(cfg.averaging, 4u);
  // The run source takes a rate, not a period: 2 s between scans is 0.5 scans a second.
  EXPECT_EQ(cfg.scanRate, 0.5);
  EXPECT_EQ(cfg.scansPerRun, 7u);
  EXPECT_EQ(cfg.polarity, kBipolarRange);
  EXPECT_EQ(cfg.adcAddress, 560u);
  EXPECT_EQ(cfg.calibrationTime, 1000u);
  EXPECT_FALSE(runs.started[0].endless);
  EXPECT_EQ(Ask(instrument, "STAT:OPER:COND?"), "16");
  // The second INITiate is refused and the run already going on is left alone, so there is still
  // one request.
  Ask(instrument, "INIT:IMM");
  EXPECT_EQ(runs.started.size(), 1u);
  EXPECT_EQ(Errors(instrument), (std::vector<std::string>{"-213,\"Init ignored;a run is going on\""}));
}

TEST_F(RunCommandsTest, AnEndlessRunAndAPeriodTheSetUpNoLongerAllows) {
  // One point allows the shortest period of all, 0.001 s.
  Ask(instrument, "ROUT:SCAN (@1);:TRIG:TIM MIN;COUN INF");
  // The list is accepted although the period no longer fits it: two points need 2 * 0.150586 =
  // 0.301 s. The conflict comes out at INITiate, so the commands of a set-up may come in any
  // order.
  Ask(instrument, "ROUT:SCAN (@1,2)");  // now about 0.3 s is the shortest
  Ask(instrument, "INIT");
  EXPECT_TRUE(runs.started.empty());
  const std::vector<std::string> errors = Errors(instrument);
  ASSERT_EQ(errors.size(), 1u);
  // Only the start of the text is compared, up to "0.30", so the test does not depend on the last
  // digits of the limit.
  EXPECT_EQ(errors[0].rfind(
                "-221,\"Settings conflict;the period of 0.001 s is below the shortest of this set-up, 0.30", 0),
            0u)
      << errors[0];
  Ask(instrument, "TRIG:TIM MIN;:INIT");
  ASSERT_EQ(runs.started.size(), 1u);
  EXPECT_TRUE(runs.started[0].endless);
}

TEST_F(RunCommandsTest, TheBoardIsLeftToTheRunWhileItGoesOn) {
  Ask(instrument, "INIT");
  board.Take();
  // Three queries need the board and are refused, one error each. *ESE? touches only the status,
  // so its "0" is the whole answer.
  EXPECT_EQ(Ask(instrument, "MEAS? (@0);*TST?;CAL?;*ESE?"), "0") << "refused queries answer nothing";
  EXPECT_TRUE(board.calls.empty());
  EXPECT_EQ(Errors(instrument),
            std::vector<std::string>(3, "-221,\"Settings conflict;a run is going on; ABORt it first\""));
  Ask(instrument, "ABOR");
  // MEASure? without a channel list reads input 0.
  EXPECT_EQ(Ask(instrument, "MEAS?"), "+1.2500000E+00");
  EXPECT_EQ(board.Take(), (std::vector<std::string>{"select 128", "settle", "read 0 x1"}))
      << "the run left another input selected";
}

TEST_F(RunCommandsTest, ReadingsAreTakenOldestFirstInTheFormat) {
  Ask(instrument, "INIT");
  runs.waiting = {0.5, -1.25, 4.0};
  // The count is asked before and after on one line: three waiting, two taken from the front, one
  // left.
  EXPECT_EQ(Ask(instrument, "DATA:POIN?;:DATA:REM? 2;:DATA:POIN?"), "3;+5.0000000E-01,-1.2500000E+00;1");
  Ask(instrument, "FORM REAL,64");
  runs.waiting.push_back(2.0);
  // The block's header: "2" says that two digits of length follow, and "16" is the length, two
  // readings of 8 bytes each.
  std::string expected = "#216";
  // 4.0 was left over from the first query and 2.0 came later, so the older one goes first. The
  // bytes are those of the double as it lies in memory.
  for (const double v : {4.0, 2.0}) {
    char bytes[8];
    std::memcpy(bytes, &v, 8);
    expected.append(bytes, 8);
  }
  EXPECT_EQ(Ask(instrument, "DATA:REM? MAX"), expected);
  EXPECT_EQ(Ask(instrument, "FETC?;*ESE?"), "0") << "FETCh? during the run answers nothing";
  runs.waiting = {1.0, 2.0};
  // The ABORt turns the run into a finished one, which FETCh? needs. The format can then go back
  // to text.
  Ask(instrument, "ABOR;:FORM ASC");
  EXPECT_EQ(Ask(instrument, "FETC?"), "+1.0000000E+00,+2.0000000E+00");
  EXPECT_EQ(Ask(instrument, "FETC?;:DATA:POIN?"), "+1.0000000E+00,+2.0000000E+00;2")
      << "FETCh? leaves the readings waiting";
  EXPECT_EQ(Errors(instrument),
            (std::vector<std::string>{"-230,\"Data corrupt or stale;the run is still going on\""}));
}

TEST_F(RunCommandsTest, TheSetUpStaysAsItIsWhileARunGoesOn) {
  // The scan is set before INIT on the same line, so it still gets through; the answers are then
  // kept as the state to compare with.
  Ask(instrument, "ROUT:SCAN (@1,2);:INIT");
  const std::string before =
      Ask(instrument, "VOLT:RANG:LOW?;:AVER:COUN?;:ROUT:SCAN?;:ROUT:CHAN:DEL?;:TRIG:TIM?;COUN?");
  // Six settings in one line, each refused by itself with its own error, which is why six equal
  // errors are expected.
  Ask(instrument, "VOLT:RANG:LOW 0;:AVER:COUN 8;:ROUT:SCAN (@3);:ROUT:CHAN:DEL 1;:TRIG:TIM 5;COUN 3");
  EXPECT_EQ(Ask(instrument, "VOLT:RANG:LOW?;:AVER:COUN?;:ROUT:SCAN?;:ROUT:CHAN:DEL?;:TRIG:TIM?;COUN?"), before);
  EXPECT_EQ(Errors(instrument),
            std::vector<std::string>(6, "-221,\"Settings conflict;a run is going on; ABORt it first\""));
  // The answers' format is no part of the run.
  Ask(instrument, "FORM REAL,64");
  EXPECT_EQ(Ask(instrument, "FORM?"), "REAL,64");
  Ask(instrument, "ABOR;:AVER:COUN 8");
  EXPECT_EQ(Ask(instrument, "AVER:COUN?"), "8");
  EXPECT_TRUE(Errors(instrument).empty());
}

TEST_F(RunCommandsTest, OperationCompleteWaitsForTheRun) {
  // Gives MustWait a parsed command directly. Ask would not do: it stops at a unit that waits and
  // does not say so.
  const auto command = [](std::string_view line) {
    CommandParser parser;
    parser.StartMessage();
    return parser.Parse(line).command;
  };
  EXPECT_FALSE(instrument.MustWait(command("*OPC?")));
  Ask(instrument, "INIT");
  for (const char* line : {"*OPC?", "*WAI"}) EXPECT_TRUE(instrument.MustWait(command(line))) << line;
  // *OPC without the question mark does not wait: it notes that the event is due when the run
  // ends. ABORt must not wait either, or nothing could end the run.
  for (const char* line : {"*OPC", "ABOR", "DATA:REM? 5", "*ESR?"})
    EXPECT_FALSE(instrument.MustWait(command(line))) << line;
  Ask(instrument, "*OPC");
  EXPECT_EQ(Ask(instrument, "*ESR?"), "0") << "OPC waits for the end of the run";
  // The test ends the run by setting the flags, as if the last scan had come in; the instrument is
  // not told and has to find out by itself.
  runs.running = false;
  runs.finished = true;
  runs.outcome = {RunEnd::kComplete, 20};
  EXPECT_FALSE(instrument.MustWait(command("*OPC?")));
  // The pending *OPC has become event 1 by the time *ESR? answers, so the end of the run is
  // noticed before the command is carried out.
  EXPECT_EQ(Ask(instrument, "*ESR?"), "1");
  EXPECT_TRUE(Errors(instrument).empty());
}

TEST_F(RunCommandsTest, ARunStoppedByAFullBufferOrTheConverterSaysSoOnce) {
  // Each outcome with the one error it must leave; nullptr marks the ends that are no fault: a
  // complete run and one the client aborted.
  const struct {
    RunOutcome outcome;
    const char* error;
  } cases[] = {
      {{RunEnd::kBufferFull, 16384},
       "-300,\"Device-specific error;readings buffer full: the run stopped after 16384 scans; take readings with "
       "DATA:REMove? as they come\""},
      {{RunEnd::kConverterTimeout, 3},
       "-240,\"Hardware error;the converter gave no result within 500 ms: the run stopped after 3 scans\""},
      {{RunEnd::kComplete, 20}, nullptr},
      {{RunEnd::kAborted, 2}, nullptr},
  };
  for (const auto& c : cases) {
    Ask(instrument, "INIT");
    runs.running = false;
    runs.finished = true;
    runs.outcome = c.outcome;
    std::vector<std::string> expected;
    if (c.error != nullptr) expected.push_back(c.error);
    // The count already includes the run's error, although this query is the first command after
    // the end.
    EXPECT_EQ(Ask(instrument, "SYST:ERR:COUN?"), std::to_string(expected.size()));
    EXPECT_EQ(Errors(instrument), expected);
    // Another command gives the instrument a second chance to report the same end; nothing may be
    // added.
    Ask(instrument, "*IDN?");
    EXPECT_TRUE(Errors(instrument).empty()) << "told once";
  }
}

TEST_F(RunCommandsTest, TheRunEndsWithItsClientOrAReset) {
  Ask(instrument, "INIT");
  // The run is ended when its client leaves, without any command from that client.
  instrument.EndClient();
  EXPECT_FALSE(runs.running);
  Ask(instrument, "INIT");
  Ask(instrument, "*RST");
  EXPECT_FALSE(runs.running);
  // Set only after *RST, because Discard would clear it. The condition register then shows 256.
  runs.endedByInput = true;
  EXPECT_EQ(Ask(instrument, "STAT:OPER:COND?"), "256");
}

// A client never sees readings of a run it did not start: its
// predecessor's disconnect, or a *RST, leaves none, and FETCh? has no
// finished run to give.
TEST_F(RunCommandsTest, ReadingsNeverOutliveTheirClientOrAReset) {
  for (const bool byReset : {false, true}) {
    // Each pass starts a new run, so the second one is not helped by what the first cleared away.
    Ask(instrument, "INIT");
    runs.waiting = {0.5, 0.25};
    if (byReset)
      Ask(instrument, "*RST");
    else
      instrument.EndClient();
    EXPECT_FALSE(runs.running);
    // Three of the four queries answer: 0 points, an empty list, and condition 0. FETCh? is
    // refused and adds no element, hence "0;;0".
    EXPECT_EQ(Ask(instrument, "DATA:POIN?;:DATA:REM? MAX;:FETC?;:STAT:OPER:COND?"), "0;;0") << byReset;
    EXPECT_EQ(Errors(instrument), (std::vector<std::string>{"-230,\"Data corrupt or stale;no finished run\""}));
  }
}

TEST_F(RunCommandsTest, ResetAndClearStatusCancelAPendingOperationComplete) {
  for (const char* cancel : {"*CLS", "*RST"}) {
    // *OPC is given while the run goes on, so its event is still due when the cancelling command
    // comes.
    Ask(instrument, "INIT;*OPC");
    Ask(instrument, cancel);
    // After *CLS the run is still going on and ends here; after *RST it was ended already. In both
    // cases the end must not set the event.
    runs.running = false;
    runs.finished = true;
    EXPECT_EQ(Ask(instrument, "*ESR?"), "0") << cancel;
  }
}

TEST_F(RunCommandsTest, ReadStartsARunAndWaitsForItsReadings) {
  const auto command = [](std::string_view line) {
    CommandParser parser;
    parser.StartMessage();
    return parser.Parse(line).command;
  };
  Ask(instrument, "CONF:VOLT:DC (@4,7)");
  // CONFigure also brings the number of scans down to 1 from the demo's 20, so a READ? after it
  // gives one reading for each listed input.
  EXPECT_EQ(Ask(instrument, "CONF?;:ROUT:SCAN?;:TRIG:COUN?"), "\"VOLT:DC (@4,7)\";(@4,7);1");
  // The steps of a line are taken one by one here: Begin starts the run, MustWait holds the
  // command back until it ends, and Execute fetches the answer. Ask would stop at the wait and
  // never reach the answer.
  ASSERT_TRUE(instrument.Begin(command("READ?")));
  ASSERT_EQ(runs.started.size(), 1u);
  EXPECT_EQ(runs.started[0].cfg.pointsPerScan, 2u);
  EXPECT_TRUE(instrument.MustWait(command("READ?")));
  runs.waiting = {1.0, 2.0};
  runs.running = false;
  runs.finished = true;
  EXPECT_FALSE(instrument.MustWait(command("READ?")));
  std::string answer;
  EXPECT_TRUE(instrument.Execute(command("READ?"), answer, false));
  EXPECT_EQ(answer, "+1.0000000E+00,+2.0000000E+00");
  // Refused with the run's own error, and then no answer.
  Ask(instrument, "INIT");
  // Begin returning false drops the unit for good: nothing waits, and the run started by INIT goes
  // on.
  EXPECT_FALSE(instrument.Begin(command("READ?")));
  EXPECT_EQ(Errors(instrument), (std::vector<std::string>{"-213,\"Init ignored;a run is going on\""}));
  Ask(instrument, "ABOR;:CONF");
  EXPECT_EQ(Ask(instrument, "CONF?"), "\"VOLT:DC (@0)\"");
}

// The warning is for a scan whose points change input, and only there: a
// one-point scan, or points on one input, need no settling between them.
TEST_F(RunCommandsTest, ADelayBelowTheSettlingTimeWarnsOnlyWhereTheScanChangesInput) {
  // The last case is the edge: 142 ms is the settling time itself, not below it, so it brings no
  // warning. Four points on input 3 do not change input, so even no delay at all is fine.
  const struct {
    const char* setUp;
    bool warns;
  } cases[] = {
      {"ROUT:SCAN (@0,1);:ROUT:CHAN:DEL 0.1", true},     {"ROUT:SCAN (@0:3);:ROUT:CHAN:DEL MIN", true},
      {"ROUT:SCAN (@5);:ROUT:CHAN:DEL MIN", false},      {"ROUT:SCAN (@3,3,3,3);:ROUT:CHAN:DEL 0", false},
      {"ROUT:SCAN (@0,1);:ROUT:CHAN:DEL 142 ms", false},
  };
  for (const auto& c : cases) {
    // The period follows each set-up, or INITiate could refuse it with a settings conflict in
    // place of the warning looked for.
    Ask(instrument, std::string(c.setUp) + ";:TRIG:TIM MIN");
    EXPECT_TRUE(Errors(instrument).empty()) << "nothing said before the run: " << c.setUp;
    Ask(instrument, "INIT");
    std::vector<std::string> expected;
    if (c.warns)
      expected.push_back(
          "1,\"Delay below the settling time of 142 ms: the points of this scan that change input "
          "will not have settled\"");
    EXPECT_EQ(Errors(instrument), expected) << c.setUp;
    // The next case changes the scan, which is refused while a run goes on.
    Ask(instrument, "ABOR");
  }
}

TEST_F(RunCommandsTest, OperationAndQuestionableRegistersSumIntoTheStatusByte) {
  EXPECT_EQ(Ask(instrument, "STAT:OPER?;:STAT:QUES?;:STAT:QUES:COND?"), "0;0;0");
  // Only the operation summary, 128, may request service. Once the run has left its event 16,
  // *STB? gives 128 + 64 = 192; reading the event clears it, and the last *STB? shows just the 16
  // of the waiting answers.
  Ask(instrument, "STAT:OPER:ENAB 16;:STAT:QUES:ENAB 257;*SRE 128");
  EXPECT_EQ(Ask(instrument, "STAT:OPER:ENAB?;:STAT:QUES:ENAB?;*SRE?"), "16;257;128");
  Ask(instrument, "INIT");
  runs.running = false;
  runs.finished = true;
  // The run came and went between two looks: its event stays.
  EXPECT_EQ(Ask(instrument, "*STB?;:STAT:OPER:COND?;:STAT:OPER:EVEN?;*STB?"), "192;0;16;16");
  // A calibration that fails is questionable until one succeeds.
  board.calibrates = false;
  Ask(instrument, "CAL?");
  // Empties the queue of the calibration's error, which would add 4 to the status byte below. What
  // is left is 8, the questionable summary, without 64 because the service mask is 128.
  Errors(instrument);
  EXPECT_EQ(Ask(instrument, "*STB?;:STAT:QUES:COND?"), "8;256");
  // The event is gone after one read, while the condition stays 256 until a calibration succeeds.
  EXPECT_EQ(Ask(instrument, "STAT:QUES?;:STAT:QUES?"), "256;0");
  board.calibrates = true;
  Ask(instrument, "CAL?");
  EXPECT_EQ(Ask(instrument, "STAT:QUES:COND?"), "0");
  // Presetting clears both enable masks and leaves the *SRE mask at 128.
  Ask(instrument, "STAT:PRES");
  EXPECT_EQ(Ask(instrument, "STAT:OPER:ENAB?;:STAT:QUES:ENAB?;*SRE?"), "0;0;128");
}

// --- the real protocol ------------------------------------------------------

TEST(InstrumentOnTheBoard, AReadingSelectsWaitsTheSettlingTimeAndAverages) {
  PortDouble port;
  FakeClock clock(5);
  BoardModel model(port, 560, &clock);
  model.SetConversionMicros(286);
  // The model gives this code only for bipolar input 9, so a wrong range or input would show as
  // another voltage.
  model.SetCodeOf([](uint8_t control) { return control == (128 | 9) ? 786432u : 0u; });
  PortBoard board;
  NoRunSource runs;
  Instrument instrument(board, runs, DemoStartUp());
  const uint64_t start = clock.NowMicros();
  // The expected text is made with the program's own conversion and format, so the test checks the
  // way to the reading and not the arithmetic.
  EXPECT_EQ(Ask(instrument, "AVER:COUN 4;:MEAS? (@9)"), [] {
    std::string volts;
    AppendReading(volts, ReadingVolts(786432, kBipolarRange));
    return volts;
  }());
  ASSERT_EQ(model.TakenResults().size(), 4u);
  EXPECT_EQ(model.ControlWrites().front(), 128 | 9);
  EXPECT_GE(model.TakenResults().front().micros - start, 142000u) << "read after the settling time";
  // Four conversions of 286 us take 1144 us; the limit of 1500 us leaves room for one more but not
  // for a second settling wait.
  EXPECT_LT(model.TakenResults().back().micros - start, 142000u + 5 * 300u);

  // The same input again: its four conversions without a second settling
  // wait.
  const uint64_t again = clock.NowMicros();
  Ask(instrument, "MEAS? (@9)");
  // The whole second command takes less than 1.5 ms on the clock, far below the 142 ms of
  // settling. The total of eight results shows that it converted four times again.
  EXPECT_LT(clock.NowMicros() - again, 5 * 300u);
  EXPECT_EQ(model.TakenResults().size(), 8u);
}

TEST(InstrumentOnTheBoard, SelfTestFindsAndCalibratesTheBoard) {
  PortDouble port;
  FakeClock clock(5);
  BoardModel model(port, 560, &clock);
  port.SetLogging(false);
  PortBoard board;
  NoRunSource runs;
  Instrument instrument(board, runs, DemoStartUp());
  EXPECT_EQ(Ask(instrument, "*TST?"), "0");
  EXPECT_EQ(Ask(instrument, "CAL?"), "0");
  Configuration elsewhere = DemoStartUp();
  elsewhere.adcAddress = 568;  // no board there: the 10 s search, on the fake clock
  // A second instrument on the same board and ports, differing only in the address it was told to
  // look at.
  Instrument lost(board, runs, elsewhere);
  EXPECT_EQ(Ask(lost, "*TST?"), "1");
}

}  // namespace
