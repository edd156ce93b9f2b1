// What a run of read or scan says about itself: the header its output
// starts with, and the line on standard error before it starts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/configuration.h"

// How a scripted run was taken, as its output's header says it: a record
// built once from the settings the run took, which each format writes in
// its own way (csv: "# key: value" comment lines). The read and the scan
// add their own parts (read_output.h, scan_output.h).
struct RunHeader {
  const char* command;  // "read", "scan"
  std::chrono::system_clock::time_point start;
  uint32_t address;
  const char* clock;  // the clock class's name: "3.58 MHz"
  const char* range;  // "bipolar", "unipolar"
  uint32_t averaging;
  std::string started;  // how the run started, for a run that waited: "at ...", "when code 0 went above ..."
};
RunHeader RunHeaderOf(const char* command, std::chrono::system_clock::time_point start, const Configuration& cfg);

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

// The line a read or a scan prints on standard error before it starts,
// also when nobody watches a terminal: what is read (each code with its
// channel and sub-channel, the range, the averaging), how often, how many,
// and about how long the run takes.
// "code 3 (channel 0 sub 3), bipolar, averaging 1, every 100 ms, 50
// readings, about 5 s". With neither count nor seconds: "until stopped".
// conversionSeconds is the converter's, for readings back to back.
std::string ReadDescription(const Configuration& cfg, uint32_t intervalMs, std::optional<uint64_t> count,
                            std::optional<double> seconds, double conversionSeconds);

// "4 points (code 0: channel 0 sub 0, ...), bipolar, averaging 1, 1.5
// scans/s, 20 scans, about 13 s", at cfg.scanRate, runSeconds long. With
// scans 0: "..., 1.5 scans/s, until stopped".
std::string ScanDescription(const Configuration& cfg, uint64_t scans, double runSeconds);

// A rate with four significant digits, rounded down ("853.6", "0.8766"),
// so that the rate shown is one the set-up takes: the highest scan rates of
// info and the limit a refused --rate names.
std::string RateAtMost(double rate);

// "about 13 s", "about 25 min", "about 5.2 h", "about 3.1 days".
std::string AboutDuration(double seconds);
