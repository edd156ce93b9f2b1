// One line per address: "560 found, calibration 1001 ms, 3.58 MHz class,
// 3500 conversions/s" or "568 not found". Exit 0 once a board was found
// and calibrated.
#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_lock.h"
#include "board/board_search.h"
#include "board/clock_class.h"
#include "board/converter.h"
#include "board/stop_request.h"
#include "cli/board_session.h"
#include "cli/cli_report.h"
#include "cli/command_board.h"
#include "cli/shared_options.h"
#include "settings/configuration.h"

namespace {

constexpr const char* kCommand = "probe";

// CheckBoard for an address the search of all has already looked at.
BoardCheck CalibrateFoundBoard(Configuration& cfg, Detection found) {
  if (found != Detection::kFound) return BoardCheck::kNotFound;
  if (Calibrate(cfg) != Calibration::kDone)
    return StopRequested() ? BoardCheck::kStopped : BoardCheck::kCalibrationFailed;
  return BoardCheck::kCalibrated;
}

// False, after the error line, when standard output took not all of it.
bool PrintLine(const std::string& line) {
  if (std::printf("%s\n", line.c_str()) >= 0 && std::fflush(stdout) == 0) return true;
  ReportError(kCommand, "cannot write the results to standard output: %s", std::strerror(errno));
  return false;
}

// The line of an address whose board another program holds: the board
// there is not touched.
std::string LockedLine(uint32_t address, const std::string& why) { return std::to_string(address) + " " + why; }

// "560 found, calibration 1001 ms, 3.58 MHz class, 3500 conversions/s".
std::string FoundLine(const Configuration& cfg) {
  const ClockClassInfo& info = ClockClassInfoFor(cfg.calibrationTime);
  char line[160];
  std::snprintf(line, sizeof line, "%u found, calibration %u ms, %s class, %.0f conversions/s", cfg.adcAddress,
                cfg.calibrationTime, info.name, std::round(1.0 / info.conversionSeconds));
  return line;
}

// The board the server serves: its one address looked at, as --address
// looks at one here.
int RunRemoteProbe(const ProbeOptions& options, Configuration& cfg) {
  const std::unique_ptr<CommandBoard> board = MakeCommandBoard(options.run.remote);
  if (!board->Start(kCommand)) return board->Lost().empty() ? kExitError : kExitConnectionLost;
  const BoardCheck check = board->Check(cfg);
  if (check == BoardCheck::kStopped) {
    if (!board->Lost().empty()) {
      ReportError(kCommand, "%s; check the server and the network, and try again", board->Lost().c_str());
      return kExitConnectionLost;
    }
    ReportStopped(kCommand, "before the board at address %u was ready", cfg.adcAddress);
    return kExitStoppedByRequest;
  }
  const std::string address = std::to_string(cfg.adcAddress);
  if (!PrintLine(check == BoardCheck::kCalibrated ? FoundLine(cfg)
                 : check == BoardCheck::kNotFound ? address + " not found"
                                                  : address + " found, calibration failed"))
    return kExitError;
  if (check == BoardCheck::kCalibrated) return kExitDone;
  ReportError(kCommand, "no Model 786 found and calibrated at %u on %s; check the board there", cfg.adcAddress,
              board->Remote().c_str());
  return kExitError;
}

}  // namespace

CLI::App* AddProbeCommand(CLI::App& app, ProbeOptions& options) {
  CLI::App* probe =
      app.add_subcommand("probe", "Find the board, calibrate it and print its clock class and conversion rate.");
  CLI::Option* address = AddSharedOption(*probe, OptionId::kAddress, options);
  CLI::Option* all =
      probe->add_flag("--all", options.all,
                      "look at all eleven addresses " + AdcAddressRange() +
                          " in one search of 10 s; this writes to the I/O ports of every address, whatever else "
                          "sits there");
  address->excludes(all);
  AddSharedOption(*probe, OptionId::kRemote, options)->excludes(all);
  probe->footer(kProbeExitHelp);
  return probe;
}

