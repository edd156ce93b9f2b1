// What the instrument does around each command (a run's end noted, what a
// run refuses, the status registers' conditions), and the work of the
// commands that set and answer; the readings, the calibrations and the
// self-test are in instrument_readings.cc, the handler table in
// instrument_commands.cc.
#include "instrument/instrument.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "board/clock_class.h"
#include "scpi/scpi_format.h"

#ifndef ADC786_VERSION
// Used when the build passes no version. A definition from outside must be a string literal as
// well, because kIdentity joins it to its neighbours by literal concatenation.
#define ADC786_VERSION "unknown"
#endif

namespace {

constexpr const char* kIdentity = "adc786,Model 786,0," ADC786_VERSION;
constexpr const char* kScpiVersion = "1999.0";

// Gives the error texts their numbers in the same form as the query answers, since both go through
// AppendNumber.
std::string NumberText(double value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}

// A scan whose points after the first select another input than the point
// before them: only those points need the settling time between them.
bool ChangesInput(const ChannelList& scan) {
  // Starts at the second point, so an empty scan or one of a single point never changes input.
  // Codes 3, 3, 5 give true at i = 2; codes 3, 3, 3 give false. The step from the last point to
  // the first of the next scan is not looked at.
  for (size_t i = 1; i < scan.count; ++i)
    if (scan.codes[i] != scan.codes[i - 1]) return true;
  return false;
}

}  // namespace

// startup_ must stay declared before settings_ and reading_ in the class: members are initialised
// in declaration order, and both copy from it. reading_ starts with the start-up range as
// calibrated, which the caller has done, and with no input settled.
Instrument::Instrument(InstrumentBoard& board, RunSource& runs, const Configuration& startup)
    : board_(board),
      runs_(runs),
      startup_(SettingsFrom(startup)),
      settings_(startup_),
      boardCfg_(startup),
      reading_{startup_.polarity, std::nullopt} {
  status_.SetEvents(kEsrPowerOn);
}

// Notes the previous run's end before starting the next one. Initiate clears opcPending_ and
// noResult_ and watches the new run, so an end not noted by then would lose its error and its *OPC
// bit.
bool Instrument::Begin(const Command& command) {
  if (command.id != CommandId::kRead) return true;
  NoteRunEnd();
  return Initiate();
}

// Only the query form of *OPC waits; the plain form goes through at once and leaves opcPending_
// behind. The answer can change between two calls without any command, because it follows the run
// itself.
bool Instrument::MustWait(const Command& command) {
  const bool waits = (command.id == CommandId::kOperationComplete && command.query) ||
                     command.id == CommandId::kWait || command.id == CommandId::kRead;
  return waits && runs_.Running();
}

// Notes a finished run first, so that its error is already queued when the command is an error
// query, and its *OPC bit set when the command reads the events.
bool Instrument::Execute(const Command& command, std::string& answer, bool answerWaiting) {
  NoteRunEnd();
  answerWaiting_ = answerWaiting;
  const DuringRun rule = SpecOf(command.id).duringRun;
  // kRefused bars both forms of a command during a run, kSetRefused only the setting form: the
  // query of such a setting is still answered while the run goes on.
  const bool refusedByRun = rule == DuringRun::kRefused || (rule == DuringRun::kSetRefused && !command.query);
  bool answered = false;
  if (refusedByRun && runs_.Running()) {
    status_.PushError(ScpiError::kSettingsConflict, "a run is going on; ABORt it first");
  } else {
    answered = (this->*HandlerOf(command.id))(command, answer);
  }
  // After the handler, so that a condition this command changed, such as a run started or a
  // calibration lost, reaches the event registers before the next command.
  status_.NoteConditions(OperationBits(), QuestionableBits());
  // Handlers also return true for a setting carried out, so the query flag is needed here to keep
  // the caller from expecting an answer element.
  return answered && command.query;
}

// Clearing runWatched_ keeps NoteRunEnd from reporting the discarded run to the next client.
// Settings and queued errors are left as they are.
void Instrument::EndClient() {
  runs_.Discard();
  runWatched_ = false;
  opcPending_ = false;
  status_.NoteConditions(OperationBits(), QuestionableBits());
}

