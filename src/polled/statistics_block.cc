// Each line is rewritten whole, with the cursor hidden first; the trailing
// blanks of its text wipe what is left of a longer earlier value.
#include "polled/statistics_block.h"

#include <cstdint>

#include "console/console.h"

namespace {

struct BlockLine {
  int16_t row;
  const char* format;
  double NoiseFigures::*figure;
};

constexpr int16_t kBlockColumn = 40;
constexpr BlockLine kLines[] = {
    {14, "Maximum     %8.3lf mv       ", &NoiseFigures::maximum},
    {15, "Minimum     %8.3lf mv       ", &NoiseFigures::minimum},
    {16, "Delta       %8.3lf mv       ", &NoiseFigures::delta},
    {17, "Average     %8.3lf mv       ", &NoiseFigures::average},
    {19, "Standard deviation  %8.3lf mv   ", &NoiseFigures::standardDeviation},
    {20, "Effective Resolution  %5.1lf  bits", &NoiseFigures::effectiveBits},
};

}  // namespace

void ShowStatistics(const NoiseStatistics& stats) {
  const NoiseFigures figures = FiguresOf(stats);
  for (const BlockLine& line : kLines) {
    MoveCursor(kBlockColumn, line.row);
    HideConsoleCursor();
    Print(line.format, figures.*line.figure);
  }
}
