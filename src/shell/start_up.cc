// Start-up in its fixed order: cursor, settings (with their notice),
// LoadLibraries, CheckLibFuncs, DLL_Init. A driver failure names its reason
// two rows below the prompt so that the fixed texts keep their rows.
#include "shell/start_up.h"

#include "board/driver_binding.h"
#include "console/console.h"
#include "settings/settings_file.h"

namespace {

void ShowDriverFailure(const char* text) {
  ClearScreen();
  Print("%s", text);
  Print("press any key to continue");
  const CursorPosition prompt = ReadCursorPosition();
  const char* reason = DriverErrorText();
  if (reason != nullptr && reason[0] != '\0') {
    MoveCursor(0, static_cast<int16_t>(prompt.row + 2));
    Print("%s", reason);
    MoveCursor(prompt.column, prompt.row);
  }
  ReadKey();
}

}  // namespace

void ReadStartUpSettings(Configuration& cfg) {
  bool debugNoticeDue = false;
  const bool read = ReadSettings(cfg, debugNoticeDue);
  if (debugNoticeDue) ShowMessageBox(kDebugNoticeTitle, kDebugNoticeText);
  if (!read) {
    MoveCursor(24, 10);
    Print("unable to read 786EWIN.CFG file");
    MoveCursor(26, 11);
    Print("press any key to continue");
    ReadKey();
  }
}

bool StartUp(Configuration& cfg) {
  MoveCursor(0, 0);
  ReadStartUpSettings(cfg);
  if (!LoadLibraries()) {
    ShowDriverFailure("\nFailed LoadLibraries(...). Cannot Start\n");
    return false;
  }
  if (!CheckLibFuncs()) {
    ShowDriverFailure("\nFailed CheckLibFuncs(...). Cannot Start\n");
    return false;
  }
  if (!InitDriver(debugLevel)) {
    ShowDriverFailure("\nFailed DLL_Init(...). Cannot Start\n");
    FreeLibraries();
    return false;
  }
  return true;
}
