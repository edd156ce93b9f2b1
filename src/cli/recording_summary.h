// adc786 stats's reading of one recording: the file read as a stream, its
// rows within the bounds asked for into each chosen column's statistics,
// and what the file says of its end. Kept apart from the command line so
// that a test feeds it text and a benchmark a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/recording_statistics.h"
#include "recording/recording_parser.h"

// A --from or --to: seconds into the run ("90", "90s", "30m", "8h", "2d")
// or a time of day ("14:30", "14:30:15.5") on the clock the recording was
// made by, its first coming on or after the run's start.
struct RunBound {
  bool timeOfDay = false;
  double seconds = 0.0;  // into the run, or since midnight
};
// False, with what it takes in error, for anything else.
bool ParseRunBound(const std::string& text, RunBound& bound, std::string& error);
// The bound as seconds into the run: a time of day counts from the
// start's own time of day, on the same day or the next. False, with why,
// for a time of day in a recording that says no start.
bool ResolveBound(const RunBound& bound, const RecordingHeader& header, double& seconds, std::string& error);

struct SummaryRequest {
  std::optional<RunBound> from;
  std::optional<RunBound> to;
  std::vector<uint32_t> codes;  // empty: every column
};

struct RecordingSummary {
  RecordingHeader header;
  RecordingStatistics statistics;  // the chosen columns only
  uint64_t rows = 0;               // rows read, in the bounds
  bool hasEnd = false;
  RecordingEnd end;
  bool cutShort = false;  // a last line without its newline, left out
  uint64_t cutLine = 0;   // its number
  std::string error;      // the one line that says why the file was refused; empty: read
};

// Reads fd to its end. A file that is not a recording, or that cannot be
// read or bounded as asked, gives error.
RecordingSummary SummarizeRecording(int fd, const SummaryRequest& request);
