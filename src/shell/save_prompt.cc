// The save prompt. Esc does not cancel it: every key but Y and N asks again.
#include "shell/save_prompt.h"

#include "console/console.h"
#include "console/keys.h"
#include "settings/settings_file.h"

bool RunSavePrompt(const Configuration& cfg) {
  for (;;) {
    ClearScreen();
    Print("\nDo you wish to save configuration (Y/N)? ");
    const int key = ReadKey();
    ClearScreen();
    if (key == kKeyInputLost) return false;
    if (IsYesKey(key)) {
      WriteSettings(cfg);
      return true;
    }
    if (IsNoKey(key)) return true;
  }
}
