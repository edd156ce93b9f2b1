// PLplot draws into a memory stream handed to it as its output file, which
// it closes at the end of the page. Colour 0 is the background, 1 the axes
// and marks, 2 on the series in SeriesColour's order.
#include "plot/picture_drawing.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "chart/strip_drawing.h"

namespace {

constexpr int kAxisIndex = 1;
constexpr int kFirstSeriesIndex = 2;
constexpr int kSeriesIndexes = 8;

// Series 0 to 7 get indexes 2 to 9 and series 8 starts again at 2, in step with SeriesColour,
// which also repeats after eight.
int SeriesIndex(size_t series) { return kFirstSeriesIndex + static_cast<int>(series % kSeriesIndexes); }

// One picture being drawn: the stream's start, its colours and its end.
class PlotPage {
 public:
  // The device, file, page size and background must be set before plinit, which opens the page
  // with them. started_ is set last, so when the memory stream cannot be opened no PLplot call is
  // made, here or in the destructor. Every page uses PLplot stream 0, so only one may be open at a
  // time.
  PlotPage(PictureFormat format, PictureSize size) : size_(size) {
    stream_ = open_memstream(&buffer_, &length_);
    if (stream_ == nullptr) return;
    plsstrm(0);
    plsdev(format == PictureFormat::kPng ? "pngcairo" : "svg");
    plsfile(stream_);
    plspage(0.0, 0.0, size.width, size.height, 0, 0);
    plscolbg(kBackgroundColour.red, kBackgroundColour.green, kBackgroundColour.blue);
    plinit();
    // Sizes the palette to ten entries first, so that indexes 2 to 9 exist when the series colours
    // are set below.
    plscmap0n(kFirstSeriesIndex + kSeriesIndexes);
    plscol0(kAxisIndex, kAxisColour.red, kAxisColour.green, kAxisColour.blue);
    for (int i = 0; i < kSeriesIndexes; ++i) {
      const PictureColour colour = SeriesColour(static_cast<size_t>(i));
      plscol0(kFirstSeriesIndex + i, colour.red, colour.green, colour.blue);
    }
    plschr(0.0, 0.62);
    // plvpor needs a current page, which this starts.
    pladv(0);
    started_ = true;
  }
  // Ends a page that was left without Finish. Finish clears started_, so plend runs once per page.
  // The memory stream's buffer belongs to the caller and outlives the stream, hence the free after
  // it.
  ~PlotPage() {
    if (started_) plend();
    std::free(buffer_);
  }
  PlotPage(const PlotPage&) = delete;
  PlotPage& operator=(const PlotPage&) = delete;

  bool Started() const { return started_; }

  // The viewport of a pixel box, its world from x0..x1 and y0..y1.
  void Viewport(const PixelBox& box, double x0, double x1, double y0, double y1) const {
    const double w = size_.width, h = size_.height;
    // PLplot wants fractions of the page with y rising from the bottom, while the box counts
    // pixels from the top and includes its last column and row, hence the + 1. One panel of a
    // 1200x800 picture, rows 50 to 739, spans 1 - 740/800 = 0.075 to 1 - 50/800 = 0.9375.
    plvpor(box.left / w, (box.right + 1) / w, 1.0 - (box.bottom + 1) / h, 1.0 - box.top / h);
    plwind(x0, x1, y0, y1);
  }

  // Ends the page; the picture's bytes, or false.
  bool Finish(std::string& bytes, std::string& error) {
    // Callers also come here when the page did not start, to get the error set.
    if (!started_) {
      error = "no memory for the picture";
      return false;
    }
    plend();  // closes the stream, which settles buffer_ and length_
    started_ = false;
    if (buffer_ == nullptr || length_ == 0) {
      error = "the plotting library wrote no picture";
      return false;
    }
    // Copied by length, since a PNG contains zero bytes, and because the destructor frees buffer_.
    bytes.assign(buffer_, length_);
    return true;
  }

