// adc786 scan: one sampling run through the scanning mode's acquisition,
// streamed as it goes in the interactive export's text or as csv, to a file
// or to standard output, for any number of scans or until stopped.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

<<<<<<< HEAD
#include "cli/output_format.h"
#include "cli/run_length.h"
#include "cli/run_options.h"
#include "recording/recording_parser.h"
=======
#include "cli/shared_options.h"
>>>>>>> main

// Its run's scan part is set: a run of scans; its length is --scans,
// --duration or --continuous.
struct ScanOptions : SharedValues {
  std::optional<std::string> rate;  // Hz, or "max"
<<<<<<< HEAD
  RunLength length;                 // --scans, --duration or --continuous
  std::optional<std::string> output;
  OutputFormat format = OutputFormat::kText;
  bool force = false;
  bool quiet = false;  // no line on standard error before the run, no statistics after it
  RecordingUnit units = RecordingUnit::kMillivolts;  // the csv's values
=======
>>>>>>> main
};

CLI::App* AddScanCommand(CLI::App& app, ScanOptions& options);
int RunScan(const ScanOptions& options);
