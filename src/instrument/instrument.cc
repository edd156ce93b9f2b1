// Each command's work, by its id; the readings, the calibrations and the
// self-test are in instrument_readings.cc.
#include "instrument/instrument.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "board/clock_class.h"
#include "scpi/scpi_format.h"

#ifndef ADC786_VERSION
#define ADC786_VERSION "unknown"
#endif

namespace {

constexpr const char* kIdentity = "adc786,Model 786,0," ADC786_VERSION;
constexpr const char* kScpiVersion = "1999.0";

std::string NumberText(double value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}

}  // namespace

Instrument::Instrument(InstrumentBoard& board, RunSource& runs, const Configuration& startup)
    : board_(board),
      runs_(runs),
      startup_(SettingsFrom(startup)),
      settings_(startup_),
      boardCfg_(startup),
      calibratedRange_(startup_.polarity) {
  status_.SetEvents(kEsrPowerOn);
}

void Instrument::EndClient() {
  runs_.Abort();
  NoteRunEnd();
}

bool Instrument::MustWait(const Command& command) {
  const bool waits = (command.id == CommandId::kOperationComplete && command.query) || command.id == CommandId::kWait;
  return waits && runs_.Running();
}

void Instrument::NoteRunEnd() {
  if (!runWatched_ || runs_.Running()) return;
  runWatched_ = false;
  const RunOutcome end = runs_.LastEnd();
  if (end.how == RunEnd::kBufferFull)
    status_.PushError(kErrorReadingsBufferFull, "readings buffer full: the run stopped after " +
                                                    std::to_string(end.scans) +
                                                    " scans; take readings with DATA:REMove? as they come");
  else if (end.how == RunEnd::kConverterTimeout)
    status_.PushError(ScpiError::kHardwareError, "the converter gave no result within 500 ms: the run stopped after " +
                                                     std::to_string(end.scans) + " scans");
  if (opcPending_) {
    status_.SetEvents(kEsrOperationComplete);
    opcPending_ = false;
  }
}

bool Instrument::IsSetting(const Command& command) {
  if (command.query) return false;
  switch (command.id) {
    case CommandId::kRangeLower:
    case CommandId::kAverageCount:
    case CommandId::kChannelDelay:
    case CommandId::kTriggerTimer:
    case CommandId::kTriggerCount:
    case CommandId::kScanList:
      return true;
    default:
      return false;
  }
}

void Instrument::Execute(const Command& command, std::string& answer, bool answerWaiting) {
  NoteRunEnd();
  if (IsSetting(command) && runs_.Running()) {
    status_.PushError(ScpiError::kSettingsConflict, "a run is going on; ABORt it first");
    return;
  }
  switch (command.id) {
    case CommandId::kIdentify:
      answer += kIdentity;
      return;
    case CommandId::kReset:
      runs_.Abort();
      NoteRunEnd();
      settings_ = startup_;
      return;
    case CommandId::kClearStatus:
      status_.Clear();
      return;
    // A run is the one operation that outlives its command. The session
    // holds *OPC? and *WAI until it ends (MustWait); *OPC sets its bit then.
    case CommandId::kOperationComplete:
      if (command.query) answer += '1';
      else if (runs_.Running()) opcPending_ = true;
      else status_.SetEvents(kEsrOperationComplete);
      return;
    case CommandId::kWait:
      return;
    case CommandId::kEventStatus:
      AppendInteger(answer, status_.TakeEvents());
      return;
    case CommandId::kEventEnable:
      if (command.query) AppendInteger(answer, status_.EventEnable());
      else status_.SetEventEnable(static_cast<uint8_t>(command.number.value));
      return;
    case CommandId::kStatusByte:
      AppendInteger(answer, status_.StatusByte(answerWaiting));
      return;
    case CommandId::kSelfTest:
      SelfTest(answer);
      return;
    case CommandId::kErrorNext:
      AppendError(answer, status_.PopError());
      return;
    case CommandId::kErrorCount:
      AppendInteger(answer, static_cast<int64_t>(status_.ErrorCount()));
      return;
    case CommandId::kVersion:
      answer += kScpiVersion;
      return;
    case CommandId::kMeasure:
      Measure(command.channels.codes[0], answer);
      return;
    case CommandId::kRangeLower:
    case CommandId::kAverageCount:
    case CommandId::kChannelDelay:
    case CommandId::kTriggerTimer:
    case CommandId::kTriggerCount:
      SetOrQueryNumber(command, answer);
      return;
    case CommandId::kScanList:
      if (command.query) AppendChannelList(answer, settings_.scan);
      else settings_.scan = command.channels;
      return;
    case CommandId::kInitiate:
      Initiate();
      return;
    case CommandId::kAbort:
      runs_.Abort();
      NoteRunEnd();
      return;
    case CommandId::kDataPoints:
      AppendInteger(answer, static_cast<int64_t>(runs_.ReadingsWaiting()));
      return;
    case CommandId::kDataRemove:
      TakeReadings(static_cast<uint64_t>(command.number.value), answer);
      return;
    case CommandId::kFetch:
      if (runs_.Running() || !runs_.Finished()) {
        status_.PushError(ScpiError::kDataCorruptOrStale, runs_.Running() ? "the run is still going on" : "no finished run");
        return;
      }
      FetchReadings(answer);
      return;
    case CommandId::kOperationCondition:
      AppendInteger(answer, (runs_.Running() ? kOperationMeasuring : 0) |
                                (runs_.EndedByInput() ? kOperationEndedByInput : 0));
      return;
    case CommandId::kFormat:
      if (command.query) answer += settings_.format == DataFormat::kAscii ? "ASC" : "REAL,64";
      else settings_.format = command.format;
      return;
    // What a client needs to know of the board to work out what the
    // board's own programs do: the clock class (from the calibration's
    // time) and the address their outputs name.
    case CommandId::kCalibrationTime:
      AppendNumber(answer, boardCfg_.calibrationTime / 1000.0);
      return;
    case CommandId::kBoardAddress:
      AppendInteger(answer, boardCfg_.adcAddress);
      return;
    case CommandId::kCalibrate: {
      if (RefusedDuringRun()) {
        answer += '1';
        return;
      }
      Configuration cfg = boardCfg_;
      cfg.polarity = settings_.polarity;
      answer += CalibrateInRange(cfg, ScpiError::kCalibrationFailed) ? '0' : '1';
      return;
    }
  }
}

