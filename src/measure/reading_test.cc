// One reading's steps on a board that records them: what a change of range
// or input costs, and what a failed calibration or time-out leaves behind.
#include "measure/reading.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "board/converter.h"
#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"

namespace {

// Stands in for the board: the operations note themselves in call order, and calibrates and volts
// set their outcomes. Unlike a real calibration, this one leaves cfg untouched.
struct StepBoard : ReadingBoard {
  std::vector<std::string> steps;
  bool calibrates = true;
  double volts = 1.25;
  bool Calibrate(Configuration& cfg) override {
    steps.push_back("calibrate " + std::to_string(cfg.polarity));
    return calibrates;
  }
  void Select(const Configuration& cfg, uint32_t code) override {
    // The sum and not the code alone, so that a selection made in the wrong range shows: input 19
    // is 147 in range 128 and 19 in range 0.
    steps.push_back("select " + std::to_string(cfg.polarity + code));
  }
  void Settle(const Configuration&) override { steps.push_back("settle"); }
  double Read(Configuration& cfg) override {
    steps.push_back("read " + std::to_string(cfg.channelCode));
    return volts;
  }
  // Hands over the steps and empties the record, so that the next check sees the steps of one
  // reading.
  std::vector<std::string> Take() { return std::exchange(steps, {}); }
};

using Steps = std::vector<std::string>;

Configuration Input(uint32_t polarity, uint8_t code) {
  Configuration cfg;
  cfg.polarity = polarity;
  cfg.channelCode = code;
  return cfg;
}

TEST(TakeReading, CalibratesAndSettlesOnlyWhereTheRangeOrInputChanged) {
  const struct {
    const char* what;
    Configuration cfg;
    Steps steps;
  } readings[] = {
      {"nothing known", Input(128, 3), {"calibrate 128", "select 131", "settle", "read 3"}},
      {"the same input", Input(128, 3), {"read 3"}},
      {"another input", Input(128, 19), {"select 147", "settle", "read 19"}},
      {"another range", Input(0, 19), {"calibrate 0", "select 19", "settle", "read 19"}},
      {"back to the first input", Input(0, 3), {"select 3", "settle", "read 3"}},
  };
  StepBoard board;
  // One state runs through the rows, so their order matters: a row's expected steps follow from
  // the range and input that the row before it left.
  ReadingState state;
  for (const auto& r : readings) {
    SCOPED_TRACE(r.what);
    Configuration cfg = r.cfg;
    const Reading reading = TakeReading(board, cfg, state);
    EXPECT_TRUE(reading.Taken());
    EXPECT_EQ(reading.volts, 1.25);
    EXPECT_EQ(board.Take(), r.steps);
  }
}

TEST(TakeReading, AFailedCalibrationIsItsOwnFaultAndIsTriedAgain) {
  StepBoard board;
  board.calibrates = false;
  // Calibrated in range 128 and settled on 131, that is 128 + 3; asking for range 0 then forces a
  // calibration. Its failure ends the reading before any selection and clears both fields, since
  // the board has left the input.
  ReadingState state{128, 131};
  Configuration cfg = Input(0, 3);
  EXPECT_EQ(TakeReading(board, cfg, state).fault, ReadingFault::kCalibrationFailed);
  EXPECT_EQ(board.Take(), (Steps{"calibrate 0"}));
  EXPECT_FALSE(state.calibratedRange.has_value());
  EXPECT_FALSE(state.settledControl.has_value());
  board.calibrates = true;
  EXPECT_TRUE(TakeReading(board, cfg, state).Taken());
  EXPECT_EQ(board.Take(), (Steps{"calibrate 0", "select 3", "settle", "read 3"}));
}

TEST(TakeReading, ATimedOutReadingIsAFaultAndTheNextOneSettlesAgain) {
  StepBoard board;
  board.volts = kTimedOutVolts;
  Configuration cfg = Input(128, 3);
  ReadingState state = BroughtTo(cfg);
  const Reading reading = TakeReading(board, cfg, state);
  EXPECT_EQ(reading.fault, ReadingFault::kTimedOut);
  EXPECT_FALSE(reading.Taken());
  EXPECT_EQ(board.Take(), (Steps{"read 3"}));
  board.volts = 0.5;
  EXPECT_EQ(TakeReading(board, cfg, state).volts, 0.5);
  // The time-out cleared the settled input but not the calibrated range, so no calibration comes
  // first.
  EXPECT_EQ(board.Take(), (Steps{"select 131", "settle", "read 3"}));
}

// On the board model: a converter that stays busy is a time-out, not a
// reading of -10 V.
TEST(ConverterBoard, ABusyConverterIsATimedOutReading) {
  PortDouble port;
  FakeClock clock{1000};
  BoardModel model{port, 560};
  model.SetCodeOf([](uint8_t) { return 786432u; });
  Configuration cfg = Input(kBipolarRange, 1);
  cfg.adcAddress = 560;
  cfg.averaging = 1;
  ConverterBoard board;
  // Declares the board calibrated and settled, so that TakeReading goes straight to Read without a
  // calibration or a settling wait.
  ReadingState state = BroughtTo(cfg);
  const Reading reading = TakeReading(board, cfg, state);
  ASSERT_TRUE(reading.Taken());
  EXPECT_EQ(reading.volts, ReadingVolts(786432, kBipolarRange));
  model.StopAfter(0);
  // The state still counts the input as settled after the good reading, so the fault comes from
  // the read itself.
  EXPECT_EQ(TakeReading(board, cfg, state).fault, ReadingFault::kTimedOut);
}

}  // namespace
