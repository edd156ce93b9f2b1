// adc786 scan: one sampling run through the scanning mode's acquisition,
// written as the interactive export (text) or as csv, to a file or to
// standard output.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "cli/output_format.h"
#include "cli/run_options.h"

struct ScanOptions {
  RunOptions run;                   // its scan part is set: a run of scans
  std::optional<std::string> rate;  // Hz, or "max"
  std::optional<std::string> output;
  OutputFormat format = OutputFormat::kText;
  bool force = false;
  bool quiet = false;  // no line on standard error before the run
};

CLI::App* AddScanCommand(CLI::App& app, ScanOptions& options);
int RunScan(const ScanOptions& options);
