// The polled mode's loop: one reading after another down a column of ten
// rows, fed to the noise statistics, until a key arrives; Esc leaves.
#include "polled/polled_mode.h"

#include "board/converter.h"
#include "console/console.h"
#include "console/keys.h"
#include "measure/reading.h"
#include "polled/polled_keys.h"
#include "polled/polled_screen.h"
#include "polled/statistics_block.h"
#include "screens/settling_notice.h"

namespace {

constexpr int16_t kFirstReadingRow = 13;
constexpr int16_t kPastLastReadingRow = 23;

// A reading that failed stands in the column and the figures as the
// converter's time-out value, -10000.000 mV, below any real reading.
constexpr double kFailedReadingMillivolts = kTimedOutVolts * 1000.0;

// One reading written to the column, folded into the statistics, and the
// digital input shown; the statistics block follows the column's last row.
// The screens calibrate and settle with their own notices (at the start and
// after a key), so the reading finds the board ready and only reads.
void ReadingPass(Configuration& cfg, NoiseStatistics& stats, int16_t& readingRow) {
  HideConsoleCursor();
  ConverterBoard board;
  ReadingState ready = BroughtTo(cfg);
  const Reading taken = TakeReading(board, cfg, ready);
  const double reading = taken.Taken() ? taken.volts * 1000.0 : kFailedReadingMillivolts;
  MoveCursor(2, readingRow);
  ++readingRow;
  HideConsoleCursor();
  Print("  %10.3lf      ", reading);
  TrackExtremes(stats, reading);
  UpdateStatistics(stats, reading, cfg.polarity, WindowLength(cfg.calibrationTime));
  MoveCursor(kDigitalInputColumn, kDigitalInputRow);
  HideConsoleCursor();
  Print("%s", DigitalInputText(cfg));
  if (readingRow == kPastLastReadingRow) {
    readingRow = kFirstReadingRow;
    ShowStatistics(stats);
  }
}

}  // namespace

void RunPolledMode(Configuration& cfg, NoiseStatistics& stats) {
  RestartStatisticsWindow(stats);
  // The board may still be on another input (a scan's last): the settling
  // wait must follow the switch to the polled input, not come before it.
  SelectInput(cfg, cfg.channelCode);
  WaitSettlingTime(cfg);  // its message stands over the main menu
  ClearScreen();
  int16_t readingRow = kFirstReadingRow;
  DrawPolledScreen(cfg);
  for (;;) {
    // A key already waiting is answered before the next reading.
    while (!KeyPressed()) ReadingPass(cfg, stats, readingRow);
    const int key = ReadKey();
    // With the input gone no Esc can come: leave as Esc would.
    if (IsLeaveKey(key)) {
      ShowConsoleCursor();
      return;
    }
    uint8_t command = static_cast<uint8_t>(key);
    if (command >= 'a' && command <= 'z') command = command - 'a' + 'A';
    ShowConsoleCursor();
    HandlePolledKey(cfg, command, stats);
  }
}
