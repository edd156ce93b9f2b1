/*
 * Turns literal readings into reduced columns, draws them on a plain dot canvas a few characters
 * wide and compares the canvas row by row as text, so a wrong dot shows up as a wrong character.
 * The scale and the time ticks are checked apart from any canvas, by their numbers and labels.
 */
#include "chart/strip_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Folds the readings in the order given, which matters because a column is joined to its neighbour
// by its first reading. An empty list gives the default span.
ReadingSpan SpanOfReadings(std::initializer_list<double> readings) {
  ReadingSpan span;
  for (const double reading : readings) AddToSpan(span, reading);
  return span;
}

// A step from 0 to 100 mV at column 3 of 6, on a plain canvas of 3 rows
// (9 dot rows): low before it, high after it, and the rise in column 3.
TEST(StripDrawing, AStepShowsWhereItHappens) {
  std::vector<ReadingSpan> columns;
  for (int x = 0; x < 6; ++x) columns.push_back(SpanOfReadings({x < 3 ? 0.0 : 100.0}));
  DotCanvas canvas = MakeDotCanvas(DotStyle::kPlain, 6, 3);
  // The fitted scale is -5..105, a twentieth of the spread of 100 at each end. Dot rows 0 to 8
  // fill the three character rows.
  DrawStrip(canvas, columns, ScaleToFit(SpanOfReadings({0.0, 100.0})), 0, 8);
  EXPECT_EQ(DotRowText(canvas, 0), "   |''");
  EXPECT_EQ(DotRowText(canvas, 1), "   |  ");
  EXPECT_EQ(DotRowText(canvas, 2), "...|  ");
}

// A spike inside one column is drawn whole, and empty columns are skipped.
TEST(StripDrawing, AColumnsExtremesAreDrawn) {
  // Columns 0 and 2 keep their default, empty span and must come out blank.
  std::vector<ReadingSpan> columns(4);
  columns[1] = SpanOfReadings({0.0, 100.0, 0.0});
  columns[3] = SpanOfReadings({0.0});
  DotCanvas canvas = MakeDotCanvas(DotStyle::kPlain, 4, 1);
  // The scale has no margin here, so 0 and 100 sit on the outermost dot rows and the spike fills
  // its character.
  DrawStrip(canvas, columns, {0.0, 100.0}, 0, 2);
  EXPECT_EQ(DotRowText(canvas, 0), " | .");
}

TEST(StripDrawing, ScalesFitWithAMargin) {
  const StripScale scale = ScaleToFit(SpanOfReadings({10.0, 30.0}));
  EXPECT_DOUBLE_EQ(scale.low, 9.0);
  EXPECT_DOUBLE_EQ(scale.high, 31.0);
  const StripScale flat = ScaleToFit(SpanOfReadings({5.0}));
  EXPECT_DOUBLE_EQ(flat.low, 4.5);
  EXPECT_DOUBLE_EQ(flat.high, 5.5);
}

TEST(TimeTicks, RoundStepsThatFit) {
  struct Case {
    double from, to;
    int columns;
    std::vector<std::string> labels;
  } cases[] = {
      {0.0, 10.0, 60, {"0 s", "2 s", "4 s", "6 s", "8 s"}},
      {0.0, 1.0, 60, {"0.0 s", "0.2 s", "0.4 s", "0.6 s", "0.8 s"}},
      {50.0, 61.0, 30, {"50 s", "55 s", "60 s"}},
      {0.0, 7300.0, 72, {"0:00", "30:00", "1:00:00", "1:30:00", "2:00:00"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> labels;
    // Far enough left that a first tick at column 0 passes the gap check below.
    int before = -100;
    for (const TimeTick& tick : TimeTicks(c.from, c.to, c.columns)) {
      labels.push_back(tick.label);
      EXPECT_GE(tick.column - before, 8) << c.to;
      EXPECT_LT(tick.column, c.columns);
      before = tick.column;
    }
    EXPECT_EQ(labels, c.labels) << c.from << ".." << c.to;
  }
}

}  // namespace
