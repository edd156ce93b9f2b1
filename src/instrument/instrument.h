// The instrument: its settings and status model, and each parsed SCPI
// command carried out on the board. One instrument lives as long as the
// server; the clients that drive it, one at a time, share its settings and
// its error queue, as they would a bench instrument's.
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

  // Carries out one command. A query appends its one answer field to
  // answer (its ";" and "\n" are the caller's); answerWaiting tells *STB?
  // that earlier answers are still unsent. Errors go to Status().
  void Execute(const Command& command, std::string& answer, bool answerWaiting);

  // The client that drove the instrument is gone: its run ends.
  void EndClient();

  // The command must wait before it is carried out: *OPC? and *WAI while a
  // run goes on (finite or not). The session holds it, and the rest of its
  // message, until this turns false.
  bool MustWait(const Command& command);

  ScpiStatus& Status() { return status_; }
  const InstrumentSettings& Settings() const { return settings_; }

 private:
  void SetOrQueryNumber(const Command& command, std::string& answer);
  void Measure(uint32_t code, std::string& answer);
  bool CalibrateInRange(Configuration& cfg, ScpiError failure);
  void PushCalibrationFailure(uint32_t polarity, ScpiError failure);
  void SelfTest(std::string& answer);
  void Initiate();
  void TakeReadings(uint64_t most, std::string& answer);
  // FETCh?: every reading still waiting, in the format, left waiting.
  void FetchReadings(std::string& answer);
  static bool IsSetting(const Command& command);
  bool RefusedDuringRun();
  // A run that ended since the last look: its error (a full buffer, a
  // converter that stopped answering) to the queue, and a pending *OPC's
  // event bit set.
  void NoteRunEnd();

  InstrumentBoard& board_;
  RunSource& runs_;
  const InstrumentSettings startup_;
  InstrumentSettings settings_;
  // The board's own facts: address, calibration time, digital input.
  Configuration boardCfg_;
  ScpiStatus status_;
  // The range calibrated and the input settled for the next reading.
  ReadingState reading_;
  // A run was started and its end is not yet noted.
  bool runWatched_ = false;
  // *OPC came during a run: OPC is set when it ends.
  bool opcPending_ = false;
};