// Acts once for each watched run: the flag falls before anything is reported, so later calls
// return at once until Initiate sets it again. An end that is neither a full buffer nor a
// converter timeout queues no error.
void Instrument::NoteRunEnd() {
  if (!runWatched_ || runs_.Running()) return;
  runWatched_ = false;
  const RunOutcome end = runs_.LastEnd();
  if (end.how == RunEnd::kBufferFull)
    status_.PushError(kErrorReadingsBufferFull, "readings buffer full: the run stopped after " +
                                                    std::to_string(end.scans) +
                                                    " scans; take readings with DATA:REMove? as they come");
  else if (end.how == RunEnd::kConverterTimeout)
    status_.PushError(ScpiError::kHardwareError,
                      "the converter gave no result within 500 ms: the run stopped after " +
                          std::to_string(end.scans) + " scans");
  // Assigned, not only set, so a run that ended in another way clears the mark.
  noResult_ = end.how == RunEnd::kConverterTimeout;
  // Set however the run ended: *OPC reports that the operation is over, not that it succeeded. The
  // error queue tells the difference.
  if (opcPending_) {
    status_.SetEvents(kEsrOperationComplete);
    opcPending_ = false;
  }
}

// Worked out from the run source at each call and never stored, so the condition queries need no
// refresh. The event registers see a change only when NoteConditions is given these bits.
uint16_t Instrument::OperationBits() const {
  return (runs_.Running() ? kOperationMeasuring : 0) | (runs_.EndedByInput() ? kOperationEndedByInput : 0);
}

uint16_t Instrument::QuestionableBits() const {
  return (noResult_ ? kQuestionableVoltage : 0) | (reading_.calibratedRange ? 0 : kQuestionableCalibration);
}

// --- the common commands and the status ------------------------------------

bool Instrument::Identify(const Command&, std::string& answer) {
  answer += kIdentity;
  return true;
}

// Leaves the status registers, the error queue and the calibrated range alone. If the start-up
// polarity differs from the range last calibrated, the next Initiate calibrates again.
bool Instrument::Reset(const Command&, std::string&) {
  runs_.Discard();
  runWatched_ = false;
  opcPending_ = false;
  settings_ = startup_;
  return true;
}

// Drops a pending *OPC but not the run: runWatched_ stays set, so the run's end can still queue
// its error afterwards.
bool Instrument::ClearStatus(const Command&, std::string&) {
  status_.Clear();
  opcPending_ = false;
  return true;
}

// A run is the one operation that outlives its command. The session holds
// *OPC? and *WAI until it ends (MustWait); *OPC sets its bit then.
bool Instrument::OperationComplete(const Command& command, std::string& answer) {
  if (command.query)
    answer += '1';
  else if (runs_.Running())
    opcPending_ = true;
  else
    status_.SetEvents(kEsrOperationComplete);
  return true;
}

// Nothing is left to do: the waiting happened in the caller, which held the command while MustWait
// was true.
bool Instrument::Wait(const Command&, std::string&) { return true; }

bool Instrument::EventStatus(const Command&, std::string& answer) {
  AppendInteger(answer, status_.TakeEvents());
  return true;
}

bool Instrument::EventEnable(const Command& command, std::string& answer) {
  if (command.query)
    AppendInteger(answer, status_.EventEnable());
  else
    status_.SetEventEnable(static_cast<uint8_t>(command.number.value));
  return true;
}

bool Instrument::ServiceEnable(const Command& command, std::string& answer) {
  if (command.query)
    AppendInteger(answer, status_.ServiceEnable());
  else
    status_.SetServiceEnable(static_cast<uint8_t>(command.number.value));
  return true;
}

bool Instrument::StatusByte(const Command&, std::string& answer) {
  // Execute notes the conditions only after the handler, which is too late for this answer.
  // Without this call a run that ended since the last command would be missing from the summary
  // bits.
  status_.NoteConditions(OperationBits(), QuestionableBits());
  AppendInteger(answer, status_.StatusByte(answerWaiting_));
  return true;
}

bool Instrument::ErrorNext(const Command&, std::string& answer) {
  AppendError(answer, status_.PopError());
  return true;
}

bool Instrument::ErrorCount(const Command&, std::string& answer) {
  AppendInteger(answer, static_cast<int64_t>(status_.ErrorCount()));
  return true;
}

