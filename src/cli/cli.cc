// The command line of the scripted commands, parsed by CLI11. Its parse
// errors are CLI11's own messages, with control characters shown; every
// one of them exits with 1.
#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "cli/cli_report.h"
#include "cli/exit_status.h"
#include "cli/help_format.h"
#include "cli/info_command.h"
#include "cli/probe_command.h"
#include "cli/read_command.h"
#include "cli/scan_command.h"
#include "cli/serve_command.h"
#include "cli/standard_streams.h"
#include "cli/stats_command.h"
#include "cli/stop_signals.h"

namespace {

constexpr const char* kCommands[] = {"probe", "read", "scan", "info", "serve", "stats"};

}  // namespace

bool IsScriptedCommand(int argc, char** argv) {
  if (argc < 2) return false;
  for (const char* name : kCommands)
    if (std::strcmp(argv[1], name) == 0) return true;
  return false;
}

int RunScriptedCommand(int argc, char** argv) {
  // Every number printed and parsed uses the C locale's point.
  std::setlocale(LC_NUMERIC, "C");
  CLI::App app("Scripted acquisition with the Model 786 board.", "adc786");
  // Before the commands are added, which take it on.
  app.formatter(MakeHelpFormatter());
  app.require_subcommand(1);
  ProbeOptions probeOptions;
  ReadOptions readOptions;
  ScanOptions scanOptions;
  InfoOptions infoOptions;
  ServeOptions serveOptions;
  StatsOptions statsOptions;
  CLI::App* probe = AddProbeCommand(app, probeOptions);
  CLI::App* read = AddReadCommand(app, readOptions);
  CLI::App* scan = AddScanCommand(app, scanOptions);
  CLI::App* info = AddInfoCommand(app, infoOptions);
  CLI::App* serve = AddServeCommand(app, serveOptions);
  CLI::App* stats = AddStatsCommand(app, statsOptions);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help has nothing to show its text on when standard output was closed.
    if (error.get_exit_code() == 0 && StandardStreamWasClosed(STDOUT_FILENO)) {
      ReportError(argv[1], "standard output is closed; nothing to show the help on");
      return kExitError;
    }
    if (error.get_exit_code() == 0) return app.exit(error) == 0 ? kExitDone : kExitError;
    // CLI11's messages quote what was typed; its control characters are
    // shown, never sent to the terminal.
    const std::string what = VisibleText(error.what());
    std::fprintf(stderr, "%s\nRun with --help for more information.\n", what.c_str());
    return kExitError;
  }
  // From here on Ctrl+C and SIGTERM end the command through its own way
  // out: a search, a calibration or a run stops and keeps what it took.
  InstallStopSignals();
  // A reader that went away shows as a failed write, not a killed program.
  std::signal(SIGPIPE, SIG_IGN);
  if (probe->parsed()) return RunProbe(probeOptions);
  if (read->parsed()) return RunRead(readOptions);
  if (scan->parsed()) return RunScan(scanOptions);
  if (info->parsed()) return RunInfo(infoOptions);
  if (serve->parsed()) return RunServe(serveOptions);
  if (stats->parsed()) return RunStats(statsOptions);
  return kExitError;
}
