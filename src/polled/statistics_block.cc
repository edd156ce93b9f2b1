// The six-line statistics block beside the reading column, rewritten after
// every reading that lands on the last row of the column.
#include <cmath>

#include "console/console.h"
#include "polled/noise_statistics.h"

void ShowStatistics(const NoiseStatistics& stats) {
  // The trailing blanks wipe what is left of a longer earlier value.
  MoveCursor(40, 14);
  HideConsoleCursor();
  Print("Maximum     %8.3lf mv       ", stats.maximum);
  MoveCursor(40, 15);
  HideConsoleCursor();
  Print("Minimum     %8.3lf mv       ", stats.minimum);
  MoveCursor(40, 16);
  HideConsoleCursor();
  Print("Delta       %8.3lf mv       ", std::fabs(stats.maximum - stats.minimum));
  MoveCursor(40, 17);
  HideConsoleCursor();
  Print("Average     %8.3lf mv       ", stats.average);
  MoveCursor(40, 19);
  HideConsoleCursor();
  Print("Standard deviation  %8.3lf mv   ", stats.standardDeviation);
  MoveCursor(40, 20);
  HideConsoleCursor();
  Print("Effective Resolution  %5.1lf  bits", stats.effectiveBits);
}
