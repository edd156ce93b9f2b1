// adc786 scan: one sampling run through the scanning mode's acquisition,
// streamed as it goes in the interactive export's text or as csv, to a file
// or to standard output, for any number of scans or until stopped.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "cli/shared_options.h"

// Its run's scan part is set: a run of scans; its length is --scans,
// --duration or --continuous.
struct ScanOptions : SharedValues {
  std::optional<std::string> rate;  // Hz, or "max"
};

CLI::App* AddScanCommand(CLI::App& app, ScanOptions& options);
int RunScan(const ScanOptions& options);
