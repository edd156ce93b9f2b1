// The address dialog. Its messages follow the echoed line where the cursor
// stands; only a new prompt clears the screen.
#include "shell/address_dialog.h"

#include "console/console.h"
#include "console/keys.h"
#include "console/long_wait.h"
#include "screens/calibration_notice.h"
#include "settings/line_parse.h"

bool EnterAdcAddress(Configuration& cfg, const ShellServices& services) {
  for (;;) {
    ClearScreen();
    Print("Enter ADC (check your manual) ");
    ReadLine();
    ParseUnsigned(InputBuffer, cfg.adcAddress);
    if (!IsValidAdcAddress(cfg.adcAddress)) {
      Print("\n%u is not a valid ADC address \n", cfg.adcAddress);
      Print("press ENTER to try again");
      const int key = ReadKey();
      if (IsLeaveKey(key)) return false;
      continue;
    }
    if (DuringLongWait([&] { return services.findBoard(cfg.adcAddress); }) == 0) {
      Print("\nModel 786 not found at ADC %u\n", cfg.adcAddress);
      Print("press ENTER to try again, ESC to abort");
      const int key = ReadKey();
      if (IsLeaveKey(key)) return false;
      continue;
    }
    return CalibrateWithNotice(cfg, FailureScreen::kBlanked, services.calibrate);
  }
}
