// One way to take a reading of the board, shared by the polled meter, the
// read command and the instrument: the input selected and left to settle
// where it changed, the board calibrated where the range changed, then read.
#pragma once

#include <cstdint>
#include <optional>

#include "settings/configuration.h"

// The converter's operations a reading is made of, behind an interface so
// that a caller's tests can count and time them. ConverterBoard is the
// board itself, through board/converter.h.
struct ReadingBoard {
  virtual ~ReadingBoard() = default;
  // Calibrate in cfg.polarity's range; true on success, which sets
  // cfg.calibrationTime and leaves cfg.channelCode selected.
  virtual bool Calibrate(Configuration& cfg) = 0;
  // The control byte cfg.polarity + code.
  virtual void Select(const Configuration& cfg, uint32_t code) = 0;
  // The settling time of cfg's clock class.
  virtual void Settle(const Configuration& cfg) = 0;
  // One reading of cfg.channelCode, cfg.averaging conversions, in volts;
  // kTimedOutVolts (board/converter.h) when the converter did not answer.
  virtual double Read(Configuration& cfg) = 0;
};

class ConverterBoard : public ReadingBoard {
 public:
  bool Calibrate(Configuration& cfg) override;
  void Select(const Configuration& cfg, uint32_t code) override;
  void Settle(const Configuration& cfg) override;
  double Read(Configuration& cfg) override;
};

// Where the board stands between readings. Nothing known (the default)
// means the next reading calibrates and settles first.
struct ReadingState {
  // The range of the last good calibration; none after a failed one.
  std::optional<uint32_t> calibratedRange;
  // The control byte selected and settled since; none when unknown.
  std::optional<uint32_t> settledControl;
};

// The board calibrated in cfg's range and settled on cfg's input, as a
// caller that did both itself (with its own notices) says so.
ReadingState BroughtTo(const Configuration& cfg);

enum class ReadingFault {
  kNone,
  kCalibrationFailed,  // the range changed and its calibration did not finish
  kTimedOut,           // the converter gave no result within 500 ms
};

struct Reading {
  ReadingFault fault = ReadingFault::kNone;
  double volts = 0.0;  // only when fault is kNone

  bool Taken() const { return fault == ReadingFault::kNone; }
};

// Calibrates in cfg.polarity's range. Calibrated or not, the board has
// left the input, so the next reading settles again.
bool CalibrateRange(ReadingBoard& board, Configuration& cfg, ReadingState& state);

// The board brought to cfg's range and input for a reading: calibrated
// where the range is not the state's, selected and settled where the control
// byte is not. kNone, or kCalibrationFailed.
ReadingFault BringToInput(ReadingBoard& board, Configuration& cfg, ReadingState& state);

// One reading of cfg.channelCode in cfg's range and averaging, after
// BringToInput. A reading that timed out leaves the input unknown, so that
// the next one settles again.
Reading TakeReading(ReadingBoard& board, Configuration& cfg, ReadingState& state);
