// The board check. Its failure messages stand at the top of a cleared
// screen and wait for a key; the menu then starts again from its top.
#include "shell/board_check.h"

#include <string>

#include "console/console.h"
#include "console/long_wait.h"
#include "screens/calibration_notice.h"
#include "shell/address_dialog.h"
#include "shell/board_claim.h"

namespace {

// After the failure's text: the prompt and its key.
void WaitAfterFailure() {
  Print("press any key to continue");
  ReadKey();
}

}  // namespace

bool EnsureBoard(Configuration& cfg, bool& boardCalibrated, const ShellServices& services) {
  if (boardCalibrated) return true;
  // An address from the settings file or a rejected entry never reaches a port.
  if (!IsValidAdcAddress(cfg.adcAddress)) {
    ClearScreen();
    Print("\n%u is not a valid ADC address \n", cfg.adcAddress);
    WaitAfterFailure();
    return false;
  }
  // A board another program holds is not looked for: it is not found, as
  // far as this program goes, and the line below the prompt says who has it.
  std::string why;
  if (!services.claimBoard(cfg.adcAddress, why)) {
    ClearScreen();
    Print("\nModel 786 not found at ADC %u\n", cfg.adcAddress);
    Print("press any key to continue");
    ShowBoardRefusal(cfg.adcAddress, why);
    ReadKey();
    return false;
  }
  if (DuringLongWait([&] { return services.findBoard(cfg.adcAddress); }) != Detection::kFound) {
    services.letGoOfBoard();
    ClearScreen();
    Print("\nModel 786 not found at ADC %u\n", cfg.adcAddress);
    WaitAfterFailure();
    return false;
  }
  if (!CalibrateWithNotice(cfg, FailureScreen::kCleared, services.calibrate)) {
    services.letGoOfBoard();
    return false;
  }
  boardCalibrated = true;
  return true;
}
