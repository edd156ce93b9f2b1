// adc786 read: polled readings of one input, one line each on standard
// output, and the noise figures over all of them on standard error.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>

#include "cli/output_format.h"
#include "cli/run_options.h"

struct ReadOptions {
  RunOptions run;  // its input is set: a read takes one
  std::optional<uint64_t> count;
  std::optional<double> seconds;
  uint32_t intervalMs = 0;
  OutputFormat format = OutputFormat::kText;
  bool quiet = false;  // no line on standard error before the run
};

CLI::App* AddReadCommand(CLI::App& app, ReadOptions& options);
int RunRead(const ReadOptions& options);
