// Strips share the rows between the title and the time axis evenly; when
// there are more codes than rows, the first codes get a row each and the
// status row says how many are not shown.
#include "watch/watch_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/strip_drawing.h"
#include "console/console.h"

namespace {

// Turns a WatchView into a list of placed pieces of text and touches no terminal itself; the
// caller puts the cells on the screen. Nothing is kept between calls: each frame is worked out
// afresh from the view. DrawWatchScreen sets the title on the first row, the time axis on the last
// but one and the status on the last, with the strips between. One span of time, taken once,
// serves the scales, the lines, the label figures and the axis, so that they agree.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Millivolts(double value) { return Format("%.3f", value); }

// "left" and "right" in width columns, right against the edge.
std::string Spread(const std::string& left, const std::string& right, int width) {
  // With "AB" and "1.250 mV" in 12 columns the gap is 2. In 10 columns it is 0, which counts as
  // too long because one space must part them: the left keeps one letter, giving "A 1.250 mV".
  const int gap = width - static_cast<int>(left.size()) - static_cast<int>(right.size());
  // Too long: the left is cut, so that the right (a figure) stays whole.
  if (gap < 1) {
    // Held at 0, since a negative room would become a huge count in the cast and nothing would be
    // cut.
    const int room = std::max(width - static_cast<int>(right.size()) - 1, 0);
    return left.substr(0, static_cast<size_t>(room)) + " " + right;
  }
  return left + std::string(static_cast<size_t>(gap), ' ') + right;
}

std::string TitleOf(const WatchView& view) {
  const RecordingHeader& header = view.parser.header;
  std::string title = "adc786 watch: " + view.source;
  if (!header.command.empty()) title += "  (" + header.command;
  if (!header.start.empty()) title += ", started " + header.start;
  const std::string rate = header.Comment("rate");
  if (!rate.empty()) title += ", " + rate;
  if (!header.command.empty()) title += ")";
  return title;
}

std::string RunSoFar(const WatchView& view) {
  if (view.run.scans == 0) return "";
  std::string text = std::to_string(view.run.scans) + (view.run.scans == 1 ? " scan" : " scans");
  if (view.choice.timed) text += ", " + TimeLabel(view.run.lastTime, view.run.lastTime < 60 ? 0.1 : 60);
  return text;
}

std::string StatusOf(const WatchView& view, size_t hidden) {
  std::string status;
  // The order of the tests matters. A pipe that closes after its end line has both RunEnded and
  // inputEnded set, and must be reported as ended, not as cut short.
  if (!view.problem.empty())
    status = "stopped reading: " + view.problem + "; q leaves";
  else if (RunEnded(view))
    status = "run ended: " + std::to_string(view.parser.end.count) + " scans (" + view.parser.end.how +
             "); s switches the scale, any other key leaves";
  else if (view.inputEnded)
    status = "the input ended before the run's end line (cut short); s switches the scale, any other key leaves";
  else if (!view.chosen)
    status = "waiting for the run's first scan; q leaves";
  else
    status = std::string("following; ") +
             (view.commonScale ? "one scale for all strips" : "each strip its own scale") +
             " (s switches); q leaves";
  if (hidden > 0) status += "; " + std::to_string(hidden) + " more codes below (--codes chooses)";
  return status;
}

}  // namespace

