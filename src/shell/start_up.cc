// Start-up in its fixed order: cursor, settings (with their notice),
// LoadLibraries, CheckLibFuncs, DLL_Init. A driver failure names its reason,
// and what to do about it, two rows below the prompt so that the fixed texts
// keep their rows.
#include "shell/start_up.h"

#include "board/driver_advice.h"
#include "board/driver_binding.h"
#include "console/console.h"
#include "settings/settings_file.h"

namespace {

void ShowDriverFailure(const char* text, DriverStep step) {
  const std::string reason = DriverFailureText(step);
  ClearScreen();
  Print("%s", text);
  Print("press any key to continue");
  const CursorPosition prompt = ReadCursorPosition();
  if (!reason.empty()) {
    MoveCursor(0, static_cast<int16_t>(prompt.row + 2));
    Print("%s", reason.c_str());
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
    ShowDriverFailure("\nFailed LoadLibraries(...). Cannot Start\n", DriverStep::kLoad);
    return false;
  }
  if (!CheckLibFuncs()) {
    ShowDriverFailure("\nFailed CheckLibFuncs(...). Cannot Start\n", DriverStep::kEntryPoints);
    return false;
  }
  if (!InitDriver(debugLevel)) {
    ShowDriverFailure("\nFailed DLL_Init(...). Cannot Start\n", DriverStep::kInit);
    FreeLibraries();
    return false;
  }
  return true;
}
