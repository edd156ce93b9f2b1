// One line per address: "560 found, calibration 1001 ms, 3.58 MHz class,
// 3500 conversions/s" or "568 not found". Exit 0 once a board was found
// and calibrated.
#include "cli/probe_command.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board_search.h"
#include "board/clock_class.h"
#include "board/converter.h"
#include "board/stop_request.h"
#include "cli/board_session.h"
#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "cli/exit_status.h"
#include "settings/configuration.h"

namespace {

constexpr const char* kCommand = "probe";

// CheckBoard for an address the search of all has already looked at.
BoardCheck CalibrateFoundBoard(Configuration& cfg, uint16_t found) {
  if (found == 0) return BoardCheck::kNotFound;
  if (Calibrate(cfg) == 0)
    return StopRequested() ? BoardCheck::kStopped : BoardCheck::kCalibrationFailed;
  return BoardCheck::kCalibrated;
}

void PrintLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

CLI::App* AddProbeCommand(CLI::App& app, ProbeOptions& options) {
  CLI::App* probe = app.add_subcommand(
      "probe", "Find the board, calibrate it and print its clock class and conversion rate.");
  options.addressOption =
      probe
          ->add_option("--address", options.address,
                       "base port to look at (" + AdcAddressList() + "); default: the settings file's")
          ->check(CLI::Validator(
              [](std::string& text) -> std::string {
                const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
                return IsValidAdcAddress(static_cast<uint32_t>(value))
                           ? ""
                           : "not a board address: use one of " + AdcAddressList();
              },
              ""))
          ->type_name("N");
  CLI::Option* all = probe->add_flag(
      "--all", options.all,
      "look at all eleven addresses " + AdcAddressRange() +
          " in one search of 10 s; this writes to the I/O ports of every address, whatever else "
          "sits there");
  options.addressOption->excludes(all);
  probe->footer(kExitStatusHelp);
  return probe;
}

int RunProbe(const ProbeOptions& options) {
  Configuration cfg;
  ReadCommandSettings(kCommand, cfg);
  std::vector<uint32_t> addresses;
  if (options.all) {
    for (uint32_t a = kFirstAdcAddress; a <= kLastAdcAddress; a += kAdcAddressStep)
      addresses.push_back(a);
  } else {
    if (options.addressOption->count() > 0) cfg.adcAddress = options.address;
    if (!IsValidAdcAddress(cfg.adcAddress)) {
      ReportError(kCommand,
                  "%u in 786ewin.cfg is not a board address; give --address %s or --all",
                  cfg.adcAddress, AdcAddressRange().c_str());
      return kExitError;
    }
    addresses.push_back(cfg.adcAddress);
  }
  if (!StartBoardDriver(kCommand)) return kExitError;

  // --all looks at every address in one search window, then calibrates each
  // board found, in the order of the addresses.
  std::vector<uint16_t> found;
  if (options.all) {
    found = FindBoards(addresses);
    if (StopRequested()) return kExitStoppedByRequest;
  }
  bool calibrated = false;
  for (size_t i = 0; i < addresses.size(); ++i) {
    const uint32_t address = addresses[i];
    cfg.adcAddress = address;
    const BoardCheck check = options.all ? CalibrateFoundBoard(cfg, found[i]) : CheckBoard(cfg);
    if (check == BoardCheck::kStopped) return kExitStoppedByRequest;
    char line[160];
    if (check == BoardCheck::kNotFound) {
      std::snprintf(line, sizeof line, "%u not found", address);
    } else if (check == BoardCheck::kCalibrationFailed) {
      std::snprintf(line, sizeof line, "%u found, calibration failed", address);
    } else {
      calibrated = true;
      const ClockClassInfo& info = ClockClassInfoFor(cfg.calibrationTime);
      std::snprintf(line, sizeof line, "%u found, calibration %u ms, %s class, %.0f conversions/s",
                    address, cfg.calibrationTime, info.name,
                    std::round(1.0 / info.conversionSeconds));
    }
    PrintLine(line);
  }
  if (calibrated) return kExitDone;
  if (options.all)
    ReportError(kCommand,
                "no Model 786 found and calibrated at any address; check that the board "
                "is seated and powered");
  else
    ReportError(kCommand,
                "no Model 786 found and calibrated at %u; check the board, or try "
                "adc786 probe --all",
                addresses.front());
  return kExitError;
}
