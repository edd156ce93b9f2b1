// The counts grow at either end as readings come, so that a code never
// seen costs nothing beyond the codes around it.
#include "chart/code_histogram.h"

#include <cmath>

#include "board/model786.h"

CodeHistogram MakeCodeHistogram(uint32_t polarity) {
  CodeHistogram histogram;
  histogram.polarity = polarity;
  return histogram;
}

// Inverts the straight line through the millivolts of codes 0 and 1, so it holds only while
// ScanMillivolts is linear in the code.
double CodeOfMillivolts(double millivolts, uint32_t polarity) {
  const double zero = ScanMillivolts(0, polarity);
  return (millivolts - zero) / (ScanMillivolts(1, polarity) - zero);
}

void AddToHistogram(CodeHistogram& histogram, double millivolts) {
  if (!std::isfinite(millivolts)) return;
  const double code = CodeOfMillivolts(millivolts, histogram.polarity);
  AddToSpan(histogram.codes, code);
  const int64_t bin = std::llround(code);
  auto& counts = histogram.counts;
  if (counts.empty()) {
    histogram.firstCode = bin;
    counts.assign(1, 0);
  } else if (bin < histogram.firstCode) {
    // With firstCode 100, a bin of 97 puts three zeros in front. The gap is measured from the old
    // firstCode, so firstCode may move only afterwards.
    counts.insert(counts.begin(), static_cast<size_t>(histogram.firstCode - bin), 0);
    histogram.firstCode = bin;
  } else if (bin - histogram.firstCode >= static_cast<int64_t>(counts.size())) {
    // With firstCode 100 and three counts, a bin of 105 grows them to six, and codes 103 and 104
    // stay at zero.
    counts.resize(static_cast<size_t>(bin - histogram.firstCode) + 1, 0);
  }
  ++counts[static_cast<size_t>(bin - histogram.firstCode)];
}

std::vector<HistogramBin> HistogramBins(const CodeHistogram& histogram, size_t maxBins) {
  std::vector<HistogramBin> bins;
  const size_t codes = histogram.counts.size();
  if (codes == 0 || maxBins == 0) return bins;
  // Rounded up so that the bins never outnumber maxBins: 10 codes in at most 4 bins gives 3 codes
  // a bin.
  const size_t wide = (codes + maxBins - 1) / maxBins;
  for (size_t at = 0; at < codes; at += wide) {
    HistogramBin bin;
    bin.firstCode = static_cast<double>(histogram.firstCode + static_cast<int64_t>(at));
    // The last bin keeps the full width even where fewer codes are left, so endCode can lie past
    // the highest code seen.
    bin.endCode = bin.firstCode + static_cast<double>(wide);
    for (size_t i = at; i < at + wide && i < codes; ++i) bin.count += histogram.counts[i];
    bins.push_back(bin);
  }
  return bins;
}
