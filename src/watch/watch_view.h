// What adc786 watch knows of the recording it follows: the parser's state,
// the codes drawn, the run reduced to time buckets (the whole run, or its
// latest --last seconds) and each code's latest reading, fed a line at a
// time as the recording grows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/recorded_series.h"
#include "chart/reduced_run.h"
#include "recording/recording_parser.h"

struct WatchView {
  std::string source;           // the file's name, or "standard input"
  std::vector<uint32_t> codes;  // the codes asked for; empty: all
  double lastSeconds = 0.0;     // > 0: only the latest seconds are drawn
  RecordingParser parser;
  SeriesChoice choice;
  bool chosen = false;  // the header is read and choice holds
  ReducedRun run;
  std::vector<double> latest;      // each drawn code's last reading, mV
  std::string problem;             // why reading stopped (a line that is no recording's); empty: none
  bool inputEnded = false;         // a pipe closed: nothing more will come
  bool commonScale = false;        // s: one scale for every strip
  std::vector<double> millivolts;  // a row's values, kept to spare an allocation a row
};

inline constexpr size_t kWatchBuckets = 4096;

WatchView MakeWatchView(const std::string& source, const std::vector<uint32_t>& codes, double lastSeconds);
// One line of the recording, without its newline. False once the
// recording cannot be read on (problem says why); the lines after are not
// looked at.
bool TakeLine(WatchView& view, std::string_view line);
// The run ended with its "# end:" line.
inline bool RunEnded(const WatchView& view) { return view.parser.ended; }
