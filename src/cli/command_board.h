// Where a scripted command's board is: this machine's, through its driver,
// or one that adc786 serve serves elsewhere (--remote HOST[:PORT]). read,
// scan, info and probe do the same with either, and print the same.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "board/scan_acquisition.h"
#include "cli/board_session.h"
#include "measure/reading.h"
#include "settings/configuration.h"
#include "stream/scan_queue.h"
#include "stream/scan_stream.h"

class CommandBoard {
 public:
  virtual ~CommandBoard() = default;
  // Reaches the board: this machine's driver started, or the server
  // connected to; false after the error line.
  virtual bool Start(const char* command) = 0;
  // Takes the board for the command (this machine's board's lock), as
  // LockBoard; kTaken when it may go on.
  virtual BoardLockStatus Take(const char* holder, uint32_t address, std::string& why) = 0;
  // The board at cfg.adcAddress looked for and calibrated in cfg.polarity
  // (a remote board: at the server's address, which cfg then holds); the
  // calibration's time in cfg.
  virtual BoardCheck Check(Configuration& cfg) = 0;
  // read: the board's readings; a remote board's Read gives NaN once the
  // board is lost (Lost()).
  virtual ReadingBoard& Readings() = 0;
  // scan: how this machine's run waits (--spin) and whether it ends at its
  // first late scan (--strict-timing); asked before StartRun. A remote
  // board's server runs its own waits.
  virtual void SetWaits(const StreamRunWaits&) {}
  // scan: the run set up and its first input settled; an ExitStatus.
  virtual int StartRun(const char* command, Configuration& cfg, uint64_t scans) = 0;
  // scan: the first input settled again, after a wait between the set-up
  // and the run (--at, the gap between bursts).
  virtual void Resettle(Configuration& cfg) = 0;
  // scan: the run into queue as RunScanStream does it, the queue marked
  // ended at its end.
  virtual ScanRunEnd Run(Configuration& cfg, ScanQueue& queue, uint64_t scans) = 0;
  // Once the board was lost: "the connection to lab:5025 was lost (it was
  // closed by the server)"; empty until then.
  virtual std::string Lost() const { return {}; }
  // The board's remote address ("lab:5025"), empty for this machine's.
  virtual std::string Remote() const { return {}; }
};

// This machine's board, or the one served at remote.
std::unique_ptr<CommandBoard> MakeCommandBoard(const std::optional<std::string>& remote);
std::unique_ptr<CommandBoard> MakeLocalBoard();
std::unique_ptr<CommandBoard> MakeRemoteBoard(const std::string& remote);

// Take and Check after Start, with the error line of a failure, as every
// command that measures prepares: an ExitStatus (done, error, stopped,
// connection lost).
int PrepareCommandBoard(CommandBoard& board, const char* command, Configuration& cfg);
