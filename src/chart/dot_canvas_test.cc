#include "chart/dot_canvas.h"

#include <gtest/gtest.h>

namespace {

TEST(DotCanvas, BrailleCellsCarryTheirDots) {
  DotCanvas canvas = MakeDotCanvas(DotStyle::kBraille, 3, 2);
  FillDotColumn(canvas, 0, 0, 3);  // the whole left column of cell 0: dots 1 2 3 7
  FillDotColumn(canvas, 3, 7, 7);  // the bottom right dot of cell 1 in row 1: dot 8
  FillDotColumn(canvas, 5, 4, 4);  // the top right dot of cell 2 in row 1: dot 4
  EXPECT_EQ(DotRowText(canvas, 0), "\u2847  ");
  EXPECT_EQ(DotRowText(canvas, 1), " \u2880\u2808");
}

TEST(DotCanvas, PlainCellsShowTheirShape) {
  DotCanvas canvas = MakeDotCanvas(DotStyle::kPlain, 6, 1);
  FillDotColumn(canvas, 0, 0, 0);
  FillDotColumn(canvas, 1, 1, 1);
  FillDotColumn(canvas, 2, 2, 2);
  FillDotColumn(canvas, 3, 0, 2);
  FillDotColumn(canvas, 4, -5, 9);  // clipped to the canvas
  EXPECT_EQ(DotRowText(canvas, 0), "'-.|| ");
}

TEST(DotCanvas, DotsOutsideAreIgnored) {
  DotCanvas canvas = MakeDotCanvas(DotStyle::kBraille, 2, 1);
  FillDotColumn(canvas, -1, 0, 3);
  FillDotColumn(canvas, 4, 0, 3);
  FillDotColumn(canvas, 0, 4, 9);
  EXPECT_EQ(DotRowText(canvas, 0), "  ");
  EXPECT_EQ(DotRowText(canvas, 1), "");
}

}  // namespace
