// Which of a recording's value columns a chart or a picture draws, under
// what names, and each row's time and millivolts: the one reading of a
// recording's rows that watch and plot share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recording/recording_parser.h"

struct SeriesChoice {
  std::vector<size_t> columns;     // value columns drawn, in order
  std::vector<std::string> names;  // "code 0", "code 0 (2)", "point 1", "value"
  uint32_t polarity = 128;         // the recording's range: 128 bipolar, 0 unipolar
  bool timed = true;               // rows carry their time; false: scan numbers stand in (scan text)
};

// Once the header is complete (parser.headerDone, with the first row's
// values for a text recording): the value columns of the codes asked for
// (all when codes is empty, in the recording's order). False with the
// reason when a code asked for is not in the recording, or a text
// recording (which names no codes) is asked for codes.
bool ChooseSeries(const RecordingParser& parser, const std::vector<uint32_t>& codes, SeriesChoice& choice,
                  std::string& error);

// The row's time: seconds from the run's start, or for a recording
// without times its scan number.
double RowTime(const RecordingParser& parser, const SeriesChoice& choice);
// The row's chosen values in millivolts, in the choice's order.
void RowMillivolts(const RecordingParser& parser, const SeriesChoice& choice, std::vector<double>& out);
// What the time axis counts: "seconds" or "scans".
const char* TimeUnitOf(const SeriesChoice& choice);
