// The command line of the scripted commands, parsed by CLI11. Its parse
// errors are CLI11's own messages, with control characters shown; every
// one of them exits with 1.
#include "cli/cli.h"

#include <unistd.h>
#include <CLI/CLI.hpp>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_report.h"
#include "cli/commands.h"
#include "cli/help_format.h"
#include "cli/shared_options.h"

namespace {

// A command's options record lives as long as the parse and the run.
template <typename Options, CLI::App* (*Add)(CLI::App&, Options&), int (*Run)(const Options&)>
CommandRunner Added(CLI::App& program) {
  auto options = std::make_shared<Options>();
  Add(program, *options);
  return [options] { return Run(*options); };
}

// To add a command: its row here, in the order --help lists them.
constexpr ScriptedCommand kCommands[] = {
    {"probe", "find the board, calibrate it, print its clock class",
     Added<ProbeOptions, AddProbeCommand, RunProbe>},
    {"read", "polled readings of one input, then their noise statistics",
     Added<ReadOptions, AddReadCommand, RunRead>},
    {"scan", "one timed sampling run, written as text or csv", Added<ScanOptions, AddScanCommand, RunScan>},
    {"info", "what the board is and can do: ranges, codes, settling, rates",
     Added<InfoOptions, AddInfoCommand, RunInfo>},
    {"serve", "the board as a SCPI instrument on a TCP socket, one client at a time",
     Added<ServeOptions, AddServeCommand, RunServe>},
    {"config", "the settings of 786ewin.cfg by name: show, get, set",
     Added<ConfigOptions, AddConfigCommand, RunConfig>},
    {"plot", "a picture of a recording, PNG or SVG", Added<PlotOptions, AddPlotCommand, RunPlot>},
    {"stats", "the statistics of every code of a recording that scan or read made",
     Added<StatsOptions, AddStatsCommand, RunStats>},
};

// "-5" and "-0.25" are values (a level, an offset), never options.
bool IsNumber(const char* text) {
  char* end = nullptr;
  std::strtod(text, &end);
  return end != text && *end == '\0';
}

// "--seconds=5" -> "--seconds", "-n5" -> "-n".
std::string OptionName(const std::string& arg) {
  if (arg.rfind("--", 0) == 0) return arg.substr(0, arg.find('='));
  return arg.substr(0, 2);
}

// The commands other than `except` that take the option, "read" or "read and scan".
std::string CommandsTaking(const CLI::App& program, const std::string& name, const std::string& except) {
  std::vector<std::string> names;
  for (const CLI::App* command : program.get_subcommands({}))
    if (command->get_name() != except && command->get_option_no_throw(name) != nullptr)
      names.push_back(command->get_name());
  std::string list;
  for (size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return list;
}

// The table's rows and those the program's main added.
std::vector<ScriptedCommand>& Rows() {
  static std::vector<ScriptedCommand> rows(std::begin(kCommands), std::end(kCommands));
  return rows;
}

}  // namespace

void AddCommandRow(const ScriptedCommand& row) { Rows().push_back(row); }

std::span<const ScriptedCommand> ScriptedCommands() { return Rows(); }

std::string ScriptedCommandList() {
  std::string list;
  const std::span<const ScriptedCommand> rows = ScriptedCommands();
  const size_t n = rows.size();
  for (size_t i = 0; i < n; ++i) list += (i == 0 ? "" : i + 1 == n ? " and " : ", ") + std::string(rows[i].name);
  return list;
}

bool IsScriptedCommand(int argc, char** argv) {
  if (argc < 2) return false;
  for (const ScriptedCommand& command : ScriptedCommands())
    if (std::strcmp(argv[1], command.name) == 0) return true;
  return false;
}

std::string MisplacedOptionAdvice(const CLI::App& program, int argc, const char* const* argv) {
  if (argc < 2) return "";
  const std::string command = argv[1];
  const CLI::App* sub = nullptr;
  for (const CLI::App* each : program.get_subcommands({}))
    if (each->get_name() == command) sub = each;
  if (sub == nullptr) return "";
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-' || IsNumber(argv[i])) continue;
    const std::string name = OptionName(arg);
    if (sub->get_option_no_throw(name) != nullptr) continue;
    // A name another command keeps as the old one of an option this one takes.
    for (const SharedOption& row : SharedOptions()) {
      if (row.oldName == nullptr || name != row.oldName) continue;
      const std::string names = row.names;
      const std::string current = names.substr(names.rfind(',') + 1);
      if (sub->get_option_no_throw(current) != nullptr)
        return name + " is not an option of " + command + "; did you mean " + current + "? (" + name + " is " +
               row.oldNameOf + "'s old name for it)";
    }
    const std::string others = CommandsTaking(program, name, command);
    if (!others.empty())
      return name + " is not an option of " + command + "; " + others +
             (others.find(' ') == std::string::npos ? " takes" : " take") + " it (adc786 " + command +
             " --help lists " + command + "'s options)";
    return "";
  }
  return "";
}

void AddScriptedCommands(CLI::App& program, std::vector<CommandRunner>& runners) {
  program.name("adc786");
  program.description("Scripted acquisition with the Model 786 board.");
  // Before the commands are added, which take it on.
  program.formatter(MakeHelpFormatter());
  program.require_subcommand(1);
  for (const ScriptedCommand& command : ScriptedCommands()) runners.push_back(command.add(program));
}

int RunScriptedCommand(int argc, char** argv) {
  // Every number printed and parsed uses the C locale's point.
  std::setlocale(LC_NUMERIC, "C");
  CLI::App app;
  std::vector<CommandRunner> runners;
  AddScriptedCommands(app, runners);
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
    const std::string advice = MisplacedOptionAdvice(app, argc, argv);
    if (!advice.empty()) {
      ReportError(argv[1], "%s", advice.c_str());
      return kExitError;
    }
    const std::string what = VisibleText(error.what());
    std::fprintf(stderr, "%s\nRun with --help for more information.\n", what.c_str());
    return kExitError;
  }
  // From here on Ctrl+C and SIGTERM end the command through its own way
  // out: a search, a calibration or a run stops and keeps what it took.
  InstallStopSignals();
  // A reader that went away shows as a failed write, not a killed program.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<CLI::App*> parsed = app.get_subcommands();
  const std::span<const ScriptedCommand> rows = ScriptedCommands();
  for (size_t i = 0; i < rows.size(); ++i)
    if (!parsed.empty() && parsed.front()->get_name() == rows[i].name) return runners[i]();
  return kExitError;
}
