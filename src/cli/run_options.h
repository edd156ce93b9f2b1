// What the command lines of read and scan set in the settings, each field
// only when it was given: the settings file's value stands for the rest.
// One function applies them all, so that both commands take their options
// the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/configuration.h"

// The one input a read takes: the settings' channel byte with --channel and
// --sub applied.
struct PolledInput {
  std::optional<uint32_t> channel;     // --channel: 0 or 1, bit 4
  std::optional<uint32_t> subChannel;  // --sub: 0..15, bits 3..0
};

// The data points of a sampling run. Its length is the scan's own
// (cli/run_length.h): a streamed run counts past what the settings hold.
struct ScanSetUp {
  std::optional<std::vector<uint32_t>> codes;  // --codes: the data points' control codes
  std::optional<uint32_t> points;              // --points: the first N of the settings' table
  std::optional<uint32_t> delayMs;             // --delay
};

struct RunOptions {
  std::optional<uint32_t> address;    // --address: one of the board addresses
  std::optional<std::string> remote;  // --remote HOST[:PORT]: the board adc786 serve serves there
  std::optional<uint32_t> averaging;  // --averaging
  std::optional<uint32_t> polarity;   // --range, as the range bit
  // Set for a read, with or without --channel or --sub: the channel byte then
  // keeps only the input's bits, which would otherwise reach the range and
  // the calibration bits of the control byte.
  std::optional<PolledInput> input;
  // Set for a scan: a run of one data point then has no delay, as the scan
  // set-up dialog has it. --codes wins over --points.
  std::optional<ScanSetUp> scan;
};

void ApplyRunOptions(const RunOptions& options, Configuration& cfg);
