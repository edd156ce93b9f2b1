// adc786 info [--address N] [--format text|json]: what the board at the
// address is and can do, found and calibrated as probe does it.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/output_format.h"

struct InfoOptions {
  std::optional<uint32_t> address;
  std::optional<std::string> remote;  // --remote HOST[:PORT]
  OutputFormat format = OutputFormat::kText;
};

CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options);
int RunInfo(const InfoOptions& options);