void Instrument::SetOrQueryNumber(const Command& command, std::string& answer) {
  const NumberParameter& number = command.number;
  const bool byDefault = number.kind == NumberKind::kDefault;
  switch (command.id) {
    case CommandId::kRangeLower:
      if (command.query) AppendInteger(answer, settings_.polarity == kUnipolarRange ? 0 : -5);
      else settings_.polarity = byDefault ? startup_.polarity : number.value == 0 ? kUnipolarRange : kBipolarRange;
      return;
    case CommandId::kAverageCount:
      if (command.query) AppendInteger(answer, settings_.averaging);
      else settings_.averaging = byDefault ? startup_.averaging : static_cast<uint32_t>(number.value);
      return;
    case CommandId::kChannelDelay: {
      if (command.query) {
        AppendNumber(answer, settings_.delayMs / 1000.0);
        return;
      }
      settings_.delayMs = byDefault ? startup_.delayMs : DelayMsOf(number.value);
      const uint32_t settlingMs = ClockClassInfoFor(boardCfg_.calibrationTime).settlingMs;
      if (settings_.delayMs < settlingMs) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Delay below the settling time of %u ms: in a scan of more than one point, the "
                      "points after the first will not have settled",
                      settlingMs);
        status_.PushError(kWarningUnsettledDelay, text);
      }
      return;
    }
    case CommandId::kTriggerTimer: {
      if (command.query) {
        AppendNumber(answer, settings_.periodSeconds);
        return;
      }
      const double shortest = ShortestPeriod(settings_, boardCfg_);
      const double period = number.kind == NumberKind::kMinimum ? shortest
                            : byDefault                         ? startup_.periodSeconds
                                                                : number.value;
      if (period < shortest) {
        status_.PushError(ScpiError::kDataOutOfRange,
                          "the shortest period of this set-up is " + NumberText(shortest) + " s");
        return;
      }
      settings_.periodSeconds = period;
      return;
    }
    case CommandId::kTriggerCount:
      if (command.query) {
        if (settings_.endless) AppendNumber(answer, std::numeric_limits<double>::infinity());
        else AppendInteger(answer, settings_.scans);
        return;
      }
      if (byDefault) {
        settings_.scans = startup_.scans;
        settings_.endless = startup_.endless;
      } else if (number.kind == NumberKind::kInfinity) {
        settings_.endless = true;
      } else {
        settings_.scans = static_cast<uint32_t>(number.value);
        settings_.endless = false;
      }
      return;
    default:
      return;
  }
}

void Instrument::Initiate() {
  if (runs_.Running()) {
    status_.PushError(ScpiError::kInitIgnored, "a run is going on");
    return;
  }
  const double shortest = ShortestPeriod(settings_, boardCfg_);
  if (settings_.periodSeconds < shortest) {
    status_.PushError(ScpiError::kSettingsConflict, "the period of " + NumberText(settings_.periodSeconds) +
                                                        " s is below the shortest of this set-up, " +
                                                        NumberText(shortest) + " s");
    return;
  }
  Configuration cfg = boardCfg_;
  cfg.polarity = settings_.polarity;
  if (calibratedRange_ != settings_.polarity && !CalibrateInRange(cfg, ScpiError::kHardwareError)) return;
  RunRequest request{ScanConfiguration(settings_, boardCfg_), settings_.endless};
  std::string reason;
  if (!runs_.Start(request, reason)) {
    status_.PushError(ScpiError::kExecutionError, reason);
    return;
  }
  // The run selects inputs of its own.
  settledControl_.reset();
  runWatched_ = true;
  opcPending_ = false;
}

void Instrument::TakeReadings(uint64_t most, std::string& answer) {
  std::vector<double> volts;
  if (settings_.format == DataFormat::kReal64) most = std::min<uint64_t>(most, kMaxBlockReadings);
  runs_.TakeReadings(most, volts);
  if (settings_.format == DataFormat::kAscii) AppendReadingsAscii(answer, volts);
  else AppendReadingsReal64(answer, volts);
}

void Instrument::FetchReadings(std::string& answer) {
  std::vector<double> volts;
  runs_.CopyReadings(settings_.format == DataFormat::kReal64 ? kMaxBlockReadings : UINT64_MAX, volts);
  if (settings_.format == DataFormat::kAscii) AppendReadingsAscii(answer, volts);
  else AppendReadingsReal64(answer, volts);
}

bool Instrument::RefusedDuringRun() {
  if (!runs_.Running()) return false;
  status_.PushError(ScpiError::kSettingsConflict, "a run is going on; ABORt it first");
  return true;
}
