// Readings are taken as every front end takes them (measure/reading.h); the
// instrument adds its error queue: a calibration that did not finish and a
// converter that gave no result each leave an error and a NaN answer.
#include "instrument/instrument.h"

#include <limits>

#include "measure/reading.h"
#include "scpi/scpi_format.h"

namespace {

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

const char* RangeName(uint32_t polarity) { return polarity == kUnipolarRange ? "unipolar" : "bipolar"; }

}  // namespace

void Instrument::Measure(uint32_t code, std::string& answer) {
  if (RefusedDuringRun()) {
    AppendNumber(answer, kNotANumber);
    return;
  }
  Configuration cfg = boardCfg_;
  cfg.polarity = settings_.polarity;
  cfg.averaging = settings_.averaging;
  cfg.channelCode = static_cast<uint8_t>(code);
  const Reading reading = TakeReading(board_, cfg, reading_);
  if (reading.fault == ReadingFault::kCalibrationFailed) {
    PushCalibrationFailure(cfg.polarity, ScpiError::kHardwareError);
    AppendNumber(answer, kNotANumber);
    return;
  }
  // A calibration where the range changed gave a new calibration time.
  boardCfg_.calibrationTime = cfg.calibrationTime;
  boardCfg_.digitalInput = cfg.digitalInput;
  if (reading.fault == ReadingFault::kTimedOut) {
    status_.PushError(ScpiError::kHardwareError, "the converter gave no result within 500 ms");
    AppendNumber(answer, kNotANumber);
    return;
  }
  AppendNumber(answer, reading.volts);
}

void Instrument::PushCalibrationFailure(uint32_t polarity, ScpiError failure) {
  status_.PushError(failure,
                    std::string("the calibration in the ") + RangeName(polarity) + " range did not finish");
}

bool Instrument::CalibrateInRange(Configuration& cfg, ScpiError failure) {
  if (!CalibrateRange(board_, cfg, reading_)) {
    PushCalibrationFailure(cfg.polarity, failure);
    return false;
  }
  boardCfg_.calibrationTime = cfg.calibrationTime;
  boardCfg_.digitalInput = cfg.digitalInput;
  return true;
}

void Instrument::SelfTest(std::string& answer) {
  if (RefusedDuringRun()) {
    answer += '1';
    return;
  }
  Configuration cfg = boardCfg_;
  cfg.polarity = settings_.polarity;
  if (!board_.Find(cfg.adcAddress)) {
    reading_ = ReadingState{};
    status_.PushError(ScpiError::kSelfTestFailed,
                      "no Model 786 answers at address " + std::to_string(cfg.adcAddress));
    answer += '1';
    return;
  }
  answer += CalibrateInRange(cfg, ScpiError::kSelfTestFailed) ? '0' : '1';
}
