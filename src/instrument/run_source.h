// A sampling run as the instrument drives it: started from a set-up, its
// readings taken while it goes on, ended on request. The streaming room
// provides the real one (StreamedRunSource: a sampling thread filling a
// queue made before the run); the tests' NoRunSource starts nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/configuration.h"

// How the last run ended.
enum class RunEnd {
  kNone,              // no run yet, or the run still goes on
  kComplete,          // all its scans
  kAborted,           // ABORt, *RST, its client gone, or the server stopping
  kStoppedByInput,    // the board's digital input
  kBufferFull,        // the readings waiting filled the buffer: nothing was lost, the run stopped
  kConverterTimeout,  // the converter gave no result
};

struct RunOutcome {
  RunEnd how = RunEnd::kNone;
  uint64_t scans = 0;  // scans the run completed
};

struct RunRequest {
  // pointsPerScan, controlCodes[1..pointsPerScan] (the wrap-around entry
  // not yet set), scanRate, scansPerRun, interChannelDelay, averaging,
  // polarity, and the board's adcAddress and calibrationTime.
  Configuration cfg;
  bool endless = false;  // until Abort: scansPerRun does not count
};

class RunSource {
 public:
  virtual ~RunSource() = default;
  // Starts a run; false with the reason (for the error queue) when it
  // cannot. Never called while Running().
  virtual bool Start(const RunRequest& request, std::string& reason) = 0;
  // Ends the run going on; its readings taken so far stay to be read.
  // Nothing happens without a run.
  virtual void Abort() = 0;
  virtual bool Running() const = 0;
  // A run has ended since the last Start (complete, aborted, stopped by the
  // digital input or by the converter).
  virtual bool Finished() const = 0;
  // The last run was ended by the board's digital input.
  virtual bool EndedByInput() const = 0;
  // How the last run ended; kNone while it goes on.
  virtual RunOutcome LastEnd() const = 0;
  // Readings in volts waiting to be taken, data point after data point.
  virtual uint64_t ReadingsWaiting() const = 0;
  // Moves up to `most` of them, oldest first, to the end of volts.
  virtual void TakeReadings(uint64_t most, std::vector<double>& volts) = 0;
  // Copies up to `most` of them, oldest first, to the end of volts, and
  // leaves them waiting.
  virtual void CopyReadings(uint64_t most, std::vector<double>& volts) const = 0;
  // Ends the run going on and forgets it: no readings wait, and no run has
  // finished (*RST, or the client whose run it was gone).
  virtual void Discard() = 0;
};
