// The main menu loop. Key 1 redraws the menu straight away; the modes and
// the board check's failures come back through the top of the loop, which
// releases the last run's scan buffer.
#include "shell/main_menu.h"

#include "console/console.h"
#include "console/keys.h"
#include "shell/address_dialog.h"
#include "shell/board_check.h"

void DrawMainMenu(const Configuration& cfg) {
  ClearScreen();
  MoveCursor(27, 4);
  Print("MODEL 786");
  MoveCursor(27, 6);
  Print("Main Menu");
  MoveCursor(20, 8);
  Print("1) ADC              %u", cfg.adcAddress);
  MoveCursor(20, 10);
  Print("2) Polled Mode Operation");
  MoveCursor(20, 12);
  Print("3) Scanning Mode Operation");
  MoveCursor(18, 14);
  Print("Esc) Exit program");
}

MenuExit RunMainMenu(ShellState& state, const ShellServices& services) {
  for (;;) {
    state.buffer.Release();
    bool backToTop = false;
    while (!backToTop) {
      DrawMainMenu(state.cfg);
      const int key = ReadKey();
      if (key == kKeyInputLost) return MenuExit::kInputLost;
      switch (key & 0xFF) {
        case kEscapeKey:
          return MenuExit::kEscape;
        case '1':
          state.boardCalibrated = EnterAdcAddress(state.cfg, services);
          // The board of the address left behind is free for other programs.
          if (!state.boardCalibrated) services.letGoOfBoard();
          break;
        case '2':
          if (EnsureBoard(state.cfg, state.boardCalibrated, services)) {
            services.runPolledMode(state.cfg, state.stats);
          }
          backToTop = true;
          break;
        case '3':
          if (EnsureBoard(state.cfg, state.boardCalibrated, services)) {
            services.runScanningMode(state.cfg, state.buffer);
          }
          backToTop = true;
          break;
        default:
          break;
      }
    }
  }
}
