// adc786 read: polled readings of one input, one line each on standard
// output, and the noise figures over all of them on standard error.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

struct ReadOptions {
  uint32_t channel = 0;
  uint32_t sub = 0;
  std::string range;
  uint32_t averaging = 1;
  uint64_t count = 0;
  double seconds = 0;
  uint32_t intervalMs = 0;
  std::string format;
  CLI::Option* channelOption = nullptr;
  CLI::Option* subOption = nullptr;
  CLI::Option* rangeOption = nullptr;
  CLI::Option* averagingOption = nullptr;
  CLI::Option* countOption = nullptr;
  CLI::Option* secondsOption = nullptr;
};

CLI::App* AddReadCommand(CLI::App& app, ReadOptions& options);
int RunRead(const ReadOptions& options);
