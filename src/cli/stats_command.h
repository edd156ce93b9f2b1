// adc786 stats FILE...: the statistics of every code of recordings made by
// scan or read (csv or text, whole, cut short or still growing), over the
// whole run or between --from and --to, as a table, csv or json.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/shared_options.h"

// --codes and --format are the shared ones (run.scan's codes, format).
struct StatsOptions : SharedValues {
  std::vector<std::string> files;
  std::optional<std::string> from;
  std::optional<std::string> to;
};

CLI::App* AddStatsCommand(CLI::App& app, StatsOptions& options);
int RunStats(const StatsOptions& options);
