// The failure lines name the address and say what to try next, since a
// script's log is all its user will see.
#include "cli/board_session.h"
#include "board/stop_request.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "board/converter.h"
#include "board/driver_advice.h"
#include "board/driver_binding.h"
#include "cli/cli_report.h"
#include "cli/command_board.h"
#include "cli/shared_options.h"
#include "settings/settings_file.h"

// Takes a scripted command from its settings to a calibrated board, turning each failure into one
// line on standard error. PrepareBoard checks the address, takes the lock through LockBoard and
// only then lets CheckBoard search and calibrate, so a refused address or a board in use is never
// touched. It neither reads settings nor binds the driver; cfg must already hold the address. The
// locks live in a static list inside LockBoard, which is the only state kept between calls.
bool ReadCommandSettings(const char* command, Configuration& cfg) {
  if (ReadSettings(cfg)) return true;
  // F_OK asks only whether the name exists, so a file without read permission still gets the
  // warning while a missing one stays quiet.
  if (::access(kSettingsFileName, F_OK) == 0)
    ReportWarning(command, "cannot read %s; using the default settings", kSettingsFileName);
  return false;
}

bool StartBoardDriver(const char* command) {
  // The three steps build on each other: load, look up the entry points, start. Each failure asks
  // DriverFailureText for its own step, so the two must be changed together.
  if (!LoadLibraries()) {
    ReportError(command, "cannot load the board's driver: %s", DriverFailureText(DriverStep::kLoad).c_str());
    return false;
  }
  if (!CheckLibFuncs()) {
    ReportError(command, "the board's driver lacks an entry point: %s",
                DriverFailureText(DriverStep::kEntryPoints).c_str());
    return false;
  }
  if (!InitDriver(debugLevel)) {
    // The reason is fetched before FreeLibraries, while the driver that may supply it is still
    // loaded. An empty reason gets a stock text below.
    const std::string reason = DriverFailureText(DriverStep::kInit);
    ReportError(command, "the board's driver did not start: %s",
                !reason.empty() ? reason.c_str() : "no reason given; check its set-up");
    FreeLibraries();
    return false;
  }
  return true;
}

BoardLockStatus LockBoard(const char* holder, uint32_t address, std::string& why) {
  // Held until the process ends, one for each address a command uses.
  static std::vector<BoardLock> held;
  // An address this process already holds counts as taken, without a second Take and with why left
  // as it was, so a command may prepare the same board twice.
  for (const BoardLock& lock : held)
    if (lock.Holds(address)) return BoardLockStatus::kTaken;
  BoardLock lock;
  const BoardLockStatus status = lock.Take(address, holder, why);
  // Moving the lock into the static list is what keeps it past this return; after any other status
  // the local object simply ends here.
  if (status == BoardLockStatus::kTaken) held.push_back(std::move(lock));
  return status;
}

// A stop request ends the search as "not found" and the calibration as
// failed; only the request itself tells them apart from the real failures.
BoardCheck CheckBoard(Configuration& cfg) {
  if (FindBoard(cfg.adcAddress) != Detection::kFound)
    return StopRequested() ? BoardCheck::kStopped : BoardCheck::kNotFound;
  if (Calibrate(cfg) != Calibration::kDone)
    return StopRequested() ? BoardCheck::kStopped : BoardCheck::kCalibrationFailed;
  return BoardCheck::kCalibrated;
}

int PrepareBoard(const char* command, Configuration& cfg) {
  const std::unique_ptr<CommandBoard> board = MakeLocalBoard();
  return PrepareCommandBoard(*board, command, cfg);
}
