// The scripted commands, each with its options record, the function that adds
// it to the command line and the one that runs it; the command table
// (cli.cc) names them.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/recording_summary.h"
#include "cli/shared_options.h"
#include "plot/plot_recording.h"

// adc786 probe [--address N | --all]: finds and calibrates the board and
// prints one line per address tried.
struct ProbeOptions : SharedValues {
  bool all = false;
};

CLI::App* AddProbeCommand(CLI::App& app, ProbeOptions& options);
int RunProbe(const ProbeOptions& options);

// adc786 read: polled readings of one input, one line each on standard
// output, and the noise figures over all of them on standard error.
// Its run's input is set: a read takes one. length.scans counts readings
// (--count), length.durationSeconds is --duration (or --seconds).
struct ReadOptions : SharedValues {
  uint32_t intervalMs = 0;
};

CLI::App* AddReadCommand(CLI::App& app, ReadOptions& options);
int RunRead(const ReadOptions& options);

// adc786 scan: one sampling run through the scanning mode's acquisition,
// streamed as it goes in the interactive export's text or as csv, to a file
// or to standard output, for any number of scans or until stopped.
// Its run's scan part is set: a run of scans; its length is --scans,
// --duration or --continuous.
struct ScanOptions : SharedValues {
  std::optional<std::string> rate;  // Hz, or "max"
  bool strictTiming = false;        // the run ends at its first late scan
  bool spin = false;                // every wait spins (no sleeping waits)
};

CLI::App* AddScanCommand(CLI::App& app, ScanOptions& options);
int RunScan(const ScanOptions& options);

// adc786 info [--address N] [--format text|json]: what the board at the
// address is and can do, found and calibrated as probe does it.
struct InfoOptions : SharedValues {};

CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options);
int RunInfo(const InfoOptions& options);

// adc786 serve [--listen ADDRESS:PORT] [--idle-timeout TIME]: the board as a
// SCPI instrument on a TCP socket, for one client at a time, until SIGINT,
// SIGTERM or SIGHUP.
struct ServeOptions : SharedValues {
  std::string listen;       // ADDRESS:PORT, checked by the option
  std::string idleTimeout;  // TIME, checked by the option; "0" for none
};

CLI::App* AddServeCommand(CLI::App& app, ServeOptions& options);
int RunServe(const ServeOptions& options);

// adc786 config show | get NAME | set NAME=VALUE ...: the settings of
// 786ewin.cfg by name, read and written without the full-screen program,
// in the file's own layout.
struct ConfigOptions : SharedValues {
  std::string name;                      // get
  std::vector<std::string> assignments;  // set: NAME=VALUE
  CLI::App* show = nullptr;
  CLI::App* get = nullptr;
  CLI::App* set = nullptr;
};

CLI::App* AddConfigCommand(CLI::App& app, ConfigOptions& options);
int RunConfig(const ConfigOptions& options);

// adc786 plot FILE -o PICTURE [--overlay | --histogram] [--from TIME]
// [--to TIME] [--codes LIST] [--size WxH]: a picture of a recording.
struct PlotOptions {
  PlotRequest request;
  std::optional<RunBound> from;  // as stats takes them
  std::optional<RunBound> to;
};

CLI::App* AddPlotCommand(CLI::App& app, PlotOptions& options);
int RunPlot(const PlotOptions& options);

// adc786 stats FILE...: the statistics of every code of recordings made by
// scan or read (csv or text, whole, cut short or still growing), over the
// whole run or between --from and --to, as a table, csv or json.
// --codes and --format are the shared ones (run.scan's codes, format).
struct StatsOptions : SharedValues {
  std::vector<std::string> files;
  std::optional<std::string> from;
  std::optional<std::string> to;
};

CLI::App* AddStatsCommand(CLI::App& app, StatsOptions& options);
int RunStats(const StatsOptions& options);
