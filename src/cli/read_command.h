// adc786 read: polled readings of one input, one line each on standard
// output, and the noise figures over all of them on standard error.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>

#include "cli/shared_options.h"

// Its run's input is set: a read takes one. length.scans counts readings
// (--count), length.durationSeconds is --duration (or --seconds).
struct ReadOptions : SharedValues {
  uint32_t intervalMs = 0;
};

CLI::App* AddReadCommand(CLI::App& app, ReadOptions& options);
int RunRead(const ReadOptions& options);