int RunProbe(const ProbeOptions& options) {
  if (!CheckStandardOutput(kCommand)) return kExitError;
  Configuration cfg;
  ReadCommandSettings(kCommand, cfg);
  if (options.run.remote) return RunRemoteProbe(options, cfg);
  std::vector<uint32_t> addresses;
  if (options.all) {
    for (uint32_t a = kFirstAdcAddress; a <= kLastAdcAddress; a += kAdcAddressStep) addresses.push_back(a);
  } else {
    if (options.run.address) cfg.adcAddress = *options.run.address;
    if (!IsValidAdcAddress(cfg.adcAddress)) {
      ReportError(kCommand, "%u in 786ewin.cfg is not a board address; give --address %s or --all",
                  cfg.adcAddress, AdcAddressRange().c_str());
      return kExitError;
    }
    addresses.push_back(cfg.adcAddress);
  }
  if (!StartBoardDriver(kCommand)) return kExitError;

  // Every address is locked before it is searched; one that another
  // program holds is left out of the search and named in its line.
  std::vector<BoardLockStatus> locks;
  std::vector<std::string> lockWhy(addresses.size());
  std::vector<uint32_t> searched;
  for (size_t i = 0; i < addresses.size(); ++i) {
    locks.push_back(LockBoard("adc786 probe", addresses[i], lockWhy[i]));
    // No folder for the lock: said once, and the board is looked for all the same.
    if (locks.back() == BoardLockStatus::kNoLockFolder) {
      if (std::count(locks.begin(), locks.end(), BoardLockStatus::kNoLockFolder) == 1)
        ReportWarning(kCommand, "%s; %s", lockWhy[i].c_str(), kWithoutTheLock);
      locks.back() = BoardLockStatus::kTaken;
    }
    if (locks.back() == BoardLockStatus::kTaken) searched.push_back(addresses[i]);
  }
  // --all looks at every address in one search window, then calibrates each
  // board found, in the order of the addresses.
  std::vector<Detection> found(addresses.size(), Detection::kNotFound);
  if (options.all && !searched.empty()) {
    const std::vector<Detection> answers = FindBoards(searched);
    for (size_t i = 0, s = 0; i < addresses.size(); ++i)
      if (locks[i] == BoardLockStatus::kTaken) found[i] = answers[s++];
    if (StopRequested()) {
      ReportStopped(kCommand, "during the search of %zu addresses", searched.size());
      return kExitStoppedByRequest;
    }
  }
  bool calibrated = false;
  bool inUse = false;
  for (size_t i = 0; i < addresses.size(); ++i) {
    const uint32_t address = addresses[i];
    if (locks[i] != BoardLockStatus::kTaken) {
      inUse = true;  // another program holds it: the one way left not to
      if (!PrintLine(LockedLine(address, lockWhy[i]))) return kExitError;
      continue;
    }
    cfg.adcAddress = address;
    const BoardCheck check = options.all ? CalibrateFoundBoard(cfg, found[i]) : CheckBoard(cfg);
    if (check == BoardCheck::kStopped) {
      ReportStopped(kCommand, "before the board at address %u was ready", address);
      return kExitStoppedByRequest;
    }
    char line[160];
    if (check == BoardCheck::kNotFound) {
      std::snprintf(line, sizeof line, "%u not found", address);
    } else if (check == BoardCheck::kCalibrationFailed) {
      std::snprintf(line, sizeof line, "%u found, calibration failed", address);
    } else {
      calibrated = true;
      std::snprintf(line, sizeof line, "%s", FoundLine(cfg).c_str());
    }
    if (!PrintLine(line)) return kExitError;
  }
  if (calibrated) return kExitDone;
  if (options.all)
    ReportError(kCommand, "no Model 786 found and calibrated at any address; %s",
                inUse ? "another program holds a board (see its line); try again once it has ended"
                      : "check that the board is seated and powered");
  else if (locks.front() == BoardLockStatus::kInUse)
    ReportError(kCommand, "the board at address %u is %s; try again once it has ended", addresses.front(),
                lockWhy.front().c_str());
  else
    ReportError(kCommand,
                "no Model 786 found and calibrated at %u; check the board, or try "
                "adc786 probe --all",
                addresses.front());
  return kExitError;
}
