// adc786 plot's work: a recording read in one pass, each chosen code
// reduced to the picture's pixel columns (or counted by converter code),
// drawn, and the picture saved whole under its name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plot/picture_drawing.h"
#include "recording/recording_parser.h"

struct PlotRequest {
  std::string input;   // the recording; "-": standard input
  std::string output;  // the picture, .png or .svg
  PictureSize size;
  bool overlay = false;
  bool histogram = false;
  std::optional<double> from;  // seconds of the run
  std::optional<double> to;
  // Sets from and to once the header is read (a time of day needs the
  // recording's start); false, with why, when they cannot be placed.
  std::function<bool(const RecordingHeader&, std::optional<double>&, std::optional<double>&, std::string&)>
      bounds;
  std::vector<uint32_t> codes;  // empty: every code
};

struct PlotResult {
  bool drawn = false;
  std::string error;   // when not drawn: one line, what is wrong and with what
  uint64_t scans = 0;  // scans drawn
};

PlotResult PlotRecording(const PlotRequest& request);
