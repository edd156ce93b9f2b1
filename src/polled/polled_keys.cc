// The polled mode's command keys: averaging, channel, sub-channel, range,
// recalibration and the reset of the extremes; every key ends in a redraw.
#include <cstdint>

#include "screens/calibration_notice.h"
#include "board/converter.h"
#include "console/console.h"
#include "settings/line_parse.h"
#include "screens/averaging_dialog.h"
#include "polled/polled_mode.h"

namespace {

constexpr uint32_t kBipolar = 128;
constexpr int32_t kLastSubChannel = 15;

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
      cfg.channelCode = cfg.channelCode <= 15 ? cfg.channelCode + 16 : cfg.channelCode & 0x0F;
      SelectInput(cfg, cfg.channelCode);
      WaitSettlingTime(cfg);
      break;
    case 'E':
      cfg.channelCode = (cfg.channelCode & 0xF0) + EnterSubChannel();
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
      cfg.polarity = cfg.polarity == 0 ? kBipolar : 0;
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