std::vector<CellText> DrawWatchScreen(const WatchView& view, int columns, int rows, DotStyle style) {
  std::vector<CellText> cells;
  // Tested on every frame, as the window can shrink while watch runs. The row arithmetic below
  // relies on it.
  if (columns < kScreenColumns || rows < kScreenRows) {
    cells.push_back({0, 0,
                     "adc786 watch needs a terminal of at least 80x25; this one is " + std::to_string(columns) +
                         "x" + std::to_string(rows) + "."});
    return cells;
  }
  cells.push_back({0, 0, Spread(TitleOf(view), RunSoFar(view), columns), 0, true});

  const int chartLeft = kWatchLabelWidth + 1;
  const int chartWidth = columns - chartLeft;
  // Title, axis and status take three rows: 25 rows leave 22 for strips, so of 30 codes 22 are
  // shown and 8 hidden.
  const int stripRows = rows - 3;
  const size_t series = view.chosen ? view.choice.columns.size() : 0;
  const size_t shown = std::min(series, static_cast<size_t>(stripRows));
  const size_t hidden = series - shown;
  cells.push_back({0, rows - 1, StatusOf(view, hidden)});
  // Also keeps the division by shown below from meeting a zero.
  if (shown == 0 || view.run.scans == 0) return cells;

  const double from = ShownFrom(view.run), to = ShownTo(view.run);
  // An empty canvas, made only to ask how many dots a cell holds in this style.
  const DotCanvas shape = MakeDotCanvas(style, 0, 0);
  const size_t dotColumns = static_cast<size_t>(chartWidth) * static_cast<size_t>(DotsAcross(shape));
  const int down = DotsDown(shape);

  std::vector<ReadingSpan> spans(shown);
  ReadingSpan all;
  for (size_t k = 0; k < shown; ++k) {
    spans[k] = SpanOf(view.run, k, from, to);
    // A code without readings in the window has no minimum or maximum to widen the common scale
    // with.
    if (spans[k].count == 0) continue;
    if (all.count == 0) {
      all = spans[k];
    } else {
      // Only the extremes are merged; count and deviation stay those of the first span, so "all"
      // serves for the scale alone.
      all.minimum = std::min(all.minimum, spans[k].minimum);
      all.maximum = std::max(all.maximum, spans[k].maximum);
    }
  }
  const StripScale common = ScaleToFit(all);
  // Whole rows only: 4 strips in 22 rows get 5 each, and the 2 left over stay blank above the
  // axis.
  const int height = std::max(stripRows / static_cast<int>(shown), 1);
  for (size_t k = 0; k < shown; ++k) {
    const int top = 1 + static_cast<int>(k) * height;
    // Colours 1 to 6 in turn; the seventh strip has the first one's again.
    const int colour = 1 + static_cast<int>(k % 6);
    const StripScale scale = view.commonScale ? common : ScaleToFit(spans[k]);
    // Each strip draws on a canvas of its own rows, so that each keeps its colour.
    DotCanvas own = MakeDotCanvas(style, chartWidth, height);
    DrawStrip(own, ColumnsOf(view.run, k, from, to, dotColumns), scale, 0, height * down - 1);
    for (int r = 0; r < height; ++r) cells.push_back({chartLeft, top + r, DotRowText(own, r), colour});

    const ReadingSpan& span = spans[k];
    const std::string name = view.choice.names[k];
    const std::string last = Millivolts(view.latest[k]) + " mV";
    std::vector<std::string> lines;
    if (height == 1) {
      // A single row has no place for minimum, maximum or scale; the deviation is left out when
      // the window holds no reading.
      lines.push_back(
          Spread(name, last + (span.count ? " sd " + Format("%.4f", DeviationOf(span)) : ""), kWatchLabelWidth));
    } else {
      lines.push_back(Spread(name, last, kWatchLabelWidth));
      if (span.count > 0) {
        lines.push_back(
            Spread("min " + Millivolts(span.minimum), "max " + Millivolts(span.maximum), kWatchLabelWidth));
        lines.push_back("sd " + Format("%.4f", DeviationOf(span)) + " mV");
      }
      lines.push_back((view.commonScale ? "all " : "scale ") + Millivolts(scale.low) + ".." +
                      Millivolts(scale.high));
    }
    // Lines beyond the strip's height are dropped, so their order is their rank: two rows keep the
    // name with its reading, then minimum and maximum.
    for (int r = 0; r < height && r < static_cast<int>(lines.size()); ++r) {
      const bool first = r == 0;
      if (first) {
        // The first line goes out in two pieces, so that only the name is bold and in the strip's
        // colour.
        cells.push_back({0, top, name, colour, true});
        cells.push_back({static_cast<int>(name.size()), top, lines[0].substr(name.size())});
      } else {
        cells.push_back({0, top + r, lines[static_cast<size_t>(r)]});
      }
    }
  }

  // The time axis: the run's own times under the lines.
  const int axisRow = rows - 2;
  cells.push_back({0, axisRow, view.choice.timed ? "seconds of the run" : "scans"});
  for (const TimeTick& tick : TimeTicks(from, to, chartWidth)) {
    // Without times the axis counts scans, so its ticks are written as whole numbers.
    const std::string label = view.choice.timed ? tick.label : Format("%.0f", tick.time);
    cells.push_back({chartLeft + tick.column, axisRow, "|" + label});
  }
  return cells;
}