bool Instrument::Version(const Command&, std::string& answer) {
  answer += kScpiVersion;
  return true;
}

// What a client needs to know of the board to do what the board's own
// programs do: the clock class (from the calibration's time) and the
// address their outputs name.
bool Instrument::CalibrationTime(const Command&, std::string& answer) {
  // Divides by a double to keep the fraction: a stored 1500 answers 1.5, where integer division
  // would give 1.
  AppendNumber(answer, boardCfg_.calibrationTime / 1000.0);
  return true;
}

bool Instrument::BoardAddress(const Command&, std::string& answer) {
  AppendInteger(answer, boardCfg_.adcAddress);
  return true;
}

bool Instrument::OperationCondition(const Command&, std::string& answer) {
  AppendInteger(answer, OperationBits());
  return true;
}

bool Instrument::OperationEvent(const Command&, std::string& answer) {
  // Brings the events up to date before they are taken; a change since the last command would
  // otherwise show only in the next query.
  status_.NoteConditions(OperationBits(), QuestionableBits());
  AppendInteger(answer, status_.TakeOperationEvents());
  return true;
}

bool Instrument::OperationEnable(const Command& command, std::string& answer) {
  if (command.query)
    AppendInteger(answer, status_.OperationEnable());
  else
    status_.SetOperationEnable(static_cast<uint16_t>(command.number.value));
  return true;
}

bool Instrument::QuestionableCondition(const Command&, std::string& answer) {
  AppendInteger(answer, QuestionableBits());
  return true;
}

bool Instrument::QuestionableEvent(const Command&, std::string& answer) {
  status_.NoteConditions(OperationBits(), QuestionableBits());
  AppendInteger(answer, status_.TakeQuestionableEvents());
  return true;
}

bool Instrument::QuestionableEnable(const Command& command, std::string& answer) {
  if (command.query)
    AppendInteger(answer, status_.QuestionableEnable());
  else
    status_.SetQuestionableEnable(static_cast<uint16_t>(command.number.value));
  return true;
}

bool Instrument::StatusPreset(const Command&, std::string&) {
  status_.Preset();
  return true;
}

// --- the settings -----------------------------------------------------------

// A setting's query answers the setting, or the value MIN, MAX or DEF names
// (command.given): a number of the table, or the start-up one for DEF.
bool Instrument::RangeLower(const Command& command, std::string& answer) {
  const NumberParameter& number = command.number;
  const bool byDefault = number.kind == NumberKind::kDefault;
  if (command.query) {
    // The order of the tests matters: number means something only when command.given is true, and
    // its value is used only when it is not DEF. A value of 0 answers 0, any other value -5.
    const uint32_t polarity = !command.given      ? settings_.polarity
                              : byDefault         ? startup_.polarity
                              : number.value == 0 ? kUnipolarRange
                                                  : kBipolarRange;
    AppendInteger(answer, polarity == kUnipolarRange ? 0 : -5);
    return true;
  }
  // Only records the range. The board is calibrated for it later, when Initiate finds that it
  // differs from reading_.calibratedRange.
  settings_.polarity = byDefault ? startup_.polarity : number.value == 0 ? kUnipolarRange : kBipolarRange;
  return true;
}

bool Instrument::AverageCount(const Command& command, std::string& answer) {
  const NumberParameter& number = command.number;
  const bool byDefault = number.kind == NumberKind::kDefault;
  if (command.query) {
    AppendInteger(answer, !command.given ? settings_.averaging
                          : byDefault    ? startup_.averaging
                                         : static_cast<uint32_t>(number.value));
    return true;
  }
  settings_.averaging = byDefault ? startup_.averaging : static_cast<uint32_t>(number.value);
  return true;
}

bool Instrument::ScanList(const Command& command, std::string& answer) {
  if (command.query)
    AppendChannelList(answer, settings_.scan);
  else
    settings_.scan = command.channels;
  // The period is not compared with the new list here. A longer scan can leave it too short, which
  // Initiate then refuses.
  return true;
}

