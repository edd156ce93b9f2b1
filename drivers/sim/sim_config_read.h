// Reading nt786sim.cfg into the simulated board's settings; a bad line is
// named by its file, its line and its fault.
#pragma once

#include <string>

#include "sim/sim_config.h"

enum class ConfigStatus { kRead, kNoFile, kBad };

// Parses the text of a configuration file into config (starting from the
// defaults). On a bad line: false, and error holds "FILE line N: what".
bool ParseSimConfig(const std::string& text, const char* fileName, SimConfig& config, std::string& error);
// Reads path, a regular file of at most 1 MiB: kNoFile leaves the defaults,
// kBad fills error (also for a FIFO, a device or a folder of that name).
ConfigStatus ReadSimConfig(const char* path, SimConfig& config, std::string& error);
