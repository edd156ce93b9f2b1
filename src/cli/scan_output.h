// What adc786 scan writes, in each of its formats: the run's header as one
// record, and a table of the formats, each making the stream writer's
// format (stream/stream_format.h) with its begin, its scans and its end,
// and gathering each point's statistics from the text it wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cli/output_format.h"
#include "cli/recording_statistics.h"
#include "cli/run_header.h"
#include "cli/value_text.h"
#include "stream/stream_format.h"

// The header of a scan, as it is known when the run starts: every run's,
// the rate, the delay, the data points' codes and the scans asked for.
struct ScanHeader {
  RunHeader run;
  double rateHz;
  uint32_t delayMs;
  std::vector<uint32_t> codes;
  uint64_t scans;         // 0: until stopped
  uint32_t polarity;
  double scanPeriodMs;    // the run's grid, for the scans' times
  ValueText values{};     // the csv's unit and digits
  // Filled by the format, on the writer's thread, with each scan as it was
  // written; read once the writer has finished. May be null.
  RecordingStatistics* statistics = nullptr;
  // How the run started, for one that waited ("at ...", "when code 0 went
  // above 1000 mV"): a comment line of the csv.
  std::string started;
  // Scan n is written as number n - *numberShift when set: the scans kept
  // from before a --start-when crossing come before scan 1, numbered up to 0.
  const int64_t* numberShift = nullptr;
};

struct ScanFormat {
  OutputFormat format;
  const char* help;
  std::unique_ptr<StreamFormat> (*make)(const ScanHeader& header);
};

extern const ScanFormat kScanFormats[2];