 private:
  PictureSize size_;
  FILE* stream_ = nullptr;
  char* buffer_ = nullptr;
  size_t length_ = 0;
  bool started_ = false;
};

// The line of a series reduced to columns: in each column from the first
// reading down or up to the extremes and back to the last, so that the
// columns join and none of their extremes is lost.
void DrawColumns(const std::vector<ReadingSpan>& columns, double from, double to) {
  std::vector<PLFLT> x, y;
  x.reserve(columns.size() * 4);
  y.reserve(columns.size() * 4);
  // The max keeps an empty list from dividing by zero.
  const double step = (to - from) / static_cast<double>(std::max<size_t>(columns.size(), 1));
  for (size_t c = 0; c < columns.size(); ++c) {
    const ReadingSpan& column = columns[c];
    // A column without readings adds no point, so the line runs straight across the gap to the
    // next column that has some.
    if (column.count == 0) continue;
    // The middle of the column: five columns over 0 to 10 s are 2 s wide and the first is drawn at
    // 1 s.
    const double at = from + (static_cast<double>(c) + 0.5) * step;
    for (const double value : {column.first, column.minimum, column.maximum, column.last}) {
      x.push_back(at);
      y.push_back(value);
    }
  }
  // Four points mean that just one column had readings. They share one x, so equal values would
  // give a line of no length.
  if (x.size() == 4 && columns.size() > 1) {
    // A single reading still shows, as a short mark.
    x.push_back(x[0] + step);
    y.push_back(y[0]);
  }
  if (!x.empty()) plline(static_cast<PLINT>(x.size()), x.data(), y.data());
}

StripScale ValueScale(const std::vector<const TimeSeries*>& series) {
  ReadingSpan all;
  for (const TimeSeries* one : series)
    for (const ReadingSpan& column : one->columns) {
      if (column.count == 0) continue;
      ReadingSpan extremes;
      AddToSpan(extremes, column.minimum);
      AddToSpan(extremes, column.maximum);
      // The first column with readings seeds the span, so the zeros of an empty span never widen
      // the scale. After that only minimum and maximum are kept up; the other fields stay as the
      // first column left them.
      if (all.count == 0)
        all = extremes;
      else {
        all.minimum = std::min(all.minimum, extremes.minimum);
        all.maximum = std::max(all.maximum, extremes.maximum);
      }
    }
  return ScaleToFit(all);
}

void Legend(const TimePicture& picture) {
  const PLINT n = static_cast<PLINT>(picture.series.size());
  // pllegend reads these as parallel arrays, one entry a series.
  std::vector<PLINT> options(n, PL_LEGEND_LINE), textColours(n, kAxisIndex), lineColours(n), lineStyles(n, 1);
  std::vector<PLFLT> lineWidths(n, 1.5);
  std::vector<const char*> texts(n);
  for (PLINT i = 0; i < n; ++i) {
    lineColours[i] = SeriesIndex(static_cast<size_t>(i));
    // Points into the picture's own names, which must stay unchanged until pllegend returns.
    texts[i] = picture.series[i].name.c_str();
  }
  PLFLT width = 0, height = 0;
  pllegend(&width, &height, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
           PL_POSITION_RIGHT | PL_POSITION_TOP | PL_POSITION_INSIDE, 0.01, 0.02, 0.05, 0, kAxisIndex, 1, 0, 0, n,
           options.data(), 1.0, 1.0, 1.6, 0.0, textColours.data(), texts.data(), nullptr, nullptr, nullptr,
           nullptr, lineColours.data(), lineStyles.data(), lineWidths.data(), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

size_t PanelCount(const TimePicture& picture) {
  // An empty picture still counts one panel, so DrawTimePicture draws a bare frame with its title.
  return picture.overlay ? 1 : std::max<size_t>(picture.series.size(), 1);
}

bool DrawTimePicture(const TimePicture& picture, PictureFormat format, PictureSize size, std::string& bytes,
                     std::string& error) {
  PlotPage page(format, size);
  if (!page.Started()) return page.Finish(bytes, error);
  const size_t panels = PanelCount(picture);
  const double from = picture.from;
  // An empty or reversed span becomes one second, for example 5 to 5 becomes 5 to 6, because
  // plwind needs two different edges.
  const double to = picture.to > picture.from ? picture.to : picture.from + 1.0;
  for (size_t panel = 0; panel < panels; ++panel) {
    std::vector<const TimeSeries*> shown;
    if (picture.overlay)
      for (const TimeSeries& one : picture.series) shown.push_back(&one);
    else if (panel < picture.series.size())
      shown.push_back(&picture.series[panel]);
    // Overlaid series share one scale; separate panels each get their own.
    const StripScale scale = ValueScale(shown);
    page.Viewport(PanelBox(size.width, size.height, panels, panel), from, to, scale.low, scale.high);
    // Colour and width carry over from the previous panel's series, so the frame sets them again.
    plcol0(kAxisIndex);
    plwidth(1.0);
    pllsty(1);
    // Millivolts and seconds written out, never as a power of ten apart.
    plsxax(8, 0);
    plsyax(8, 0);
    const bool last = panel + 1 == panels;
    // The n option writes the numbers. Only the lowest panel has them on the time axis; the others
    // keep the ticks alone.
    plbox(last ? "bcnst" : "bcst", 0.0, 0, "bcnstv", 0.0, 0);
    if (panel == 0) plmtex("t", 2.4, 0.5, 0.5, picture.title.c_str());
    const std::string name = picture.overlay ? picture.unit
                             : shown.empty() ? ""
                                             : shown[0]->name + " (" + picture.unit + ")";
    plmtex("t", 0.6, 0.0, 0.0, name.c_str());
    if (last) plmtex("b", 3.0, 0.5, 0.5, picture.timeLabel.c_str());
    plwidth(1.2);
    for (size_t i = 0; i < shown.size(); ++i) {
      // Without overlay, shown holds a single series at index 0, so its colour has to come from
      // the panel number.
      const size_t series = picture.overlay ? i : panel;
      plcol0(SeriesIndex(series));
      DrawColumns(shown[i]->columns, from, to);
    }
    // Drawn after the lines so that its background covers them.
    if (picture.overlay && !picture.series.empty()) Legend(picture);
  }
  return page.Finish(bytes, error);
}

bool DrawHistogramPicture(const HistogramPicture& picture, PictureFormat format, PictureSize size,
                          std::string& bytes, std::string& error) {
  PlotPage page(format, size);
  if (!page.Started()) return page.Finish(bytes, error);
  const size_t panels = std::max<size_t>(picture.series.size(), 1);
  for (size_t panel = 0; panel < picture.series.size(); ++panel) {
    const HistogramSeries& series = picture.series[panel];
    const PixelBox box = PanelBox(size.width, size.height, panels, panel);
    const std::vector<HistogramBin> bins =
        HistogramBins(series.histogram, static_cast<size_t>(PanelColumns(box) / 2));
    // Starting at 1 keeps the value axis from having no height when every bin is empty.
    uint64_t highest = 1;
    for (const HistogramBin& bin : bins) highest = std::max(highest, bin.count);
    double low = bins.empty() ? 0.0 : bins.front().firstCode;
    double high = bins.empty() ? 1.0 : bins.back().endCode;
    // At least two codes of margin. Single-code bins for 524286 to 524290 end at 524291, so a
    // twentieth of 5 is too little, the margin is 2 and the axis runs from 524283.5 to 524292.5.
    const double margin = std::max((high - low) * 0.05, 2.0);
    // Codes are whole numbers: a bin from c - 0.5 to its end - 0.5 has c at its middle.
    low -= margin + 0.5;
    high += margin - 0.5;
    page.Viewport(box, low, high, 0.0, static_cast<double>(highest) * 1.1);
    plcol0(kAxisIndex);
    // Codes run to seven digits: written out, not as a power of ten.
    plsxax(8, 0);
    plsyax(8, 0);
    pllsty(1);
    plbox("bcnst", 0.0, 0, "bcnstv", 0.0, 0);
    if (panel == 0) plmtex("t", 2.4, 0.5, 0.5, picture.title.c_str());
    const ReadingSpan& codes = series.histogram.codes;
    const double mean = codes.mean, deviation = DeviationOf(codes);
    char label[200];
    // snprintf cuts the label to fit when a series name is long.
    std::snprintf(label, sizeof label,
                  "%s: %llu readings, mean %.2f, sd %.2f counts (solid: mean, dashed: mean +- sd)",
                  series.name.c_str(), static_cast<unsigned long long>(codes.count), mean, deviation);
    plmtex("t", 0.6, 0.0, 0.0, label);
    if (panel + 1 == picture.series.size())
      plmtex("b", 3.0, 0.5, 0.5, "converter code (counts of the 20-bit range)");
    plmtex("l", 5.0, 0.5, 0.5, "readings");
    plcol0(SeriesIndex(panel));
    for (const HistogramBin& bin : bins) {
      if (bin.count == 0) continue;
      // The bar's four corners; plfill closes the outline itself. A bin with firstCode 10 and
      // endCode 12 holds codes 10 and 11 and is filled from 9.5 to 11.5.
      PLFLT x[4] = {bin.firstCode - 0.5, bin.firstCode - 0.5, bin.endCode - 0.5, bin.endCode - 0.5};
      PLFLT y[4] = {0.0, static_cast<double>(bin.count), static_cast<double>(bin.count), 0.0};
      plfill(4, x, y);
    }
    // Without readings there is no mean to mark.
    if (codes.count == 0) continue;
    plcol0(kAxisIndex);
    plwidth(1.5);
    const double top = static_cast<double>(highest) * 1.1;
    // Drawn after the bars, which would otherwise cover the lines.
    pljoin(mean, 0.0, mean, top);
    pllsty(2);
    pljoin(mean - deviation, 0.0, mean - deviation, top);
    pljoin(mean + deviation, 0.0, mean + deviation, top);
    pllsty(1);
    // The next panel's frame sets no width of its own, so the thicker one must not carry over.
    plwidth(1.0);
  }
  return page.Finish(bytes, error);
}
