// The board is calibrated first: its clock class, and with it the settling
// time and every rate, follow from how long the calibration took. Its exit
// statuses are probe's.
#include "cli/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/board_session.h"
#include "cli/cli_report.h"
#include "cli/command_board.h"
#include "cli/info_output.h"
#include "cli/shared_options.h"
#include "settings/configuration.h"
#include "settings/settings_file.h"

namespace {

// Adds the info subcommand to the command line and runs it. AddInfoCommand binds the options to
// the caller's InfoOptions, which must therefore outlive the parse, and RunInfo reads them
// afterwards. One Configuration carries the run: settings first, then the address, then the
// board's preparation, and last the facts worked out from it. The first step that fails ends the
// run with its exit status.
constexpr const char* kCommand = "info";

}  // namespace

CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options) {
  CLI::App* info = app.add_subcommand(
      "info",
      "What the board at the address is and can do: its clock class and conversion rate, the ranges "
      "with their volts per code, what a control code selects, the settling time and the highest scan "
      "rates.");
  AddSharedOption(*info, OptionId::kAddress, options);
  AddSharedFormat(*info, options, kInfoFormats);
  AddSharedOption(*info, OptionId::kRemote, options);
  info->footer(std::string("The board is found and calibrated first, as adc786 probe does it.\n\n") +
               kInfoExitHelp);
  return info;
}

int RunInfo(const InfoOptions& options) {
  if (!CheckStandardOutput(kCommand)) return kExitError;
  Configuration cfg;
  ReadCommandSettings(kCommand, cfg);
  // The command line's address replaces the settings' one, and has to do so before cfg goes to
  // PrepareCommandBoard.
  if (options.run.address) cfg.adcAddress = *options.run.address;
  const std::unique_ptr<CommandBoard> board = MakeCommandBoard(options.run.remote);
  if (!board->Start(kCommand)) return board->Lost().empty() ? kExitError : kExitConnectionLost;
  if (const int status = PrepareCommandBoard(*board, kCommand, cfg); status != kExitDone) return status;
  const std::string text = EntryFor(kInfoFormats, options.format).write(BoardFactsOf(cfg));
  // Standard output is buffered, so a full disk may show only at the flush; both results are
  // needed before the run counts as done.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    ReportError(kCommand, "cannot write to standard output: %s", std::strerror(errno));
    return kExitError;
  }
  return kExitDone;
}
