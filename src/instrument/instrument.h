// The instrument: its settings and status model, and each parsed SCPI
// command carried out on the board. One instrument lives as long as the
// server; the clients that drive it, one at a time, share its settings and
// its error queue, as they would a bench instrument's, but never a run's
// readings: those are the client's whose run made them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "instrument/instrument_board.h"
#include "instrument/instrument_settings.h"
#include "instrument/run_source.h"
#include "measure/reading.h"
#include "scpi/scpi_parser.h"
#include "scpi/scpi_status.h"
#include "settings/configuration.h"

// A warning of this instrument's own (SCPI's device-defined numbers are
// positive): a delay shorter than the settling time.
inline constexpr int kWarningUnsettledDelay = 1;
// A run stopped because its client left the readings buffer full: -300,
// SCPI's device-specific error, with the scans it completed in the text.
inline constexpr ScpiError kErrorReadingsBufferFull = ScpiError::kDeviceSpecificError;

class Instrument {
 public:
  // startup: the settings file's record with the board found and
  // calibrated in its range at its address. *RST comes back to it.
  Instrument(InstrumentBoard& board, RunSource& runs, const Configuration& startup);

  // What a command does before it may wait: READ? starts its run here. False
  // when that was refused (the error is in the queue): the command is then
  // done, with no answer. True for every other command.
  bool Begin(const Command& command);
  // The command must wait before it is carried out: *OPC?, *WAI and READ?
  // while a run goes on (finite or not). The caller holds it, and the rest
  // of its message, until this turns false.
  bool MustWait(const Command& command);
  // Carries out one command. A query appends its one answer element to
  // answer (its ";" and "\n" are the caller's) and answers true; a query
  // refused with an error appends nothing and answers false, whatever the
  // query. answerWaiting tells *STB? that earlier answers are still unsent.
  // Errors go to Status().
  bool Execute(const Command& command, std::string& answer, bool answerWaiting);

  // The client that drove the instrument is gone: its run ends, and its
  // readings and its pending *OPC go with it.
  void EndClient();
  // A run is going on (an idle client is not closed under it).
  bool RunGoingOn() const { return runs_.Running(); }

  ScpiStatus& Status() { return status_; }
  const InstrumentSettings& Settings() const { return settings_; }

 private:
  // A command's work: true when a query gave its answer element.
  using Handler = bool (Instrument::*)(const Command&, std::string&);
  // The handler of each command, from the table in instrument_commands.cc.
  static Handler HandlerOf(CommandId id);

  bool Identify(const Command&, std::string& answer);
  bool Reset(const Command&, std::string&);
  bool ClearStatus(const Command&, std::string&);
  bool OperationComplete(const Command& command, std::string& answer);
  bool Wait(const Command&, std::string&);
  bool EventStatus(const Command&, std::string& answer);
  bool EventEnable(const Command& command, std::string& answer);
  bool ServiceEnable(const Command& command, std::string& answer);
  bool StatusByte(const Command&, std::string& answer);
  bool SelfTest(const Command&, std::string& answer);
  bool ErrorNext(const Command&, std::string& answer);
  bool ErrorCount(const Command&, std::string& answer);
  bool Version(const Command&, std::string& answer);
  bool Measure(const Command& command, std::string& answer);
  bool Configure(const Command& command, std::string& answer);
  bool Read(const Command&, std::string& answer);
  bool RangeLower(const Command& command, std::string& answer);
  bool AverageCount(const Command& command, std::string& answer);
  bool ScanList(const Command& command, std::string& answer);
  bool ChannelDelay(const Command& command, std::string& answer);
  bool TriggerTimer(const Command& command, std::string& answer);
  bool TriggerCount(const Command& command, std::string& answer);
  bool InitiateCommand(const Command&, std::string&);
  bool Abort(const Command&, std::string&);
  bool DataPoints(const Command&, std::string& answer);
  bool DataRemove(const Command& command, std::string& answer);
  bool Fetch(const Command&, std::string& answer);
  bool OperationCondition(const Command&, std::string& answer);
  bool OperationEvent(const Command&, std::string& answer);
  bool OperationEnable(const Command& command, std::string& answer);
  bool QuestionableCondition(const Command&, std::string& answer);
  bool QuestionableEvent(const Command&, std::string& answer);
  bool QuestionableEnable(const Command& command, std::string& answer);
  bool StatusPreset(const Command&, std::string&);
  bool Format(const Command& command, std::string& answer);
  bool Calibrate(const Command&, std::string& answer);
  bool CalibrationTime(const Command&, std::string& answer);
  bool BoardAddress(const Command&, std::string& answer);

  bool CalibrateInRange(Configuration& cfg, ScpiError failure);
  void PushCalibrationFailure(uint32_t polarity, ScpiError failure);
  // Starts a run with the settings; false with the error queued.
  bool Initiate();
  // The readings of the finished run still waiting, in the format, left
  // waiting; false with -230 while a run goes on or without one.
  bool FetchReadings(std::string& answer);
  // A run that ended since the last look: its error (a full buffer, a
  // converter that stopped answering) to the queue, and a pending *OPC's
  // event bit set.
  void NoteRunEnd();
  uint16_t OperationBits() const;
  uint16_t QuestionableBits() const;

  InstrumentBoard& board_;
  RunSource& runs_;
  const InstrumentSettings startup_;
  InstrumentSettings settings_;
  // The board's own facts: address, calibration time, digital input.
  Configuration boardCfg_;
  ScpiStatus status_;
  // The range calibrated and the input settled for the next reading.
  ReadingState reading_;
  // The last reading, or the last run, had no result from the converter.
  bool noResult_ = false;
  // A run was started and its end is not yet noted.
  bool runWatched_ = false;
  // *OPC came during a run: OPC is set when it ends.
  bool opcPending_ = false;
  // For *STB? within Execute.
  bool answerWaiting_ = false;
};
