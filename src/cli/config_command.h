// adc786 config show | get NAME | set NAME=VALUE ...: the settings of
// 786ewin.cfg by name, read and written without the full-screen program,
// in the file's own layout.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/shared_options.h"

struct ConfigOptions : SharedValues {
  std::string name;                      // get
  std::vector<std::string> assignments;  // set: NAME=VALUE
  CLI::App* show = nullptr;
  CLI::App* get = nullptr;
  CLI::App* set = nullptr;
};

CLI::App* AddConfigCommand(CLI::App& app, ConfigOptions& options);
int RunConfig(const ConfigOptions& options);
