// The statistics of a recording's value columns, fed with the rows as the
// recording parser reads them: the run's writer feeds it each row it has
// just written, adc786 stats each row of the file, so that both give the
// same figures from the same text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/stats_text.h"
#include "measure/run_statistics.h"
#include "recording/recording_parser.h"

struct RecordingStatistics {
  std::vector<std::string> codes;  // a column's code ("2"), or its name in a text recording
  std::vector<RunStatistics> columns;
  RecordingUnit unit = RecordingUnit::kMillivolts;
  bool unipolar = false;
};

// One column a value column of the header; the range from its "# range:"
// line (none: bipolar).
void StartRecordingStatistics(RecordingStatistics& stats, const RecordingHeader& header);
// The row's values in the header's unit, taken `seconds` into the run (NaN:
// not known).
void AddRecordingRow(RecordingStatistics& stats, const std::vector<double>& values, double seconds);
// A reading that failed, for the column of that position.
void AddFailedReading(RecordingStatistics& stats, size_t column);

std::vector<StatsRow> StatsRowsOf(const RecordingStatistics& stats);
