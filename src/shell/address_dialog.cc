// The address dialog. Its messages follow the echoed line where the cursor
// stands; only a new prompt clears the screen.
#include "shell/address_dialog.h"

#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "console/long_wait.h"
#include "screens/calibration_notice.h"
#include "settings/line_parse.h"
#include "shell/board_claim.h"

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
    // A board another program holds is not looked for: not found, with a
    // line below the prompt that says who has it.
    std::string why;
    const bool claimed = services.claimBoard(cfg.adcAddress, why);
    if (!claimed || DuringLongWait([&] { return services.findBoard(cfg.adcAddress); }) != Detection::kFound) {
      if (claimed) services.letGoOfBoard();
      Print("\nModel 786 not found at ADC %u\n", cfg.adcAddress);
      Print("press ENTER to try again, ESC to abort");
      if (!claimed) ShowBoardRefusal(cfg.adcAddress, why);
      const int key = ReadKey();
      if (IsLeaveKey(key)) return false;
      continue;
    }
    if (CalibrateWithNotice(cfg, FailureScreen::kBlanked, services.calibrate)) return true;
    services.letGoOfBoard();
    return false;
  }
}
