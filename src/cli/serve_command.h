// adc786 serve [--listen ADDRESS:PORT] [--idle-timeout TIME]: the board as a
// SCPI instrument on a TCP socket, for one client at a time, until SIGINT,
// SIGTERM or SIGHUP.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/shared_options.h"

struct ServeOptions : SharedValues {
  std::string listen;       // ADDRESS:PORT, checked by the option
  std::string idleTimeout;  // TIME, checked by the option; "0" for none
};

CLI::App* AddServeCommand(CLI::App& app, ServeOptions& options);
int RunServe(const ServeOptions& options);
