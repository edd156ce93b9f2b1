// A recording's picture drawn by PLplot (its cairo PNG device, its SVG
// device) from the reduced series: the time series of each code in panels
// or overlaid, or each code's histogram by converter code. The picture's
// bytes come back in memory, for the file save to write whole.
#pragma once

#include <string>
#include <vector>

#include "chart/code_histogram.h"
#include "chart/reading_span.h"
#include "plot/picture_layout.h"

struct TimeSeries {
  std::string name;                  // "code 0"
  std::vector<ReadingSpan> columns;  // one a pixel column of its panel, from..to
};

struct TimePicture {
  std::string title;
  std::string timeLabel;  // under the time axis: what the seconds count from
  std::string unit = "mV";
  double from = 0.0;  // seconds of the run at the left and right edges
  double to = 1.0;
  bool overlay = false;  // one panel with a legend instead of a panel a series
  std::vector<TimeSeries> series;
};

struct HistogramSeries {
  std::string name;
  CodeHistogram histogram;
};

struct HistogramPicture {
  std::string title;
  std::vector<HistogramSeries> series;
};

struct PictureSize {
  int width = kDefaultPictureWidth;
  int height = kDefaultPictureHeight;
};

// The number of panels a picture has, for the columns of its series.
size_t PanelCount(const TimePicture& picture);

// The picture's file bytes; false with error set when PLplot could not
// make them.
bool DrawTimePicture(const TimePicture& picture, PictureFormat format, PictureSize size, std::string& bytes,
                     std::string& error);
bool DrawHistogramPicture(const HistogramPicture& picture, PictureFormat format, PictureSize size,
                          std::string& bytes, std::string& error);
