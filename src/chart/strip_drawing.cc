// Scales, strips and time ticks for the chart in the terminal.
#include "chart/strip_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

StripScale ScaleToFit(const ReadingSpan& shown) {
  if (shown.count == 0) return {0.0, 1.0};
  const double spread = shown.maximum - shown.minimum;
  // Flat readings get half a unit on either side, which puts their line mid-strip and keeps the
  // scale's span above zero.
  if (!(spread > 0.0)) return {shown.minimum - 0.5, shown.maximum + 0.5};
  // A twentieth of the spread is left free at each end: readings from 0 to 100 get a scale from -5
  // to 105.
  return {shown.minimum - spread / 20.0, shown.maximum + spread / 20.0};
}

int DotRowOf(double value, const StripScale& scale, int top, int bottom) {
  const double span = scale.high - scale.low;
  double at = span > 0.0 ? (scale.high - value) / span : 0.5;
  at = std::clamp(at, 0.0, 1.0);
  // On rows 0 to 7 with a scale from 0 to 8, the value 6 lies a quarter of the way down, in row 2.
  // A value at or below the scale's low end comes out as row 8, which the min brings back to 7.
  const int row = top + static_cast<int>(std::floor(at * static_cast<double>(bottom - top + 1)));
  return std::min(row, bottom);
}

void DrawStrip(DotCanvas& canvas, const std::vector<ReadingSpan>& columns, const StripScale& scale, int top,
               int bottom) {
  bool joined = false;
  double before = 0.0;
  for (size_t x = 0; x < columns.size(); ++x) {
    const ReadingSpan& column = columns[x];
    if (column.count == 0) continue;
    double low = column.minimum, high = column.maximum;
    // Each run is stretched to reach the last reading of the column drawn before it, so that a
    // steep change shows as a joined line. Columns without readings stay blank, but before is
    // carried across them.
    if (joined) {
      low = std::min(low, before);
      high = std::max(high, before);
    }
    FillDotColumn(canvas, static_cast<int>(x), DotRowOf(high, scale, top, bottom),
                  DotRowOf(low, scale, top, bottom));
    before = column.last;
    joined = true;
  }
}

std::string TimeLabel(double seconds, double step) {
  char text[48];
  if (step < 60.0) {
    // The decimals follow the step, not the time, so neighbouring labels stay distinct: a step of
    // 0.05 shows two.
    const int decimals = step >= 1.0 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
    std::snprintf(text, sizeof text, "%.*f s", decimals, seconds);
    return text;
  }
  const long long whole = std::llround(seconds);
  // From steps of a minute up, 3725 seconds reads 1:02:05 and 125 seconds reads 2:05.
  const long long hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
  if (hours > 0)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
  return text;
}

std::vector<TimeTick> TimeTicks(double from, double to, int columns) {
  std::vector<TimeTick> ticks;
  const double span = to - from;
  if (columns <= 0 || !(span > 0.0)) {
    if (columns > 0) ticks.push_back({0, from, TimeLabel(from, 1.0)});
    return ticks;
  }
  // A label wants about 12 columns of its own.
  const double wanted = span * 12.0 / static_cast<double>(columns);
  static constexpr double kLongSteps[] = {60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
  double step = 0.0;
  // Long spans step in round clock units: 600 s across 80 columns wants 90 s and takes 120. Past a
  // day, the step is a whole number of days.
  if (wanted >= 45.0) {
    for (const double candidate : kLongSteps)
      if (candidate >= wanted) {
        step = candidate;
        break;
      }
    if (step == 0.0) step = std::ceil(wanted / 86400.0) * 86400.0;
  } else {
    // Short spans step by 1, 2 or 5 times a power of ten: 10 s across 80 columns wants 1.5 s and
    // takes 2.
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
      if (factor * power >= wanted) {
        step = factor * power;
        break;
      }
  }
  for (double t = std::ceil(from / step) * step; t <= to + step * 1e-9; t += step) {
    const int column = static_cast<int>(std::floor((t - from) / span * static_cast<double>(columns)));
    // A tick exactly at to falls one column past the last and is left out.
    if (column >= columns) break;
    // Rounding can leave a tiny or negative zero here, which would otherwise be labelled "-0 s".
    const double at = std::abs(t) < step * 1e-9 ? 0.0 : t;
    ticks.push_back({column, at, TimeLabel(at, step)});
  }
  return ticks;
}
