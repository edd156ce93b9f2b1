// The board check, the address dialog and the polled mode's recalibration
// share this notice; they differ only in how the screen is emptied.
#include "screens/calibration_notice.h"

#include "console/console.h"
#include "console/long_wait.h"

bool CalibrateWithNotice(Configuration& cfg, FailureScreen screen, const CalibrateFn& calibrate) {
  MoveCursor(1, kStatusRow);
  Print("%s", kCalibratingText);
  if (DuringLongWait([&] { return calibrate(cfg); }) == Calibration::kDone) return true;
  if (screen == FailureScreen::kCleared)
    ClearScreen();
  else
    BlankScreen();
  Print("\nCalibration was not successful\n");
  Print("press any key to continue");
  ReadKey();
  return false;
}
