// adc786 info [--address N] [--format text|json]: what the board at the
// address is and can do, found and calibrated as probe does it.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>

#include "cli/shared_options.h"

struct InfoOptions : SharedValues {};

CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options);
int RunInfo(const InfoOptions& options);
