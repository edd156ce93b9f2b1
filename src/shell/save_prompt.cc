// The save prompt. Esc does not cancel it: every key but Y and N asks again.
#include "shell/save_prompt.h"

#include <cstring>

#include "console/console.h"
#include "console/keys.h"
#include "settings/settings_file.h"

namespace {

// A failed save is a failure the user must see: the settings they changed
// are not on disk, and the program ends with status 1 after it.
SaveAnswer TellSaveFailed(int error) {
  ClearScreen();
  Print("\n%s could not be saved: %s\n", kSettingsFileName,
        error != 0 ? std::strerror(error) : "the write did not complete");
  Print("press any key to continue");
  const int key = ReadKey();
  ClearScreen();
  return key == kKeyInputLost ? SaveAnswer::kInputLost : SaveAnswer::kSaveFailed;
}

}  // namespace

SaveAnswer RunSavePrompt(const Configuration& cfg) {
  for (;;) {
    ClearScreen();
    Print("\nDo you wish to save configuration (Y/N)? ");
    const int key = ReadKey();
    ClearScreen();
    if (key == kKeyInputLost) return SaveAnswer::kInputLost;
    if (IsYesKey(key)) {
      int error = 0;
      if (WriteSettings(cfg, error)) return SaveAnswer::kSaved;
      return TellSaveFailed(error);
    }
    if (IsNoKey(key)) return SaveAnswer::kNotSaved;
  }
}
