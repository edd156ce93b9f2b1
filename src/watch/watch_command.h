// adc786 watch [FILE | -] [--last TIME] [--codes LIST]: a recording drawn
// live in the terminal as it grows.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli.h"

struct WatchOptions {
  std::string input = "-";
  double lastSeconds = 0.0;
  std::vector<uint32_t> codes;
};

CLI::App* AddWatchCommand(CLI::App& app, WatchOptions& options);
int RunWatch(const WatchOptions& options);
// The command table's row for watch, which the program's main adds.
ScriptedCommand WatchCommandRow();
