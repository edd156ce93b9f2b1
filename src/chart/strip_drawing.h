// One code's reduced readings drawn into a dot canvas against a vertical
// scale, the scale that fits them, and the ticks of a time axis.
#pragma once

#include <string>
#include <vector>

#include "chart/dot_canvas.h"
#include "chart/reading_span.h"

struct StripScale {
  double low = 0.0;  // the values at the bottom and the top dot row's edges
  double high = 1.0;
};

// The scale a strip's readings fit: their minimum to maximum with a
// twentieth of their spread added above and below, so that neither
// extreme sits on the strip's edge; readings that never change get 1 mV
// around their value (and 0..1 mV for none).
StripScale ScaleToFit(const ReadingSpan& shown);

// Draws columns (one per dot column of the canvas, from x 0) between dot
// rows top and bottom (bottom below top): each column from its minimum to
// its maximum, joined to the column before it by its first reading, so
// that a step or a spike shows however few readings a column holds.
void DrawStrip(DotCanvas& canvas, const std::vector<ReadingSpan>& columns, const StripScale& scale, int top,
               int bottom);

// The dot row of a value on a strip from dot row top to bottom (clamped).
int DotRowOf(double value, const StripScale& scale, int top, int bottom);

struct TimeTick {
  int column = 0;  // character column from the axis' left end
  double time = 0.0;
  std::string label;
};

// Ticks for a time axis from seconds from to to over columns characters, at
// a round step (1, 2, 5 times a power of ten seconds, or minutes and hours)
// chosen so that the labels do not run into each other; a tick on the
// axis' last column or beyond it has no room for its label and is left out.
std::vector<TimeTick> TimeTicks(double from, double to, int columns);
// A time of the run as the axis shows it: 12.5 s, 3:05 (minutes), 1:02:03.
std::string TimeLabel(double seconds, double step);
