// This machine's board is the board layer's functions, called as the
// commands always called them; the remote one is in remote_board.cc.
#include "cli/command_board.h"

#include "board/converter.h"
#include "board/stop_request.h"
#include "cli/cli_report.h"
#include "cli/shared_options.h"
#include "settings/settings_file.h"
#include "stream/scan_stream.h"

namespace {

// Gives the scripted commands one way to a board, local or remote, and takes them through its
// preparation. MakeCommandBoard picks the kind of board from the remote address; the command then
// calls Start and PrepareCommandBoard, and for a scan StartRun and Run. LocalBoard hands each call
// to a board layer function and keeps the scan's waits between calls, so SetWaits has to come
// before StartRun and Run. PrepareCommandBoard turns the lock's and the calibration's outcomes
// into messages and an exit status.
class LocalBoard final : public CommandBoard {
 public:
  bool Start(const char* command) override { return StartBoardDriver(command); }
  BoardLockStatus Take(const char* holder, uint32_t address, std::string& why) override {
    return LockBoard(holder, address, why);
  }
  BoardCheck Check(Configuration& cfg) override { return CheckBoard(cfg); }
  ReadingBoard& Readings() override { return readings_; }
  void SetWaits(const StreamRunWaits& waits) override { waits_ = waits; }
  // The command's name and the scan count go unused here; the count reaches the acquisition
  // through Run. A stop request that came by the end of the set-up gives status 130 instead of 0,
  // so the caller can tell not to go on to Run.
  int StartRun(const char*, Configuration& cfg, uint64_t) override {
    PrepareStreamedRun(cfg, waits_.spin);
    return StopRequested() ? kExitStoppedByRequest : kExitDone;
  }
  void Resettle(Configuration& cfg) override { PrepareStreamedRun(cfg, waits_.spin); }
  ScanRunEnd Run(Configuration& cfg, ScanQueue& queue, uint64_t scans) override {
    return RunScanStream(cfg, queue, scans, waits_);
  }

 private:
  ConverterBoard readings_;
  StreamRunWaits waits_;
};

}  // namespace

std::unique_ptr<CommandBoard> MakeCommandBoard(const std::optional<std::string>& remote) {
  if (remote) return MakeRemoteBoard(*remote);
  return MakeLocalBoard();
}

std::unique_ptr<CommandBoard> MakeLocalBoard() { return std::make_unique<LocalBoard>(); }

int PrepareCommandBoard(CommandBoard& board, const char* command, Configuration& cfg) {
  // The address in the settings file is checked for a local board only: a remote board's Check
  // puts the server's address into cfg.
  const bool remote = !board.Remote().empty();
  if (!remote && !IsValidAdcAddress(cfg.adcAddress)) {
    ReportError(command,
                "%u in %s is not a board address; set it to one of %s "
                "(adc786 probe --all finds the board)",
                cfg.adcAddress, kSettingsFileName, AdcAddressList().c_str());
    return kExitError;
  }
  std::string why;
  const std::string holder = std::string("adc786 ") + command;
  // The lock comes before Check, so that a board another program holds is not calibrated under it.
  switch (board.Take(holder.c_str(), cfg.adcAddress, why)) {
    case BoardLockStatus::kTaken:
      break;
    case BoardLockStatus::kInUse:
      ReportError(command, "the board at address %u is %s; try again once it has ended", cfg.adcAddress,
                  why.c_str());
      return kExitError;
    case BoardLockStatus::kNoLockFolder:
      // Where the lock lives is no reason to leave a board that can be
      // reached: the command goes on, told that nothing shuts others out.
      ReportWarning(command, "%s; %s", why.c_str(), kWithoutTheLock);
      break;
  }
  const std::string where = remote ? " on " + board.Remote() : std::string();
  switch (board.Check(cfg)) {
    case BoardCheck::kCalibrated:
      return kExitDone;
    case BoardCheck::kNotFound:
      ReportError(command,
                  "no Model 786 answers at address %u%s; check the board and its address "
                  "(adc786 probe --all looks at every address)",
                  cfg.adcAddress, where.c_str());
      return kExitError;
    case BoardCheck::kCalibrationFailed:
      ReportError(command,
                  "the board at address %u%s did not finish its calibration; check the board "
                  "and try again",
                  cfg.adcAddress, where.c_str());
      return kExitError;
    case BoardCheck::kStopped:
      break;
  }
  // Only kStopped gets here, and it can mean a lost connection or a stop request. Lost() tells
  // them apart: text in it gives status 4, an empty one 130. LocalBoard keeps the base class's
  // empty Lost(), so it ends with 130.
  if (!board.Lost().empty()) {
    ReportError(command, "%s; check the server and the network, and try again", board.Lost().c_str());
    return kExitConnectionLost;
  }
  ReportStopped(command, "before the board at address %u was ready", cfg.adcAddress);
  return kExitStoppedByRequest;
}
