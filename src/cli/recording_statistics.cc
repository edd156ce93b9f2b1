// Values become millivolts by the recording's own unit and range before
// they enter the figures, so that a run recorded in counts, microvolts or
// volts has the same statistics as one in millivolts.
#include "cli/recording_statistics.h"

#include "board/model786.h"

void StartRecordingStatistics(RecordingStatistics& stats, const RecordingHeader& header) {
  stats.codes.clear();
  if (header.codes.empty()) {
    // A text recording names its columns only.
    for (size_t c = 1; c < header.columns.size(); ++c) stats.codes.push_back(header.columns[c]);
    if (header.form == RecordingForm::kReadText) stats.codes = {"value"};
  } else {
    for (uint32_t code : header.codes) stats.codes.push_back(std::to_string(code));
  }
  stats.columns.assign(stats.codes.size(), RunStatistics{});
  stats.unit = header.unit;
  stats.unipolar = header.range == "unipolar";
}

void AddRecordingRow(RecordingStatistics& stats, const std::vector<double>& values, double seconds) {
  const size_t n = values.size() < stats.columns.size() ? values.size() : stats.columns.size();
  for (size_t c = 0; c < n; ++c)
    AddToRun(stats.columns[c], ValueToMillivolts(values[c], stats.unit, stats.unipolar), seconds);
}

void AddFailedReading(RecordingStatistics& stats, size_t column) {
  if (column < stats.columns.size()) AddFailedToRun(stats.columns[column]);
}

std::vector<StatsRow> StatsRowsOf(const RecordingStatistics& stats) {
  std::vector<StatsRow> rows;
  const uint32_t polarity = stats.unipolar ? kUnipolarRange : kBipolarRange;
  for (size_t c = 0; c < stats.columns.size(); ++c)
    rows.push_back({stats.codes[c], FiguresOfRun(stats.columns[c], polarity)});
  return rows;
}
