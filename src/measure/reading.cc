// The order is the board's: a calibration leaves the input, so it comes
// before the selection and the settling wait, and both wait for the next
// reading that needs them, so that changing the range or input costs
// nothing until then.
#include "measure/reading.h"

#include "board/converter.h"

bool ConverterBoard::Calibrate(Configuration& cfg) { return ::Calibrate(cfg) == Calibration::kDone; }

void ConverterBoard::Select(const Configuration& cfg, uint32_t code) { SelectInput(cfg, code); }

void ConverterBoard::Settle(const Configuration& cfg) { WaitSettling(cfg); }

double ConverterBoard::Read(Configuration& cfg) { return ReadVolts(cfg); }

namespace {

uint32_t ControlByte(const Configuration& cfg) { return (cfg.polarity + cfg.channelCode) & 0xFF; }

}  // namespace

ReadingState BroughtTo(const Configuration& cfg) { return ReadingState{cfg.polarity, ControlByte(cfg)}; }

bool CalibrateRange(ReadingBoard& board, Configuration& cfg, ReadingState& state) {
  const bool calibrated = board.Calibrate(cfg);
  state.settledControl.reset();
  if (calibrated)
    state.calibratedRange = cfg.polarity;
  else
    state.calibratedRange.reset();
  return calibrated;
}

ReadingFault BringToInput(ReadingBoard& board, Configuration& cfg, ReadingState& state) {
  if (state.calibratedRange != cfg.polarity && !CalibrateRange(board, cfg, state))
    return ReadingFault::kCalibrationFailed;
  const uint32_t control = ControlByte(cfg);
  if (state.settledControl != control) {
    board.Select(cfg, cfg.channelCode);
    board.Settle(cfg);
    state.settledControl = control;
  }
  return ReadingFault::kNone;
}

Reading TakeReading(ReadingBoard& board, Configuration& cfg, ReadingState& state) {
  if (const ReadingFault fault = BringToInput(board, cfg, state); fault != ReadingFault::kNone)
    return Reading{fault};
  const double volts = board.Read(cfg);
  if (volts == kTimedOutVolts) {
    state.settledControl.reset();
    return Reading{ReadingFault::kTimedOut};
  }
  return Reading{ReadingFault::kNone, volts};
}
