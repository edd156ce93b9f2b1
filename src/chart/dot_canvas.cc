// Braille cells number their dots 1-2-3-7 down the left and 4-5-6-8 down
// the right, bit 0 to bit 7 of the offset from U+2800. A plain cell shows
// its top, middle and bottom dots with the character nearest their shape.
#include "chart/dot_canvas.h"

#include <algorithm>

namespace {

constexpr uint8_t kBrailleBits[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
// Top 1, middle 2, bottom 4.
constexpr char kPlainCells[8] = {' ', '\'', '-', '|', '.', ':', '|', '|'};

}  // namespace

DotCanvas MakeDotCanvas(DotStyle style, int columns, int rows) {
  DotCanvas canvas;
  canvas.style = style;
  canvas.columns = std::max(columns, 0);
  canvas.rows = std::max(rows, 0);
  canvas.cells.assign(static_cast<size_t>(canvas.columns) * static_cast<size_t>(canvas.rows), 0);
  return canvas;
}

int DotsAcross(const DotCanvas& canvas) { return canvas.style == DotStyle::kBraille ? 2 : 1; }
int DotsDown(const DotCanvas& canvas) { return canvas.style == DotStyle::kBraille ? 4 : 3; }

void FillDotColumn(DotCanvas& canvas, int x, int top, int bottom) {
  const int across = DotsAcross(canvas), down = DotsDown(canvas);
  if (x < 0 || x >= canvas.columns * across) return;
  if (top > bottom) std::swap(top, bottom);
  top = std::max(top, 0);
  bottom = std::min(bottom, canvas.rows * down - 1);
  const int column = x / across, dx = x % across;
  for (int y = top; y <= bottom; ++y) {
    uint8_t& cell = canvas.cells[static_cast<size_t>(y / down) * static_cast<size_t>(canvas.columns) +
                                 static_cast<size_t>(column)];
    cell |=
        canvas.style == DotStyle::kBraille ? kBrailleBits[dx][y % down] : static_cast<uint8_t>(1u << (y % down));
  }
}

std::string DotRowText(const DotCanvas& canvas, int row) {
  std::string text;
  if (row < 0 || row >= canvas.rows) return text;
  const uint8_t* cells = canvas.cells.data() + static_cast<size_t>(row) * static_cast<size_t>(canvas.columns);
  for (int i = 0; i < canvas.columns; ++i) {
    const uint8_t mask = cells[i];
    if (canvas.style == DotStyle::kPlain) {
      text += kPlainCells[mask & 7];
    } else if (mask == 0) {
      text += ' ';
    } else {
      // U+2800 + mask in UTF-8: E2, A0 + the top two bits, 80 + the low six.
      text += static_cast<char>(0xE2);
      text += static_cast<char>(0xA0 | (mask >> 6));
      text += static_cast<char>(0x80 | (mask & 0x3F));
    }
  }
  return text;
}
