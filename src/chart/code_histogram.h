// A code's readings counted by converter code, the view of its noise and of
// codes that never come: bins one count of the range wide, or wider when
// the readings spread over more codes than a picture can show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chart/reading_span.h"

struct CodeHistogram {
  uint32_t polarity = 128;       // the recording's range: 128 bipolar, 0 unipolar
  int64_t firstCode = 0;         // the code of counts[0]
  std::vector<uint64_t> counts;  // one a code, from firstCode on
  ReadingSpan codes;             // the readings as codes (fractions kept), for mean and sd
};

CodeHistogram MakeCodeHistogram(uint32_t polarity);
// The converter code of a scan's millivolts in the range, as a real
// number: averaged readings fall between codes.
double CodeOfMillivolts(double millivolts, uint32_t polarity);
void AddToHistogram(CodeHistogram& histogram, double millivolts);

struct HistogramBin {
  double firstCode = 0.0;  // the bin's lowest code and the one past its end
  double endCode = 0.0;
  uint64_t count = 0;
};
// The counts in at most maxBins bins of whole codes each, from the lowest
// code seen to the highest.
std::vector<HistogramBin> HistogramBins(const CodeHistogram& histogram, size_t maxBins);
