// adc786 probe [--address N | --all]: finds and calibrates the board and
// prints one line per address tried.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

struct ProbeOptions {
  uint32_t address = 0;
  bool all = false;
  CLI::Option* addressOption = nullptr;
  std::optional<std::string> remote;  // --remote HOST[:PORT]
};

CLI::App* AddProbeCommand(CLI::App& app, ProbeOptions& options);
int RunProbe(const ProbeOptions& options);
