// The save prompt. Esc does not cancel it: every key but Y and N asks again,
// function and Alt keys included.
#include "shell/save_prompt.h"

#include "console/console.h"
#include "settings/settings_file.h"
#include "shell/extended_key.h"

bool RunSavePrompt(const Configuration& cfg) {
  for (;;) {
    ClearScreen();
    Print("\nDo you wish to save configuration (Y/N)? ");
    const int key = ReadKey();
    ClearScreen();
    if (key == kKeyInputLost) return false;
    if (TakeExtendedKey(key)) continue;  // only a typed Y or N answers
    if (key == 'Y' || key == 'y') {
      WriteSettings(cfg);
      return true;
    }
    if (key == 'N' || key == 'n') return true;
  }
}
