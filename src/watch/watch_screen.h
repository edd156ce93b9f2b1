// The chart of adc786 watch laid out on a terminal of any size from 80x25:
// a title row, a strip a code (its line in dots, its name, latest reading,
// minimum, maximum, standard deviation and scale over what is shown), the
// time axis, and a status row that says what watch is doing and which keys
// do what. Pure: the cells come back as text to be put on the terminal.
#pragma once

#include <string>
#include <vector>

#include "chart/dot_canvas.h"
#include "watch/watch_view.h"

struct CellText {
  int column = 0;
  int row = 0;
  std::string text;  // UTF-8 in the braille style, ASCII in the plain one
  int colour = 0;    // 0 the terminal's own, 1.. a strip's
  bool bold = false;
};

inline constexpr int kWatchLabelWidth = 28;  // the strips' figures, left of their lines

std::vector<CellText> DrawWatchScreen(const WatchView& view, int columns, int rows, DotStyle style);
