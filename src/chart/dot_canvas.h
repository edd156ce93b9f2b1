// A character cell area drawn as dots: 2x4 a cell as Unicode braille where
// the terminal takes UTF-8, 1x3 a cell in plain ASCII otherwise, each
// column filled as one vertical run of dots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class DotStyle { kBraille, kPlain };

struct DotCanvas {
  DotStyle style = DotStyle::kBraille;
  int columns = 0;  // cells
  int rows = 0;
  std::vector<uint8_t> cells;  // a dot mask per cell, row by row
};

DotCanvas MakeDotCanvas(DotStyle style, int columns, int rows);
int DotsAcross(const DotCanvas& canvas);  // 2 or 1 a cell
int DotsDown(const DotCanvas& canvas);    // 4 or 3 a cell
// Sets the dots of dot column x from dot row top to dot row bottom (0 at
// the top; either order), clipped to the canvas.
void FillDotColumn(DotCanvas& canvas, int x, int top, int bottom);
// One row of cells as text: UTF-8 braille (blank cells U+2800 as spaces),
// or ASCII. Each cell is one column wide on the terminal.
std::string DotRowText(const DotCanvas& canvas, int row);
