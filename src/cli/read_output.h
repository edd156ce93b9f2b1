// What adc786 read writes, in each of its formats: a table of the formats
// with, for each, the text before the first reading and a reading's line.
#pragma once

#include <cstdint>
#include <string>

#include "cli/shared_options.h"
#include "cli/run_header.h"

// The header of a read: every run's, the interval and the input read.
struct ReadHeader {
  RunHeader run;
  uint32_t intervalMs;
  uint8_t code;  // the channel byte: bit 4 the channel, bits 3..0 the sub-channel
};

struct ReadFormat {
  OutputFormat format;
  const char* help;
  // The text before the first reading; empty for none.
  std::string (*head)(const ReadHeader& header);
  // One reading: its number from 1, the seconds from the start and the
  // value. Readings kept from before a --start-when crossing come before
  // reading 1, numbered up to 0, at times before 0.
  std::string (*line)(int64_t number, double seconds, double millivolts);
};

extern const ReadFormat kReadFormats[2];
