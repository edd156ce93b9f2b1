// Every key ends in a redraw. A key that changes the input or the range
// lets the new input settle before the next reading.
#include "polled/polled_keys.h"

#include "board/converter.h"
#include "board/model786.h"
#include "console/console.h"
#include "polled/polled_screen.h"
#include "screens/averaging_dialog.h"
#include "screens/calibration_notice.h"
#include "screens/settling_notice.h"
#include "settings/line_parse.h"

namespace {

constexpr int32_t kLastSubChannel = kSubChannelBits;

// Asks on the status line until a sub-channel 0..15 is typed; it cannot be
// cancelled.
int32_t EnterSubChannel() {
  MoveCursor(1, kStatusRow);
  Print("%36s", "");
  int32_t value = -1;
  while (value < 0 || value > kLastSubChannel) {
    MoveCursor(1, kStatusRow);
    Print("Enter sub channel ");
    MoveCursor(19, kStatusRow);
    ReadLine();
    ParseInt(InputBuffer, value);
  }
  return value;
}

}  // namespace

void HandlePolledKey(Configuration& cfg, uint8_t key, NoiseStatistics& stats) {
  switch (key) {
    case 'A':
      // The next reading uses the new averaging; nothing goes to the board.
      cfg.averaging = AdjustAveraging(cfg.averaging);
      break;
    case 'C':
      // Toggles the A/D input channel (bit 4); the sub-channel stays.
      cfg.channelCode =
          cfg.channelCode <= kSubChannelBits ? cfg.channelCode + kChannelBit : cfg.channelCode & kSubChannelBits;
      SelectInput(cfg, cfg.channelCode);
      WaitSettlingTime(cfg);
      break;
    case 'E':
      cfg.channelCode = (cfg.channelCode & ~kSubChannelBits) + EnterSubChannel();
      SelectInput(cfg, cfg.channelCode);
      WaitSettlingTime(cfg);
      break;
    case ' ':
      ResetExtremes(stats);
      break;
    case 'R':
      // A successful Calibrate selects the polled input again by itself.
      CalibrateWithNotice(cfg, FailureScreen::kCleared);
      WaitSettlingTime(cfg);
      break;
    case 'P':
      cfg.polarity = cfg.polarity == kUnipolarRange ? kBipolarRange : kUnipolarRange;
      CalibrateWithNotice(cfg, FailureScreen::kCleared);
      // Also after a failed calibration, which leaves a calibration command
      // in the control byte.
      SelectInput(cfg, cfg.channelCode);
      WaitSettlingTime(cfg);
      break;
    default:
      break;
  }
  DrawPolledScreen(cfg);
}
