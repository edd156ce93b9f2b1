// adc786 stats FILE...: the statistics of every code of recordings made by
// scan or read (csv or text, whole, cut short or still growing), over the
// whole run or between --from and --to, as a table, csv or json.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/output_format.h"

struct StatsOptions {
  std::vector<std::string> files;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<std::string> codes;
  OutputFormat format = OutputFormat::kText;
};

CLI::App* AddStatsCommand(CLI::App& app, StatsOptions& options);
int RunStats(const StatsOptions& options);
