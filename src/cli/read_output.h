// What adc786 read writes, in each of its formats: a table of the formats
// with, for each, the text before the first reading, a reading's line and
// the text after the last (the csv's statistics and how the run ended).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/run_header.h"
#include "cli/shared_options.h"
#include "cli/stats_text.h"
#include "cli/value_text.h"

// The header of a read: every run's, the interval and the input read, and
// the unit and digits of its values.
struct ReadHeader {
  RunHeader run;
  uint32_t intervalMs;
  uint8_t code;  // the channel byte: bit 4 the channel, bits 3..0 the sub-channel
  ValueText values{};
};

struct ReadFormat {
  OutputFormat format;
  const char* help;
  // The text before the first reading; empty for none.
  std::string (*head)(const ReadHeader& header);
  // One reading: its number from 1, the seconds from the start and the
  // value. Readings kept from before a --start-when crossing come before
  // reading 1, numbered up to 0, at times before 0.
  std::string (*line)(int64_t number, double seconds, double millivolts, const ValueText& values);
  // After the last: the readings written, how the run ended ("complete",
  // "stopped by Ctrl+C") and the statistics; empty for none.
  std::string (*end)(uint64_t readings, const std::string& how, const std::vector<StatsRow>& stats);
};

extern const ReadFormat kReadFormats[2];
