// How a scripted run was taken, as its output's header says it: a record
// built once from the settings the run took, which each format writes in
// its own way (csv: "# key: value" comment lines). The read and the scan
// add their own parts (read_output.h, scan_output.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "settings/configuration.h"

struct RunHeader {
  const char* command;                          // "read", "scan"
  std::chrono::system_clock::time_point start;
  uint32_t address;
  const char* clock;                            // the clock class's name: "3.58 MHz"
  const char* range;                            // "bipolar", "unipolar"
  uint32_t averaging;
  std::string started;  // how the run started, for a run that waited: "at ...", "when code 0 went above ..."
};
RunHeader RunHeaderOf(const char* command, std::chrono::system_clock::time_point start,
                      const Configuration& cfg);

// --- csv ---------------------------------------------------------------------
using HeaderLines = std::vector<std::pair<std::string, std::string>>;
// The lines every run's csv starts with: command, start time, address, clock
// class, range and averaging.
HeaderLines CsvHeaderLines(const RunHeader& header);
// "# key: value\n" for each line.
std::string CommentLines(const HeaderLines& lines);
// "2026-12-23T17:40:02.123+00:00": local time with its offset.
std::string Iso8601(std::chrono::system_clock::time_point when);
// A millivolt value with three decimals and no padding: "-4999.990".
void AppendMillivolts(std::string& out, double millivolts);
