// Readings follow the polled mode's rules: a change of input is followed by
// the settling wait, and a change of range by a calibration in the new
// range, as the board's calibration holds for one range only; both wait for
// the next reading that needs them, so that setting the range costs nothing.
#include "instrument/instrument.h"

#include <limits>

#include "scpi/scpi_format.h"

namespace {

constexpr double kTimedOutVolts = -10.0;  // ReadVolts: no result within 500 ms
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

const char* RangeName(uint32_t polarity) { return polarity == kUnipolarRange ? "unipolar" : "bipolar"; }

}  // namespace

bool Instrument::Measure(const Command& command, std::string& answer) {
  const uint32_t code = command.given ? command.channels.codes[0] : 0;
  Configuration cfg = boardCfg_;
  cfg.polarity = settings_.polarity;
  cfg.averaging = settings_.averaging;
  cfg.channelCode = static_cast<uint8_t>(code);
  if (calibratedRange_ != settings_.polarity && !CalibrateInRange(cfg, ScpiError::kHardwareError)) return false;
  const uint32_t control = (settings_.polarity + code) & 0xFF;
  if (settledControl_ != control) {
    board_.Select(cfg, code);
    board_.Settle(cfg);
    settledControl_ = control;
  }
  const double volts = board_.Read(cfg);
  boardCfg_.digitalInput = cfg.digitalInput;
  noResult_ = volts == kTimedOutVolts;
  if (noResult_) {
    // The one answer that is no reading: the converter gave none.
    settledControl_.reset();
    status_.PushError(ScpiError::kHardwareError, "the converter gave no result within 500 ms");
    AppendReading(answer, kNotANumber);
    return true;
  }
  AppendReading(answer, volts);
  return true;
}

bool Instrument::CalibrateInRange(Configuration& cfg, ScpiError failure) {
  const bool calibrated = board_.Calibrate(cfg);
  // Calibrated or not, the board has left the input: the next reading settles.
  settledControl_.reset();
  if (!calibrated) {
    calibratedRange_.reset();
    status_.PushError(failure, std::string("the calibration in the ") + RangeName(cfg.polarity) +
                                   " range did not finish");
    return false;
  }
  boardCfg_.calibrationTime = cfg.calibrationTime;
  boardCfg_.digitalInput = cfg.digitalInput;
  calibratedRange_ = cfg.polarity;
  return true;
}

bool Instrument::SelfTest(const Command&, std::string& answer) {
  Configuration cfg = boardCfg_;
  cfg.polarity = settings_.polarity;
  if (!board_.Find(cfg.adcAddress)) {
    settledControl_.reset();
    calibratedRange_.reset();
    status_.PushError(ScpiError::kSelfTestFailed,
                      "no Model 786 answers at address " + std::to_string(cfg.adcAddress));
    answer += '1';
    return true;
  }
  answer += CalibrateInRange(cfg, ScpiError::kSelfTestFailed) ? '0' : '1';
  return true;
}

bool Instrument::Calibrate(const Command&, std::string& answer) {
  Configuration cfg = boardCfg_;
  cfg.polarity = settings_.polarity;
  answer += CalibrateInRange(cfg, ScpiError::kCalibrationFailed) ? '0' : '1';
  return true;
}
