// The main menu: the address dialog (1), polled mode (2), scanning mode (3)
// and Esc, which leaves the menu for the save prompt.
#pragma once

#include "shell/shell_services.h"

void DrawMainMenu(const Configuration& cfg);

enum class MenuExit {
  kEscape,     // the user pressed Esc: the save prompt follows
  kInputLost,  // the keyboard is gone: the program ends without saving
};

// Runs the menu loop until Esc. Each pass from the top releases a scan
// buffer still held by the last scanning run.
MenuExit RunMainMenu(ShellState& state, const ShellServices& services = {});
