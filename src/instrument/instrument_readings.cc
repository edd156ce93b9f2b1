// Readings are taken as every front end takes them (measure/reading.h); the
// instrument adds its error queue: a calibration that did not finish and a
// converter that gave no result each leave an error; only the second
// answers, with SCPI's not-a-number.
#include "instrument/instrument.h"

#include <limits>

#include "measure/reading.h"
#include "scpi/scpi_format.h"

namespace {

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

const char* RangeName(uint32_t polarity) { return polarity == kUnipolarRange ? "unipolar" : "bipolar"; }

}  // namespace

bool Instrument::Measure(const Command& command, std::string& answer) {
  Configuration cfg = boardCfg_;
  cfg.polarity = settings_.polarity;
  cfg.averaging = settings_.averaging;
  cfg.channelCode = static_cast<uint8_t>(command.given ? command.channels.codes[0] : 0);
  const Reading reading = TakeReading(board_, cfg, reading_);
  if (reading.fault == ReadingFault::kCalibrationFailed) {
    // Refused: no reading was tried, so there is no answer.
    PushCalibrationFailure(cfg.polarity, ScpiError::kHardwareError);
    return false;
  }
  // A calibration where the range changed gave a new calibration time.
  boardCfg_.calibrationTime = cfg.calibrationTime;
  boardCfg_.digitalInput = cfg.digitalInput;
  noResult_ = reading.fault == ReadingFault::kTimedOut;
  if (noResult_) {
    // The one answer that is no reading: the converter gave none.
    status_.PushError(ScpiError::kHardwareError, "the converter gave no result within 500 ms");
    AppendReading(answer, kNotANumber);
    return true;
  }
  AppendReading(answer, reading.volts);
  return true;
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

bool Instrument::SelfTest(const Command&, std::string& answer) {
  Configuration cfg = boardCfg_;
  cfg.polarity = settings_.polarity;
  if (!board_.Find(cfg.adcAddress)) {
    reading_ = ReadingState{};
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
