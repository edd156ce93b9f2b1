// adc786 probe [--address N | --all]: finds and calibrates the board and
// prints one line per address tried.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/shared_options.h"

struct ProbeOptions : SharedValues {
  bool all = false;
};

CLI::App* AddProbeCommand(CLI::App& app, ProbeOptions& options);
int RunProbe(const ProbeOptions& options);