bool Instrument::ChannelDelay(const Command& command, std::string& answer) {
  const NumberParameter& number = command.number;
  const bool byDefault = number.kind == NumberKind::kDefault;
  if (command.query) {
    const uint32_t ms = !command.given ? settings_.delayMs
                        : byDefault    ? startup_.delayMs
                                       : DelayMsOf(number.value);
    // Kept in whole milliseconds and answered in seconds: 250 answers 0.25.
    AppendNumber(answer, ms / 1000.0);
    return true;
  }
  settings_.delayMs = byDefault ? startup_.delayMs : DelayMsOf(number.value);
  return true;
}

bool Instrument::TriggerTimer(const Command& command, std::string& answer) {
  const NumberParameter& number = command.number;
  const bool byDefault = number.kind == NumberKind::kDefault;
  const bool shortest = number.kind == NumberKind::kMinimum;
  if (command.query) {
    // MIN has no fixed number here: it is worked out from the present settings, so its answer can
    // change when they do.
    AppendNumber(answer, !command.given ? settings_.periodSeconds
                         : shortest     ? ShortestPeriod(settings_, boardCfg_)
                         : byDefault    ? startup_.periodSeconds
                                        : number.value);
    return true;
  }
  const double least = ShortestPeriod(settings_, boardCfg_);
  const double period = shortest ? least : byDefault ? startup_.periodSeconds : number.value;
  // A period equal to the least is accepted, so MIN always passes. DEF is checked like a number: a
  // start-up period of 1 s is refused while the set-up needs 2 s, and the old period stays.
  if (period < least) {
    status_.PushError(ScpiError::kDataOutOfRange,
                      "the shortest period of this set-up is " + NumberText(least) + " s");
    return true;
  }
  settings_.periodSeconds = period;
  return true;
}

bool Instrument::TriggerCount(const Command& command, std::string& answer) {
  const NumberParameter& number = command.number;
  const bool byDefault = number.kind == NumberKind::kDefault;
  if (command.query) {
    // A bare query follows the present setting. With a parameter, only DEF can answer endless, and
    // only when the start-up settings are; MIN and MAX answer their number.
    const bool endless = command.given ? byDefault && startup_.endless : settings_.endless;
    const uint32_t scans = !command.given ? settings_.scans
                           : byDefault    ? startup_.scans
                                          : static_cast<uint32_t>(number.value);
    if (endless)
      AppendNumber(answer, std::numeric_limits<double>::infinity());
    else
      AppendInteger(answer, scans);
    return true;
  }
  if (byDefault) {
    settings_.scans = startup_.scans;
    settings_.endless = startup_.endless;
  } else if (number.kind == NumberKind::kInfinity) {
    // scans keeps its earlier number, which has no say in the count answered while endless is set.
    settings_.endless = true;
  } else {
    settings_.scans = static_cast<uint32_t>(number.value);
    // Must be cleared with each finite count: after INF, setting 10 without this would leave the
    // run endless.
    settings_.endless = false;
  }
  return true;
}

// CONFigure sets what a DMM's does for one reading of each code: the scan
// list, and one scan a run, so that READ? then answers one scan.
bool Instrument::Configure(const Command& command, std::string& answer) {
  if (command.query) {
    answer += "\"VOLT:DC ";
    AppendChannelList(answer, settings_.scan);
    answer += '"';
    return true;
  }
  if (command.given) {
    settings_.scan = command.channels;
  } else {
    // Without a channel list the scan becomes the single code 0, whatever it held before.
    settings_.scan = ChannelList();
    settings_.scan.codes[settings_.scan.count++] = 0;
  }
  // The period, delay, averaging and range keep their values.
  settings_.scans = 1;
  settings_.endless = false;
  return true;
}

bool Instrument::Format(const Command& command, std::string& answer) {
  if (command.query)
    answer += settings_.format == DataFormat::kAscii ? "ASC" : "REAL,64";
  else
    settings_.format = command.format;
  return true;
}

// --- runs --------------------------------------------------------------------

bool Instrument::InitiateCommand(const Command&, std::string&) {
  // The result is dropped because a refusal is already in the error queue.
  Initiate();
  return true;
}

// Checks first and changes the run flags last: they are touched only once Start has succeeded, so
// a refused start leaves the earlier run's noResult_ and waiting readings' state to the run
// source.
bool Instrument::Initiate() {
  if (runs_.Running()) {
    status_.PushError(ScpiError::kInitIgnored, "a run is going on");
    return false;
  }
  // Checked again although TriggerTimer refuses short periods, because the settings can change
  // after the period was set. A period of 1 s accepted for a short scan is refused here once a
  // longer one needs 2 s.
  const double shortest = ShortestPeriod(settings_, boardCfg_);
  if (settings_.periodSeconds < shortest) {
    status_.PushError(ScpiError::kSettingsConflict, "the period of " + NumberText(settings_.periodSeconds) +
                                                        " s is below the shortest of this set-up, " +
                                                        NumberText(shortest) + " s");
    return false;
  }
  Configuration cfg = boardCfg_;
  cfg.polarity = settings_.polarity;
  // Calibrates only when the range differs from the one last calibrated, or when none is; repeated
  // runs in one range start without it.
  if (reading_.calibratedRange != settings_.polarity && !CalibrateInRange(cfg, ScpiError::kHardwareError))
    return false;
  RunRequest request{ScanConfiguration(settings_, boardCfg_), settings_.endless};
  std::string reason;
  if (!runs_.Start(request, reason)) {
    status_.PushError(ScpiError::kExecutionError, reason);
    return false;
  }
  // The run selects inputs of its own.
  reading_.settledControl.reset();
  // From here NoteRunEnd watches this run. An *OPC from before does not carry over to it.
  runWatched_ = true;
  opcPending_ = false;
  noResult_ = false;
  // Set directly, since a short run may be over before Execute looks at the conditions, and its
  // start would then never show as an event.
  status_.SetOperationEvents(kOperationMeasuring);
  const uint32_t settlingMs = ClockClassInfoFor(boardCfg_.calibrationTime).settlingMs;
  // Only a warning, given after the start: the run goes on and the result stays true. A delay
  // equal to the settling time is long enough.
  if (settings_.delayMs < settlingMs && ChangesInput(settings_.scan)) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Delay below the settling time of %u ms: the points of this scan that change input will "
                  "not have settled",
                  settlingMs);
    status_.PushError(kWarningUnsettledDelay, text);
  }
  return true;
}

bool Instrument::Abort(const Command&, std::string&) {
  runs_.Abort();
  // Looks again at once, so that a pending *OPC is completed within this command if the run has
  // stopped, not at the next one.
  NoteRunEnd();
  return true;
}

bool Instrument::DataPoints(const Command&, std::string& answer) {
  AppendInteger(answer, static_cast<int64_t>(runs_.ReadingsWaiting()));
  return true;
}

bool Instrument::DataRemove(const Command& command, std::string& answer) {
  uint64_t most = static_cast<uint64_t>(command.number.value);
  std::vector<double> volts;
  // A binary block holds at most kMaxBlockReadings, so a larger request is cut before the readings
  // are taken; what is beyond stays in the buffer for the next query. Cutting afterwards would
  // lose them.
  if (settings_.format == DataFormat::kReal64) most = std::min<uint64_t>(most, kMaxBlockReadings);
  runs_.TakeReadings(most, volts);
  if (settings_.format == DataFormat::kAscii)
    AppendReadingsAscii(answer, volts);
  else
    AppendReadingsReal64(answer, volts);
  return true;
}

bool Instrument::Fetch(const Command&, std::string& answer) { return FetchReadings(answer); }

// Begin has started the run and MustWait has held the command until its end, so only the fetching
// remains.
bool Instrument::Read(const Command&, std::string& answer) { return FetchReadings(answer); }

bool Instrument::FetchReadings(std::string& answer) {
  if (runs_.Running() || !runs_.Finished()) {
    status_.PushError(ScpiError::kDataCorruptOrStale,
                      runs_.Running() ? "the run is still going on" : "no finished run");
    // False tells Execute that no element was appended, so the client gets the queued error and no
    // empty answer.
    return false;
  }
  std::vector<double> volts;
  // Copies where DataRemove takes, so the same readings can be fetched again. ASCII has no block
  // limit, hence UINT64_MAX.
  runs_.CopyReadings(settings_.format == DataFormat::kReal64 ? kMaxBlockReadings : UINT64_MAX, volts);
  if (settings_.format == DataFormat::kAscii)
    AppendReadingsAscii(answer, volts);
  else
    AppendReadingsReal64(answer, volts);
  return true;
}
